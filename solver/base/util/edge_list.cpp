/*
 * Tests whether an edge list is one tour and generates random edge lists. The tour test records
 * two neighbours per node, requires both for every listed end, then walks from the first listed
 * node, each step leaving by the neighbour it did not come from. Generation scans every pair with
 * selection sampling for dense requests and draws random pairs against an edgehash for sparse
 * ones; next_length gives the lengths either way.
 */
#include "solver/base/util/edge_list.h"

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/edgehash.h"

namespace {

int next_length(int a, int b, datagroup *dat, int maxlen, random_state *rstate)
{
    // Without dat the length is the draw modulo maxlen, which the caller has checked to be
    // positive.
    return dat != nullptr ? KSutil_dat_edgelen(a, b, dat) : KSutil_rand_next(rstate) % maxlen;
}

}  // namespace

int KSutil_edge_to_cycle(int ncount, const int *elist, int *yes, int *cyc)
{
    int rc = 0;
    int *first = nullptr;
    int *second = nullptr;
    char *seen = nullptr;
    int s, prev, cur, steps;
    *yes = 0;
    // No nodes means no tour, without error; the malformed-list exits below likewise leave rc 0
    // and *yes 0.
    if (ncount <= 0) return 0;

    first = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(ncount) * sizeof(int)));
    second = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(ncount) * sizeof(int)));
    seen = static_cast<char *>(KSutil_alloc_bytes(static_cast<size_t>(ncount)));
    if (first == nullptr || second == nullptr || seen == nullptr) {
        fprintf(stderr, "out of memory in KSutil_edge_to_cycle\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < ncount; i++) {
        first[i] = -1;
        second[i] = -1;
        seen[i] = 0;
    }
    for (int e = 0; e < ncount; e++) {
        int u = elist[2 * e], v = elist[2 * e + 1];
        // An end outside the nodes cannot be part of a tour of them.
        if (u < 0 || u >= ncount || v < 0 || v >= ncount) goto CLEANUP;
        // A third end at u overwrites second[u]; the ends total 2*ncount, so some other node then
        // has fewer than two, and the degree check or the walk rejects the list.
        if (first[u] == -1) first[u] = v;
        else second[u] = v;
        if (first[v] == -1) first[v] = u;
        else second[v] = u;
    }
    for (int e = 0; e < 2 * ncount; e++)
        if (first[elist[e]] == -1 || second[elist[e]] == -1) goto CLEANUP;

    // The walk must come back to its start after exactly ncount distinct nodes; a walk that
    // merely runs out of steps is no tour.
    s = elist[0];
    prev = -1;
    cur = s;
    steps = 0;
    for (;;) {
        if (seen[cur]) goto CLEANUP;
        seen[cur] = 1;
        // For ncount 3 with edges (0,1),(1,2),(2,0): the walk goes 0, 1, 2 and is back at 0 after
        // 3 steps.
        int next = (first[cur] != prev) ? first[cur] : second[cur];
        steps++;
        prev = cur;
        cur = next;
        if (cur == s || steps >= ncount) break;
    }
    if (steps != ncount || cur != s || !seen[0]) goto CLEANUP;
    *yes = 1;

    if (cyc != nullptr) {
        prev = -1;
        cur = 0;
        for (int k = 0; k < ncount; k++) {
            cyc[k] = cur;
            int next = (first[cur] != prev) ? first[cur] : second[cur];
            prev = cur;
            cur = next;
            if (cur == 0) break;
        }
    }

CLEANUP:
    if (first != nullptr) KSutil_free_bytes(first);
    if (second != nullptr) KSutil_free_bytes(second);
    if (seen != nullptr) KSutil_free_bytes(seen);
    return rc;
}

int KSutil_genedgelist(int ncount, int ecount, int **elist, int **elen, datagroup *dat, int maxlen,
                       random_state *rstate)
{
    int rc = 0;
    edgehash h;
    bool hash_up = false;
    // In 64 bits: n(n-1)/2 passes the int range from 46341 nodes on.
    const long long pairs = ncount > 1 ? static_cast<long long>(ncount) * (ncount - 1) / 2 : 0;
    *elist = nullptr;
    *elen = nullptr;

    if (ecount < 0 || ecount > pairs) {
        fprintf(stderr, "Cannot generate %d edges in a %d node graph\n", ecount, ncount);
        return 1;
    }
    if (dat == nullptr && maxlen <= 0) {
        fprintf(stderr, "Cannot draw lengths below a maximum of %d\n", maxlen);
        return 1;
    }
    *elist = static_cast<int *>(KSutil_alloc_bytes(2 * static_cast<size_t>(ecount) * sizeof(int)));
    *elen = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(ecount) * sizeof(int)));
    if (*elist == nullptr || *elen == nullptr) {
        fprintf(stderr, "out of memory in KSutil_genedgelist\n");
        rc = 1;
        goto CLEANUP;
    }

    // With 100 nodes there are 4950 pairs, so 496 or more edges take this scan.
    if (ecount > pairs / 10) {
        // Selection sampling over the pairs in order, filling the lists from the back.
        long long remaining = pairs;
        int wanted = ecount;
        for (int i = 0; i < ncount && wanted > 0; i++) {
            for (int j = i + 1; j < ncount && wanted > 0; j++) {
                // Pair (i, j) is taken with chance wanted/remaining; once remaining equals wanted
                // every later pair is taken, so exactly ecount are chosen. Filling from index
                // wanted downward leaves the list in reverse scan order.
                if (KSutil_rand_next(rstate) % remaining < wanted) {
                    wanted--;
                    (*elist)[2 * wanted] = i;
                    (*elist)[2 * wanted + 1] = j;
                    (*elen)[wanted] = next_length(i, j, dat, maxlen, rstate);
                }
                remaining--;
            }
        }
        goto CLEANUP;
    }

    // Here at most a tenth of the pairs are wanted, so a draw is seldom already taken and the
    // retry loop stays short.
    if (KSutil_edgehash_init(&h, static_cast<int>(1.5 * ecount))) {
        fprintf(stderr, "KSutil_edgehash_init failed\n");
        rc = 1;
        goto CLEANUP;
    }
    hash_up = true;
    for (int k = 0; k < ecount; k++) {
        int a, b, val;
        do {
            a = KSutil_rand_next(rstate) % ncount;
            b = KSutil_rand_next(rstate) % ncount;
            if (a > b) {
                int t = a;
                a = b;
                b = t;
            }
        } while (a == b || KSutil_edgehash_lookup(&h, a, b, &val) == 0);
        if (KSutil_edgehash_add(&h, a, b, 1)) {
            fprintf(stderr, "KSutil_edgehash_add failed\n");
            rc = 1;
            goto CLEANUP;
        }
        (*elist)[2 * k] = a;
        (*elist)[2 * k + 1] = b;
        (*elen)[k] = next_length(a, b, dat, maxlen, rstate);
    }

CLEANUP:
    if (hash_up) KSutil_edgehash_release(&h);
    if (rc) {
        if (*elist != nullptr) KSutil_free_bytes(*elist);
        if (*elen != nullptr) KSutil_free_bytes(*elen);
        *elist = nullptr;
        *elen = nullptr;
    }
    return rc;
}

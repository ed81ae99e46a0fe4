/*
 * Copies, renumbers and reads out a datagroup's arrays. A copy starts as an empty group with the
 * source's norm. It then duplicates either the sparse adjacency lists, or the coordinate arrays
 * and the lower-triangle matrix; depot, user and marker groups are refused. Renumbering checks
 * that perm is a permutation, builds each new array, and only then frees the old one and swaps the
 * new one in. The sparse helpers flatten the adjacency lists into an edge list, drop edges at the
 * default length, and test whether a tour uses only listed edges.
 */
#include "solver/base/util/datagroup_copy.h"

#include <cstdio>
#include <cstring>

#include "solver/base/util/allocator.h"

namespace {

bool is_marker_norm(int norm)
{
    return norm >= RH_MAP1_NORM && norm <= RH_MAP5_NORM;
}

template <typename T>
void free_array(T **p)
{
    if (*p != nullptr) KSutil_free_bytes(*p);
    *p = nullptr;
}

// A new array with new[k] = old[perm[k]]; null when it cannot be had.
template <typename T>
T *permuted(const T *old, int ncount, const int *perm)
{
    // new[k] = old[perm[k]]: with perm = {2, 0, 1}, new node 0 is old node 2.
    T *out = KSutil_alloc_array<T>(ncount);
    if (out == nullptr) return nullptr;
    for (int k = 0; k < ncount; k++) out[k] = old[perm[k]];
    return out;
}

int copy_doubles(const double *src, double **dst, int ncount)
{
    // An absent source array leaves the copy's array null and still counts as success.
    if (src == nullptr) return 0;
    *dst = KSutil_alloc_array<double>(ncount);
    if (*dst == nullptr) return 1;
    memcpy(*dst, src, static_cast<size_t>(ncount) * sizeof(double));
    return 0;
}

// A lower-triangle matrix over one block, row k at k(k+1)/2; null rows when it cannot be had.
int alloc_triangle(int ncount, int ***rows, int **space)
{
    *rows = KSutil_alloc_array<int *>(ncount);
    *space = KSutil_alloc_array<int>(static_cast<long long>(ncount) * (ncount + 1) / 2);
    // Either block may have failed, so both are freed. free_array skips a null one and nulls both
    // outputs.
    if (*rows == nullptr || *space == nullptr) {
        free_array(rows);
        free_array(space);
        return 1;
    }
    // Row k holds k + 1 entries, so it starts after 1 + 2 + ... + k = k(k+1)/2 entries. For ncount
    // = 4 the rows start at 0, 1, 3 and 6 in a block of 10.
    for (int k = 0; k < ncount; k++) (*rows)[k] = *space + static_cast<long long>(k) * (k + 1) / 2;
    return 0;
}

int copy_sparse(int ncount, const datagroup *src, datagroup *copy)
{
    int rc = 0;
    long long total = 0;
    KSutil_dat_choose_norm(copy, SPARSE_NORM);
    for (int i = 0; i < ncount; i++) total += src->degree[i];
    // The degree sum must match sparse_ecount, because that count sizes the shared blocks the rows
    // are laid into.
    if (total != src->sparse_ecount) {
        fprintf(stderr, "sparse degrees add up to %lld, not %d\n", total, src->sparse_ecount);
        rc = 1;
        goto CLEANUP;
    }
    copy->adjspace = KSutil_alloc_array<int>(src->sparse_ecount);
    copy->lenspace = KSutil_alloc_array<int>(src->sparse_ecount);
    copy->adj = KSutil_alloc_array<int *>(ncount);
    copy->len = KSutil_alloc_array<int *>(ncount);
    copy->degree = KSutil_alloc_array<int>(ncount);
    if (!copy->adjspace || !copy->lenspace || !copy->adj || !copy->len || !copy->degree) {
        fprintf(stderr, "out of memory in permute_sparse\n");
        rc = 1;
        goto CLEANUP;
    }
    total = 0;
    for (int i = 0; i < ncount; i++) {
        copy->degree[i] = src->degree[i];
        // Rows are laid out back to back in source order, so each row starts at the sum of the
        // earlier degrees.
        copy->adj[i] = copy->adjspace + total;
        copy->len[i] = copy->lenspace + total;
        for (int k = 0; k < src->degree[i]; k++) {
            copy->adj[i][k] = src->adj[i][k];
            copy->len[i][k] = src->len[i][k];
        }
        total += src->degree[i];
    }
    copy->sparse_ecount = src->sparse_ecount;
    copy->default_len = src->default_len;

CLEANUP:
    // On any failure the half-built copy is released entirely, leaving every array pointer null.
    if (rc) KSutil_datagroup_release(copy);
    return rc;
}

int permute_user(int ncount, datagroup *dat, const int *perm)
{
    double *ux = permuted(dat->userx, ncount, perm);
    double *uy = permuted(dat->usery, ncount, perm);
    if (ux == nullptr || uy == nullptr) {
        free_array(&ux);
        free_array(&uy);
        return 1;
    }
    free_array(&dat->userx);
    free_array(&dat->usery);
    dat->userx = ux;
    dat->usery = uy;
    return 0;
}

int permute_rhdata(int ncount, datagroup *dat, const int *perm)
{
    char **vectors = permuted(dat->rhvector, ncount, perm);
    if (vectors == nullptr) return 1;
    free_array(&dat->rhvector);
    dat->rhvector = vectors;
    return 0;
}

int permute_sparse(int ncount, datagroup *dat, const int *perm)
{
    int rc = 0;
    int *inverse = KSutil_alloc_array<int>(ncount);
    int *count = KSutil_alloc_array<int>(ncount);
    int **adj = KSutil_alloc_array<int *>(ncount);
    int **len = KSutil_alloc_array<int *>(ncount);
    int *adjspace = KSutil_alloc_array<int>(dat->sparse_ecount);
    int *lenspace = KSutil_alloc_array<int>(dat->sparse_ecount);
    long long total = 0;
    if (!inverse || !count || !adj || !len || !adjspace || !lenspace) {
        fprintf(stderr, "out of memory in permute_sparse\n");
        rc = 1;
        goto CLEANUP;
    }
    // inverse maps an old node to its new number, the reverse of perm.
    for (int k = 0; k < ncount; k++) inverse[perm[k]] = k;
    for (int k = 0; k < ncount; k++) count[k] = 0;
    // The first pass counts the edges each new node will own. Each listed edge is stored under the
    // smaller of its two new numbers, with the larger one as the neighbour.
    for (int i = 0; i < ncount; i++) {
        for (int k = 0; k < dat->degree[i]; k++) {
            int a = inverse[i], b = inverse[dat->adj[i][k]];
            count[a < b ? a : b]++;
        }
    }
    // Turns the counts into row starts within the shared blocks. Each count is reset so the second
    // pass can reuse it as a fill position.
    for (int k = 0; k < ncount; k++) {
        adj[k] = adjspace + total;
        len[k] = lenspace + total;
        total += count[k];
        count[k] = 0;
    }
    for (int i = 0; i < ncount; i++) {
        for (int k = 0; k < dat->degree[i]; k++) {
            int a = inverse[i], b = inverse[dat->adj[i][k]];
            int lo = a < b ? a : b, hi = a < b ? b : a;
            adj[lo][count[lo]] = hi;
            len[lo][count[lo]] = dat->len[i][k];
            count[lo]++;
        }
    }
    // The old arrays are freed only after every new array is filled. The count array becomes the
    // new degree array.
    free_array(&dat->degree);
    free_array(&dat->adj);
    free_array(&dat->adjspace);
    free_array(&dat->len);
    free_array(&dat->lenspace);
    dat->degree = count;
    dat->adj = adj;
    dat->adjspace = adjspace;
    dat->len = len;
    dat->lenspace = lenspace;
    // Nulling the locals that now belong to dat keeps the shared cleanup from freeing them.
    count = nullptr;
    adj = nullptr;
    adjspace = nullptr;
    len = nullptr;
    lenspace = nullptr;

CLEANUP:
    free_array(&inverse);
    free_array(&count);
    free_array(&adj);
    free_array(&len);
    free_array(&adjspace);
    free_array(&lenspace);
    return rc;
}

// The renumbering reads old arrays through perm, so perm must hold every node once.
int check_perm(int ncount, const int *perm)
{
    int rc = 0;
    // At least one byte is requested, so an empty permutation makes no 0-byte request.
    char *seen = KSutil_alloc_array<char>(ncount > 0 ? ncount : 1);
    if (seen == nullptr) return 1;
    memset(seen, 0, static_cast<size_t>(ncount > 0 ? ncount : 1));
    for (int k = 0; k < ncount; k++) {
        // Example: perm = {1, 1, 0} fails at entry 1 because node 1 was already seen.
        if (perm[k] < 0 || perm[k] >= ncount || seen[perm[k]]) {
            fprintf(stderr, "KSutil_datagroup_perm: entry %d (%d) is not part of a permutation\n", k, perm[k]);
            rc = 1;
            break;
        }
        seen[perm[k]] = 1;
    }
    KSutil_free_bytes(seen);
    return rc;
}

}  // namespace

int KSutil_copy_datagroup(int ncount, const datagroup *src, datagroup *copy)
{
    int rc = 0;
    // Setting the copy up first gives every pointer a null value, so the release on failure frees
    // only what was built.
    KSutil_datagroup_setup(copy);
    if (KSutil_dat_choose_norm(copy, src->norm)) {
        fprintf(stderr, "KSutil_dat_choose_norm failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // These norms are refused after the norm is installed. The release at CLEANUP then leaves the
    // copy empty.
    if (src->ndepot > 0) {
        fprintf(stderr, "KSutil_copy_datagroup not set up for depots\n");
        rc = 1;
        goto CLEANUP;
    }
    if (src->norm == USER_NORM) {
        fprintf(stderr, "KSutil_copy_datagroup not set up for user norm\n");
        rc = 1;
        goto CLEANUP;
    }
    if (is_marker_norm(src->norm)) {
        fprintf(stderr, "KSutil_copy_datagroup not set up for rh vectors\n");
        rc = 1;
        goto CLEANUP;
    }
    // A sparse copy skips the coordinate and matrix steps below and ends at CLEANUP with
    // copy_sparse's result.
    if (src->norm == SPARSE_NORM) {
        if (copy_sparse(ncount, src, copy)) {
            fprintf(stderr, "copy_sparse failed\n");
            rc = 1;
        }
        goto CLEANUP;
    }

    // The scalars some norms read travel with the copy.
    copy->gridsize = src->gridsize;
    copy->dsjrand_param = src->dsjrand_param;
    copy->dsjrand_factor = src->dsjrand_factor;
    if (copy_doubles(src->x, &copy->x, ncount) || copy_doubles(src->y, &copy->y, ncount) ||
        copy_doubles(src->z, &copy->z, ncount)) {
        fprintf(stderr, "out of memory in KSutil_copy_datagroup\n");
        rc = 1;
        goto CLEANUP;
    }
    if (src->adj != nullptr) {
        if (alloc_triangle(ncount, &copy->adj, &copy->adjspace)) {
            fprintf(stderr, "out of memory in KSutil_copy_datagroup\n");
            rc = 1;
            goto CLEANUP;
        }
        // Copies the lower triangle row by row: row k has entries for columns 0 through k.
        for (int k = 0; k < ncount; k++)
            for (int l = 0; l <= k; l++) copy->adj[k][l] = src->adj[k][l];
    }

CLEANUP:
    if (rc) KSutil_datagroup_release(copy);
    return rc;
}

int KSutil_datagroup_perm(int ncount, datagroup *dat, const int *perm)
{
    // Checked first, so no array is read through an index outside 0..ncount-1.
    if (check_perm(ncount, perm)) return 1;
    if (dat->norm == USER_NORM) {
        if (permute_user(ncount, dat, perm)) {
            fprintf(stderr, "permute_user failed\n");
            return 1;
        }
        return 0;
    }
    if (dat->norm == SPARSE_NORM) {
        if (permute_sparse(ncount, dat, perm)) {
            fprintf(stderr, "permute_sparse failed\n");
            return 1;
        }
        return 0;
    }
    // A marker group renumbers its vector pointers and then goes on to the coordinate arrays
    // below. The user and sparse cases instead return at once.
    if (is_marker_norm(dat->norm) && permute_rhdata(ncount, dat, perm)) {
        fprintf(stderr, "permute_rhdata failed\n");
        return 1;
    }

    // Each present coordinate array is replaced by its permuted copy; absent ones stay null.
    double **coords[] = {&dat->x, &dat->y, &dat->z};
    for (double **c : coords) {
        if (*c == nullptr) continue;
        double *p = permuted(*c, ncount, perm);
        if (p == nullptr) return 1;
        free_array(c);
        *c = p;
    }
    if (dat->adj != nullptr) {
        int **rows;
        int *space;
        if (alloc_triangle(ncount, &rows, &space)) return 1;
        for (int k = 0; k < ncount; k++) {
            for (int l = 0; l <= k; l++) {
                // The old matrix holds only pairs whose row is at least the column, so the old
                // pair is read with its larger index as the row. Example: new (2, 1) with perm[2]
                // = 0 and perm[1] = 3 reads old adj[3][0].
                int a = perm[k], b = perm[l];
                rows[k][l] = a > b ? dat->adj[a][b] : dat->adj[b][a];
            }
        }
        free_array(&dat->adj);
        free_array(&dat->adjspace);
        dat->adj = rows;
        dat->adjspace = space;
    }
    return 0;
}

int KSutil_get_sparse_dat_edges(int ncount, datagroup *dat, int *ecount, int **elist, int **elen)
{
    int rc = 0;
    int e = 0;
    *ecount = 0;
    *elist = nullptr;
    *elen = nullptr;
    if (dat->norm != SPARSE_NORM) {
        fprintf(stderr, "KSutil_get_sparse_dat_edges called with norm %d\n", dat->norm);
        rc = 1;
        goto CLEANUP;
    }
    *elist = KSutil_alloc_array<int>(2LL * dat->sparse_ecount);
    *elen = KSutil_alloc_array<int>(dat->sparse_ecount);
    if (*elist == nullptr || *elen == nullptr) {
        fprintf(stderr, "out of memory in KSutil_get_sparse_dat_edges\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < ncount; i++) {
        for (int k = 0; k < dat->degree[i]; k++) {
            // Guards the output arrays, which are sized by sparse_ecount, against degrees that sum
            // to more.
            if (e >= dat->sparse_ecount) {
                fprintf(stderr, "sparse lists hold more than %d edges\n", dat->sparse_ecount);
                rc = 1;
                goto CLEANUP;
            }
            (*elist)[2 * e] = i;
            (*elist)[2 * e + 1] = dat->adj[i][k];
            (*elen)[e] = dat->len[i][k];
            e++;
        }
    }
    *ecount = dat->sparse_ecount;

CLEANUP:
    // On failure the outputs are freed and left null with a count of 0.
    if (rc) {
        free_array(elist);
        free_array(elen);
        *ecount = 0;
    }
    return rc;
}

int KSutil_sparse_strip_edges(datagroup *dat, int ecount, const int *elist, const int *elen, int *new_ecount,
                              int **new_elist, int **new_elen)
{
    int rc = 0;
    int kept = 0;
    *new_ecount = 0;
    *new_elist = nullptr;
    *new_elen = nullptr;
    if (dat->norm != SPARSE_NORM) {
        fprintf(stderr, "KSutil_sparse_strip_edges called with norm %d\n", dat->norm);
        return 1;
    }
    // The first pass counts edges whose length differs from default_len, to size the output. The
    // second pass copies those edges in order.
    for (int e = 0; e < ecount; e++)
        if (elen[e] != dat->default_len) kept++;
    // When every edge has the default length, the outputs stay null with a count of 0 and the call
    // still succeeds.
    if (kept == 0) return 0;

    *new_elist = KSutil_alloc_array<int>(2LL * kept);
    *new_elen = KSutil_alloc_array<int>(kept);
    if (*new_elist == nullptr || *new_elen == nullptr) {
        fprintf(stderr, "out of memory in KSutil_sparse_strip_edges\n");
        rc = 1;
        goto CLEANUP;
    }
    kept = 0;
    for (int e = 0; e < ecount; e++) {
        if (elen[e] == dat->default_len) continue;
        (*new_elist)[2 * kept] = elist[2 * e];
        (*new_elist)[2 * kept + 1] = elist[2 * e + 1];
        (*new_elen)[kept] = elen[e];
        kept++;
    }
    *new_ecount = kept;

CLEANUP:
    if (rc) {
        free_array(new_elist);
        free_array(new_elen);
    }
    return rc;
}

int KSutil_sparse_real_tour(int ncount, datagroup *dat, const int *tour, int *yes)
{
    *yes = 0;
    if (dat->norm != SPARSE_NORM) {
        fprintf(stderr, "KSutil_sparse_real_tour called with norm %d\n", dat->norm);
        return 1;
    }
    // A tour is real only when every consecutive pair, including the closing edge back to tour[0],
    // has a length other than default_len. The first pair at default_len ends the test with yes =
    // 0 and a return of 0.
    for (int k = 1; k < ncount; k++)
        if (KSutil_dat_edgelen(tour[k - 1], tour[k], dat) == dat->default_len) return 0;
    if (ncount > 0 && KSutil_dat_edgelen(tour[ncount - 1], tour[0], dat) == dat->default_len) return 0;
    *yes = 1;
    return 0;
}

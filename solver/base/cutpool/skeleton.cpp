// The skeleton of a cut: the atoms (classes of nodes in exactly the same cliques) found by
// splitting the covered nodes clique by clique, one representative per atom.

#include <cassert>
#include <cstddef>
#include <cstdio>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/sort.h"

namespace {

}  // namespace

int KStsp_construct_skeleton(lpcut_in *cut, int ncount)
{
    int rc = 0;
    int *label = nullptr;   /* per node: 1 while uncounted, then its atom */
    int *list = nullptr;    /* the covered nodes */
    int *size = nullptr;    /* per atom: its node count */
    int *newlab = nullptr;  /* per atom: where the current clique sends it */
    int *hits = nullptr;    /* per atom: its nodes in the current clique */
    int *result = nullptr;
    int k = 0;
    int atoms = 0;
    int rcount = 0;

    KStsp_release_skeleton(&cut->skel);
    if (cut->dominocount > 0) {
        printf("Skeleton Yipes %d\n", cut->dominocount);
        fflush(stdout);
        return 1;
    }
    if (ncount <= 0) return 0;

    label = KSutil_alloc_array_nonzero<int>(ncount);
    if (label == nullptr) goto NOMEM;
    for (int i = 0; i < cut->cliquecount; i++) {
        const lpclique *c = &cut->cliques[i];
        for (int s = 0; s < c->segcount; s++)
            for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++) {
                assert(v >= 0 && v < ncount);
                label[v] = 0;
            }
    }
    for (int i = 0; i < cut->cliquecount; i++) {
        const lpclique *c = &cut->cliques[i];
        for (int s = 0; s < c->segcount; s++)
            for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++)
                if (label[v] == 0) {
                    label[v] = 1;
                    k++;
                }
    }

    list = KSutil_alloc_array_nonzero<int>(k);
    size = KSutil_alloc_array_nonzero<int>(k + 1);
    newlab = KSutil_alloc_array_nonzero<int>(k + 1);
    hits = KSutil_alloc_array_nonzero<int>(k + 1);
    if (list == nullptr || size == nullptr || newlab == nullptr || hits == nullptr) goto NOMEM;
    {
        int j = 0;
        for (int i = 0; i < cut->cliquecount; i++) {
            const lpclique *c = &cut->cliques[i];
            for (int s = 0; s < c->segcount; s++)
                for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++)
                    if (label[v] == 1) {
                        label[v] = 0;
                        list[j++] = v;
                    }
        }
    }
    KSutil_sort_ints(list, k);
    // With no covered node there is no covered atom, only the outside one.
    atoms = k > 0 ? 1 : 0;
    size[0] = k;

    for (int i = 0; i < cut->cliquecount; i++) {
        const lpclique *c = &cut->cliques[i];
        for (int a = 0; a < atoms; a++) hits[a] = 0;
        // A node counted for this clique is flagged by a negative label (-2 - atom), so that
        // a node listed twice in one clique counts once.
        for (int s = 0; s < c->segcount; s++)
            for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++)
                if (label[v] >= 0) {
                    hits[label[v]]++;
                    label[v] = -2 - label[v];
                }
        int current = atoms;
        for (int a = 0; a < current; a++) {
            if (hits[a] == 0) {
                newlab[a] = -1;
            } else if (hits[a] == size[a]) {
                newlab[a] = a;
            } else {
                size[atoms] = hits[a];
                size[a] -= hits[a];
                newlab[a] = atoms;
                atoms++;
            }
        }
        for (int s = 0; s < c->segcount; s++)
            for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++)
                if (label[v] < 0) label[v] = newlab[-2 - label[v]];
    }

    rcount = atoms + (k < ncount ? 1 : 0);
    result = KSutil_alloc_array_nonzero<int>(rcount);
    if (result == nullptr) goto NOMEM;
    for (int a = 0; a < rcount; a++) result[a] = -1;
    for (int j = 0; j < k; j++)
        if (result[label[list[j]]] == -1) result[label[list[j]]] = list[j];
    if (k < ncount) {
        int first = k;
        if (!(k > 0 && list[k - 1] == k - 1))
            for (int j = 0; j < k; j++)
                if (list[j] != j) {
                    first = j;
                    break;
                }
        result[atoms] = first;
    }
    KSutil_sort_ints(result, rcount);
    cut->skel.atoms = result;
    cut->skel.atomcount = rcount;
    result = nullptr;
    goto CLEANUP;

NOMEM:
    fprintf(stderr, "Out of memory in KStsp_construct_skeleton\n");
    rc = 1;

CLEANUP:
    if (label != nullptr) KSutil_free_bytes(label);
    if (list != nullptr) KSutil_free_bytes(list);
    if (size != nullptr) KSutil_free_bytes(size);
    if (newlab != nullptr) KSutil_free_bytes(newlab);
    if (hits != nullptr) KSutil_free_bytes(hits);
    if (result != nullptr) KSutil_free_bytes(result);
    return rc;
}

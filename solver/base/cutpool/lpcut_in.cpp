// Dominos, skeletons and cuts: clearing, releasing, copying, subtour constructors, the
// stand-alone copy of a stored cut, labels over a whole cut and the printed forms.

#include <cassert>
#include <cstddef>
#include <cstdio>

#include "solver/base/cutpool/cutpool.h"
#include "solver/base/util/allocator.h"

namespace {

// Prints each segment as lo->hi with no newline, so callers choose what follows.
void print_segments(const lpclique *c)
{
    for (int i = 0; i < c->segcount; i++) printf("%d->%d ", c->nodes[i].lo, c->nodes[i].hi);
}

// Prints one half of a domino without a newline or flush, so both halves can share one line.
void print_half(const lpclique *c)
{
    if (c->segcount <= 0)
        printf("Empty Clique ");
    else
        print_segments(c);
}

// Releases and frees a half-built cut made by one of the subtour constructors.
void discard_cut(lpcut_in *c)
{
    // Release first, so the cliques, dominos and skeleton the cut owns are freed before the record
    // itself.
    KStsp_release_lpcut_in(c);
    KSutil_free_bytes(c);
}

}  // namespace

// Resets to an empty domino without freeing anything. Use it only on fresh memory or after a
// release, or the halves' storage is lost. hashnext and refcount go back to 0.
void KStsp_clear_lpdomino(lpdomino *d)
{
    KStsp_clear_lpclique(&d->sets[0]);
    KStsp_clear_lpclique(&d->sets[1]);
    d->hashnext = 0;
    d->refcount = 0;
}

// Frees both halves, then clears, so the record can be filled again.
void KStsp_release_lpdomino(lpdomino *d)
{
    KStsp_release_lpclique(&d->sets[0]);
    KStsp_release_lpclique(&d->sets[1]);
    KStsp_clear_lpdomino(d);
}

// Forgets the atoms without freeing them.
void KStsp_clear_skeleton(skeleton *s)
{
    s->atomcount = 0;
    s->atoms = nullptr;
}

// A cleared skeleton has no atoms array, so releasing it twice frees nothing the second time.
void KStsp_release_skeleton(skeleton *s)
{
    s->atomcount = 0;
    if (s->atoms != nullptr) KSutil_free_bytes(s->atoms);
    s->atoms = nullptr;
}

// A null cut is ignored. Nothing is freed, so call this only on fresh memory or after
// KStsp_release_lpcut_in. 'X' stands as the sense until a real one is set.
void KStsp_clear_lpcut_in(lpcut_in *c)
{
    if (c == nullptr) return;
    c->cliquecount = 0;
    c->dominocount = 0;
    c->rhs = 0;
    c->sense = 'X';
    c->branch = 0;
    c->cliques = nullptr;
    c->dominos = nullptr;
    KStsp_clear_skeleton(&c->skel);
    c->next = nullptr;
    c->prev = nullptr;
}

// Same reset for a stored cut, also clearing its mods and age. Unlike the lpcut_in version it has
// no null check.
void KStsp_clear_lpcut(lpcut *c)
{
    c->cliquecount = 0;
    c->dominocount = 0;
    c->modcount = 0;
    c->age = 0;
    c->rhs = 0;
    c->sense = 'X';
    c->branch = 0;
    c->cliques = nullptr;
    c->dominos = nullptr;
    c->mods = nullptr;
    KStsp_clear_skeleton(&c->skel);
}

// Frees every clique and domino, then their arrays, then the skeleton. Only the pointers are
// reset, not the counts, so callers that reuse the record follow this with a clear.
void KStsp_release_lpcut_in(lpcut_in *c)
{
    if (c == nullptr) return;
    if (c->cliques != nullptr) {
        for (int i = 0; i < c->cliquecount; i++) KStsp_release_lpclique(&c->cliques[i]);
        KSutil_free_bytes(c->cliques);
        c->cliques = nullptr;
    }
    if (c->dominos != nullptr) {
        for (int i = 0; i < c->dominocount; i++) KStsp_release_lpdomino(&c->dominos[i]);
        KSutil_free_bytes(c->dominos);
        c->dominos = nullptr;
    }
    KStsp_release_skeleton(&c->skel);
}

// dst is cleared first, so on failure the release frees only what this copy made. dst's hashnext
// and refcount stay 0 rather than taking src's values.
int KStsp_copy_lpdomino(const lpdomino *src, lpdomino *dst)
{
    KStsp_clear_lpdomino(dst);
    for (int k = 0; k < 2; k++) {
        if (KStsp_copy_lpclique(&src->sets[k], &dst->sets[k])) {
            fprintf(stderr, "KStsp_copy_lpclique failed\n");
            KStsp_release_lpdomino(dst);
            return 1;
        }
    }
    return 0;
}

// An empty source gives an empty dst with no allocation. Any atoms dst held before are dropped,
// not freed.
int KStsp_copy_skeleton(const skeleton *src, skeleton *dst)
{
    KStsp_clear_skeleton(dst);
    if (src->atomcount > 0) {
        dst->atoms = KSutil_alloc_array<int>(src->atomcount);
        if (dst->atoms == nullptr) {
            fprintf(stderr, "Out of memory in KStsp_copy_skeleton\n");
            return 1;
        }
        for (int i = 0; i < src->atomcount; i++) dst->atoms[i] = src->atoms[i];
        dst->atomcount = src->atomcount;
    }
    return 0;
}

// Deep copy of cliques, dominos and skeleton. branch, next and prev are not copied and stay as the
// clear left them.
int KStsp_copy_lpcut_in(const lpcut_in *src, lpcut_in *dst)
{
    int rc = 0;
    KStsp_clear_lpcut_in(dst);
    // Counts are set before the arrays exist. The release at CLEANUP skips a null array, so a
    // failed allocation leaves nothing to walk.
    dst->cliquecount = src->cliquecount;
    dst->dominocount = src->dominocount;
    dst->rhs = src->rhs;
    dst->sense = src->sense;
    if (src->cliquecount > 0) {
        dst->cliques = KSutil_alloc_array<lpclique>(src->cliquecount);
        if (dst->cliques == nullptr) {
            fprintf(stderr, "out of memory in KStsp_lpcut_in\n");
            rc = 1;
            goto CLEANUP;
        }
        // Every entry is cleared before any is copied, so a failure at clique i lets CLEANUP
        // release all cliquecount entries, each either copied or empty.
        for (int i = 0; i < src->cliquecount; i++) KStsp_clear_lpclique(&dst->cliques[i]);
        for (int i = 0; i < src->cliquecount; i++) {
            if (KStsp_copy_lpclique(&src->cliques[i], &dst->cliques[i])) {
                fprintf(stderr, "KStsp_copy_lpclique failed\n");
                rc = 1;
                goto CLEANUP;
            }
        }
    }
    if (src->dominocount > 0) {
        dst->dominos = KSutil_alloc_array<lpdomino>(src->dominocount);
        if (dst->dominos == nullptr) {
            fprintf(stderr, "out of memory in KStsp_lpcut_in\n");
            rc = 1;
            goto CLEANUP;
        }
        // Same rule for dominos: cleared entries let a partial copy be released in full.
        for (int i = 0; i < src->dominocount; i++) KStsp_clear_lpdomino(&dst->dominos[i]);
        for (int i = 0; i < src->dominocount; i++) {
            if (KStsp_copy_lpdomino(&src->dominos[i], &dst->dominos[i])) {
                fprintf(stderr, "KStsp_copy_lpdomino failed\n");
                rc = 1;
                goto CLEANUP;
            }
        }
    }
    // A skeleton failure falls through to CLEANUP with rc 1 like the other failures.
    if (KStsp_copy_skeleton(&src->skel, &dst->skel)) {
        fprintf(stderr, "KStsp_copy_skeleton failed\n");
        rc = 1;
    }

CLEANUP:
    // On failure everything built so far is freed and dst's arrays are null again.
    if (rc) KStsp_release_lpcut_in(dst);
    return rc;
}

// Any cliques the cut already held are overwritten, not freed. n <= 0 gives no cliques and returns
// 0.
int KStsp_create_lpcliques(lpcut_in *cut, int n)
{
    cut->cliques = nullptr;
    cut->cliquecount = 0;
    if (n <= 0) return 0;
    lpclique *c = KSutil_alloc_array<lpclique>(n);
    if (c == nullptr) {
        fprintf(stderr, "Out of memory in KStsp_create_lpcliques\n");
        return 1;
    }
    for (int i = 0; i < n; i++) KStsp_clear_lpclique(&c[i]);
    cut->cliques = c;
    cut->cliquecount = n;
    return 0;
}

// Returns the largest hi over every segment of every clique and both domino halves. For example,
// cliques {0->3, 7->9} and a domino half {12->12} give 12. Because m starts at 0, a cut with no
// segments also gives 0.
int KStsp_cut_largest_node(const lpcut_in *cut)
{
    int m = 0;
    for (int i = 0; i < cut->cliquecount; i++)
        for (int s = 0; s < cut->cliques[i].segcount; s++)
            if (cut->cliques[i].nodes[s].hi > m) m = cut->cliques[i].nodes[s].hi;
    for (int i = 0; i < cut->dominocount; i++)
        for (int k = 0; k < 2; k++)
            for (int s = 0; s < cut->dominos[i].sets[k].segcount; s++)
                if (cut->dominos[i].sets[k].nodes[s].hi > m) m = cut->dominos[i].sets[k].nodes[s].hi;
    return m;
}

// Applies the same value to every clique and to both halves of every domino.
void KStsp_label_cut_nodes(const lpcut_in *cut, int *labels, int value)
{
    for (int i = 0; i < cut->cliquecount; i++) KStsp_label_clique_nodes(&cut->cliques[i], labels, value);
    for (int i = 0; i < cut->dominocount; i++) {
        KStsp_label_clique_nodes(&cut->dominos[i].sets[0], labels, value);
        KStsp_label_clique_nodes(&cut->dominos[i].sets[1], labels, value);
    }
}

// Builds a new single-clique cut covering the nodes from min(a,b) to max(a,b), with right side 2
// and sense 'G', plus its skeleton over ncount nodes. For example, a=9 and b=4 give the segment
// 4->9. On failure *out stays null and the partial cut is freed.
int KStsp_segment_to_subtour(lpcut_in **out, int a, int b, int ncount)
{
    *out = nullptr;
    lpcut_in *c = KSutil_alloc_array<lpcut_in>(1);
    if (c == nullptr) {
        fprintf(stderr, "out of memory in KStsp_seqment_to_subtour\n");
        return 1;
    }
    // Clearing before any allocation lets discard_cut run at any later failure and free only what
    // exists.
    KStsp_clear_lpcut_in(c);
    c->cliques = KSutil_alloc_array<lpclique>(1);
    if (c->cliques == nullptr) {
        fprintf(stderr, "out of memory in KStsp_segment_to_subtour\n");
        discard_cut(c);
        return 1;
    }
    // The count is set only once the array exists, and the clique is cleared before its nodes are
    // allocated. A release after a failed nodes allocation therefore frees nothing inside it.
    c->cliquecount = 1;
    KStsp_clear_lpclique(&c->cliques[0]);
    c->cliques[0].nodes = KSutil_alloc_array<segment>(1);
    if (c->cliques[0].nodes == nullptr) {
        fprintf(stderr, "out of memory in KStsp_segment_to_subtour\n");
        discard_cut(c);
        return 1;
    }
    c->cliques[0].segcount = 1;
    c->cliques[0].nodes[0].lo = a < b ? a : b;
    c->cliques[0].nodes[0].hi = a < b ? b : a;
    c->rhs = 2;
    c->sense = 'G';
    c->branch = 0;
    // The skeleton is built last because it reads the finished cliques. KStsp_construct_skeleton
    // refuses cuts with dominos, and this cut has none.
    if (KStsp_construct_skeleton(c, ncount)) {
        fprintf(stderr, "KStsp_construct_skeleton failed\n");
        discard_cut(c);
        return 1;
    }
    *out = c;
    return 0;
}

// Same as the segment version, but the single clique holds the count nodes given in nodes, built
// by KStsp_array_to_lpclique.
int KStsp_array_to_subtour(lpcut_in **out, int *nodes, int count, int ncount)
{
    *out = nullptr;
    lpcut_in *c = KSutil_alloc_array<lpcut_in>(1);
    if (c == nullptr) {
        fprintf(stderr, "out of memory in KStsp_array_to_subtour\n");
        return 1;
    }
    KStsp_clear_lpcut_in(c);
    c->cliques = KSutil_alloc_array<lpclique>(1);
    if (c->cliques == nullptr) {
        fprintf(stderr, "out of memory in KStsp_array_to_subtour\n");
        discard_cut(c);
        return 1;
    }
    c->cliquecount = 1;
    KStsp_clear_lpclique(&c->cliques[0]);
    if (KStsp_array_to_lpclique(nodes, count, &c->cliques[0])) {
        fprintf(stderr, "KStsp_array_to_lpclique failed\n");
        discard_cut(c);
        return 1;
    }
    c->rhs = 2;
    c->sense = 'G';
    c->branch = 0;
    if (KStsp_construct_skeleton(c, ncount)) {
        fprintf(stderr, "KStsp_construct_skeleton failed\n");
        discard_cut(c);
        return 1;
    }
    *out = c;
    return 0;
}

// A stored cut holds indices into the pool's clique and domino tables. This expands them into a
// self-contained cut that owns its copies, and unlike KStsp_copy_lpcut_in it keeps branch. The
// skeleton is copied as stored, not rebuilt.
int KStsp_lpcut_to_lpcut_in(const cutpool *pool, const lpcut *c, lpcut_in *out)
{
    KStsp_clear_lpcut_in(out);
    out->cliquecount = c->cliquecount;
    out->dominocount = c->dominocount;
    out->rhs = c->rhs;
    out->sense = c->sense;
    out->branch = c->branch;

    if (c->cliquecount > 0) {
        out->cliques = KSutil_alloc_array<lpclique>(c->cliquecount);
        if (out->cliques == nullptr) {
            fprintf(stderr, "out of memory in KStsp_lpcut_to_lpcut_in\n");
            // Nothing is allocated yet, so a clear is enough.
            KStsp_clear_lpcut_in(out);
            return 1;
        }
        for (int i = 0; i < c->cliquecount; i++) KStsp_clear_lpclique(&out->cliques[i]);
        for (int i = 0; i < c->cliquecount; i++) {
            // Indices must lie within the pool's used range; this is checked only in debug builds.
            assert(c->cliques[i] >= 0 && c->cliques[i] < pool->cliqueend);
            if (KStsp_copy_lpclique(&pool->cliques[c->cliques[i]], &out->cliques[i])) {
                fprintf(stderr, "KStsp_copy_lpclique failed\n");
                // Release frees the partial copy, and clear resets the counts, so out is an empty
                // cut on every failure.
                KStsp_release_lpcut_in(out);
                KStsp_clear_lpcut_in(out);
                return 1;
            }
        }
    }
    if (c->dominocount > 0) {
        out->dominos = KSutil_alloc_array<lpdomino>(c->dominocount);
        if (out->dominos == nullptr) {
            fprintf(stderr, "out of memory in KStsp_lpcut_to_lpcut_in\n");
            KStsp_release_lpcut_in(out);
            KStsp_clear_lpcut_in(out);
            return 1;
        }
        for (int j = 0; j < c->dominocount; j++) KStsp_clear_lpdomino(&out->dominos[j]);
        for (int j = 0; j < c->dominocount; j++) {
            assert(c->dominos[j] >= 0 && c->dominos[j] < pool->dominoend);
            if (KStsp_copy_lpdomino(&pool->dominos[c->dominos[j]], &out->dominos[j])) {
                fprintf(stderr, "KStsp_copy_lpdomino failed\n");
                KStsp_release_lpcut_in(out);
                KStsp_clear_lpcut_in(out);
                return 1;
            }
        }
    }
    if (KStsp_copy_skeleton(&c->skel, &out->skel)) {
        fprintf(stderr, "KStsp_copy_skeleton failed\n");
        KStsp_release_lpcut_in(out);
        KStsp_clear_lpcut_in(out);
        return 1;
    }
    return 0;
}

// Prints the segments on one line and flushes. A clique with no segments prints "Empty Clique".
void KStsp_show_lpclique(const lpclique *c)
{
    if (c->segcount <= 0) {
        printf("Empty Clique\n");
    } else {
        print_segments(c);
        printf("\n");
    }
    fflush(stdout);
}

void KStsp_show_lpdomino(const lpdomino *d)
{
    print_half(&d->sets[0]);
    printf(" |  ");
    print_half(&d->sets[1]);
    printf("\n");
    fflush(stdout);
}

// Chooses the heading from the counts. With dominos there must be exactly one handle clique. One
// clique and no dominos is a subtour. Anything else, including a cut with no cliques and no
// dominos, takes the last branch, and an empty cut prints only the heading.
void KStsp_show_lpcut_in(const lpcut_in *cut)
{
    if (cut->dominocount > 0) {
        if (cut->cliquecount != 1) {
            printf("Bad Domino, more than one handle\n");
        } else {
            printf("Domino Inequality\n");
            printf("      ");
            KStsp_show_lpclique(&cut->cliques[0]);
            for (int i = 0; i < cut->dominocount; i++) {
                printf("      ");
                KStsp_show_lpdomino(&cut->dominos[i]);
            }
        }
    } else if (cut->cliquecount == 1) {
        printf("Subtour\n");
        printf("      ");
        KStsp_show_lpclique(&cut->cliques[0]);
    } else {
        printf("Comb, Clique Tree or Wild Thing (rhs %d)\n", cut->rhs);
        for (int i = 0; i < cut->cliquecount; i++) {
            printf("      ");
            KStsp_show_lpclique(&cut->cliques[i]);
        }
    }
    printf("\n");
    fflush(stdout);
}

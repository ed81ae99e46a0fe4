/*
 * Turns a pure comb, split by comb_parts into its handle and teeth, into star cuts that are
 * checked with verify_cut_shape and pushed onto the front of the caller's list. comb_to_star
 * orders the outside nodes of each tooth that has more than one, cuts that order into segments,
 * and builds handles over one period, each from the one before plus newly released segments, with
 * multiplicities for build_star. KStsp_comb_to_star runs it on the comb's teeth, then on teeth
 * widened by stretch_teeth. KStsp_comb_handling instead alternates stretch_teeth and grow_handle
 * for up to kHandlingPasses rounds, one star per round, every multiplicity 1.
 */
#include <cstddef>
#include <cstdio>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/arith.h"
#include "solver/cuts/comb_shapes.h"
#include "solver/cuts/comb_tests.h"
#include "solver/cuts/verify_cut.h"

namespace {

// Largest period h allowed in comb_to_star: h is the lcm of the teeth's segment counts, so 3 and 4
// segments give 12, but adding a tooth with 5 gives 60 and no star is built.
const int kPeriodLimit = 25;
// Rounds of stretch and grow in comb_handling; the handle array has one more slot for H itself.
const int kHandlingPasses = 20;

void release_teeth(lpclique *teeth, int count)
{
    // Releases each of count cliques and then the array; a null array is ignored.
    if (teeth == nullptr) return;
    for (int i = 0; i < count; i++) KStsp_release_lpclique(&teeth[i]);
    KSutil_free_bytes(teeth);
}

int label_count(const lpclique *c, const int *labels, int value)
{
    int n = 0;
    KStsp_clique_label_count(c, labels, value, &n);
    return n;
}

void spread(double *weights, const lpgraph *g, const double *x, int v, double sign)
{
    // Adds sign * x(e) to the weight of each neighbour of v along edge e, so a call with -1 undoes
    // a call with +1.
    const lpgraph_node *n = &g->nodes[v];
    for (int k = 0; k < n->deg; k++) weights[n->adj[k].to] += sign * x[n->adj[k].edge];
}

bool is_star(const lpcut_in *cut)
{
    int type = -1;
    return verify_cut_shape(cut, KSverify_STAR, &type) == 0 && type == KSverify_STAR;
}

// Per long tooth of comb_to_star.
struct long_tooth {
    int index;                 /* tooth index */
    int o;                     /* nodes outside the handle */
    int *order;                /* those nodes, most attached first */
    char *brk;                 /* 1 where a segment ends */
    int b;                     /* breaks */
    int u;                     /* step: period / (b + 1) */
    int p;                     /* next position to hand out */
    int c;                     /* steps counted since the last advance */
    int a;                     /* 1 when the next segment joins the handle */
    double delta;              /* x(delta(T)) */
};

int comb_to_star(lpgraph *g, const lpclique *H, int q, lpclique **teeth, const double *x, lpcut_in **list)
{
    int rc = 0;
    const int n = g->ncount;
    int *labels = KSutil_alloc_array_nonzero<int>(n);
    double *weights = KSutil_alloc_array_nonzero<double>(n);
    long_tooth *lt = KSutil_alloc_array_nonzero<long_tooth>(q);
    int *nodespace = nullptr, *collected = nullptr, *tmult = nullptr, *hmult = nullptr;
    char *brkspace = nullptr;
    lpclique *handles = nullptr;
    lpclique **hptrs = nullptr;
    int nlong = 0, total_o = 0, nh = 0, h = 1;
    lpcut_in *cut = nullptr;

    if (labels == nullptr || weights == nullptr || lt == nullptr) goto OOM;
    // Labels and weights are zeroed only over H, the teeth and their neighbours, the region the
    // later reads touch; then H's nodes get label 1, so label 0 inside a tooth means outside the
    // handle.
    KStsp_label_clique_and_neighbours(g, H, labels, 0);
    KStsp_label_clique_and_neighbours_dbl(g, H, weights, 0.0);
    for (int i = 0; i < q; i++) {
        KStsp_label_clique_and_neighbours(g, teeth[i], labels, 0);
        KStsp_label_clique_and_neighbours_dbl(g, teeth[i], weights, 0.0);
    }
    KStsp_label_clique_nodes(H, labels, 1);
    for (int i = 0; i < q; i++) {
        const int o = label_count(teeth[i], labels, 0);
        // A tooth with at most one node outside H is not split; it later gets multiplicity h.
        if (o <= 1) continue;
        lt[nlong].index = i;
        lt[nlong].o = o;
        total_o += o;
        nlong++;
    }
    if (nlong == 0) goto CLEANUP;
    nodespace = KSutil_alloc_array_nonzero<int>(total_o);
    brkspace = KSutil_alloc_array_nonzero<char>(total_o);
    collected = KSutil_alloc_array_nonzero<int>(total_o);
    tmult = KSutil_alloc_array_nonzero<int>(q);
    if (nodespace == nullptr || brkspace == nullptr || collected == nullptr || tmult == nullptr) goto OOM;
    {
        int off = 0;
        for (int j = 0; j < nlong; j++) {
            // Each long tooth takes its own o-sized slice of one shared buffer for order and brk.
            lt[j].order = nodespace + off;
            lt[j].brk = brkspace + off;
            off += lt[j].o;
            if (KStsp_clique_delta(g, x, teeth[lt[j].index], &lt[j].delta)) {
                fprintf(stderr, "KStsp_clique_delta failed\n");
                rc = 1;
                goto CLEANUP;
            }
        }
    }
    clique_attach_weights(weights, g, x, H);
    for (int j = 0; j < nlong; j++) {
        long_tooth *t = &lt[j];
        const lpclique *T = teeth[t->index];
        double *taken = KSutil_alloc_array_nonzero<double>(t->o);
        if (taken == nullptr) goto OOM;
        // Greedy order: each pick is the unlabelled tooth node of largest weight, recorded in
        // taken; labelling it 1 keeps it from being picked again, and spreading its edges adds
        // them to its neighbours' weights for the next pick.
        for (int l = 0; l < t->o; l++) {
            int v = -1;
            max_labelled_node(&taken[l], weights, T, labels, 0, &v);
            t->order[l] = v;
            labels[v] = 1;
            spread(weights, g, x, v, 1.0);
        }
        // Undoes the picks so the next tooth starts from the same weights and labels.
        for (int l = 0; l < t->o; l++) {
            spread(weights, g, x, t->order[l], -1.0);
            labels[t->order[l]] = 0;
        }
        // Break example with threshold 0.001 and taken 1.5, 0.8, 1.3, 0.9: s becomes 0.5, a break
        // after node 0; then -0.2, then 0.1, a break after node 2. The last node is never a break,
        // giving three segments {0}, {1, 2}, {3} and b = 2.
        const double threshold = t->delta > 2.001 ? -0.501 : 0.001;
        double s = 0.0;
        t->b = 0;
        for (int l = 0; l < t->o; l++) t->brk[l] = 0;
        for (int l = 0; l + 1 < t->o; l++) {
            s += taken[l] - 1.0;
            if (s > threshold) {
                t->brk[l] = 1;
                t->b++;
                s = 0.0;
            }
        }
        KSutil_free_bytes(taken);
    }
    // Segment counts 2 and 3 give h 6; h 1 means no long tooth breaks, so no star is built.
    h = lt[0].b + 1;
    for (int j = 1; j < nlong; j++) {
        h = KSutil_lcm(h, lt[j].b + 1);
        if (h > kPeriodLimit) goto CLEANUP;
    }
    if (h == 1) goto CLEANUP;
    for (int j = 0; j < nlong; j++) {
        // u is the number of period steps between releases of this tooth's segments: h 6 and b 2
        // give u 2.
        lt[j].u = h / (lt[j].b + 1);
        lt[j].p = 0;
        lt[j].c = 0;
        lt[j].a = 0;
    }
    // At most one handle per step of the period.
    handles = KSutil_alloc_array_nonzero<lpclique>(h);
    if (handles != nullptr)
        for (int i = 0; i < h; i++) KStsp_clear_lpclique(&handles[i]);
    hptrs = KSutil_alloc_array_nonzero<lpclique *>(h);
    hmult = KSutil_alloc_array_nonzero<int>(h);
    if (handles == nullptr || hptrs == nullptr || hmult == nullptr) goto OOM;
    {
        int total = 0;
        // Each round, teeth flagged a release their next segment into collected. The step is the
        // smallest count left until any tooth's next release, and the new handle, built from the
        // previous one and collected, gets that step as multiplicity. The first round releases
        // nothing, so handle 0 is a copy of H. With u 3 and 2 and h 6 the multiplicities come out
        // 2, 1, 1, 2, summing to h.
        while (total < h) {
            int k = 0;
            for (int j = 0; j < nlong; j++) {
                long_tooth *t = &lt[j];
                if (!t->a) continue;
                while (t->p < t->o) {
                    const int l = t->p++;
                    collected[k++] = t->order[l];
                    if (t->brk[l]) break;
                }
                t->a = 0;
            }
            int step = lt[0].u - lt[0].c;
            for (int j = 1; j < nlong; j++)
                if (lt[j].u - lt[j].c < step) step = lt[j].u - lt[j].c;
            const int r = nh == 0 ? KStsp_copy_lpclique(H, &handles[0])
                                  : KStsp_add_nodes_to_lpclique(&handles[nh - 1], &handles[nh], k, collected);
            if (r) {
                fprintf(stderr, nh == 0 ? "KStsp_copy_lpclique failed\n" : "KStsp_add_nodes_to_lpclique failed\n");
                rc = 1;
                goto CLEANUP;
            }
            hptrs[nh] = &handles[nh];
            hmult[nh] = step;
            nh++;
            for (int j = 0; j < nlong; j++) {
                lt[j].c += step;
                if (lt[j].c == lt[j].u) {
                    lt[j].c = 0;
                    lt[j].a = 1;
                }
            }
            total += step;
        }
    }
    // Short teeth get multiplicity h, and each long tooth its u.
    for (int i = 0; i < q; i++) tmult[i] = h;
    for (int j = 0; j < nlong; j++) tmult[lt[j].index] = lt[j].u;
    if (build_star(&cut, nh, hptrs, hmult, q, teeth, tmult, g->ncount)) {
        fprintf(stderr, "build_star failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // build_star can leave cut null, in which case nothing is added.
    if (cut != nullptr) {
        if (!is_star(cut)) {
            printf("Bad star\n");
            fflush(stdout);
            KStsp_release_lpcut_in(cut);
            KSutil_free_bytes(cut);
        } else {
            cut->next = *list;
            *list = cut;
        }
    }
    goto CLEANUP;

OOM:
    fprintf(stderr, "out of memory in comb_to_star\n");
    rc = 1;
CLEANUP:
    // handles may be null here when the period check ended the function early.
    if (handles != nullptr)
        for (int i = 0; i < h; i++) KStsp_release_lpclique(&handles[i]);
    KSutil_free_if(handles);
    KSutil_free_if(hptrs);
    KSutil_free_if(hmult);
    KSutil_free_if(labels);
    KSutil_free_if(weights);
    KSutil_free_if(lt);
    KSutil_free_if(nodespace);
    KSutil_free_if(brkspace);
    KSutil_free_if(collected);
    KSutil_free_if(tmult);
    return rc;
}

int comb_handling(int q, lpgraph *g, greedy_cut_graph *gc, const lpclique *H, lpclique **teeth, const double *x,
                  lpcut_in **list)
{
    int rc = 0;
    int *labels = KSutil_alloc_array_nonzero<int>(g->ncount);
    int *thin = KSutil_alloc_array_nonzero<int>(q);
    lpclique **handles = KSutil_alloc_array_nonzero<lpclique *>(kHandlingPasses + 1);
    lpclique **cur = KSutil_alloc_array_nonzero<lpclique *>(q);
    // Every handle and, below, every tooth has multiplicity 1.
    const int hmult[kHandlingPasses + 1] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int *tmult = KSutil_alloc_array_nonzero<int>(q);
    lpclique *owned = nullptr;
    int ngrown = 0;

    if (labels == nullptr || thin == nullptr || handles == nullptr || cur == nullptr || tmult == nullptr) {
        fprintf(stderr, "out of memory in comb_handling\n");
        rc = 1;
        goto CLEANUP;
    }
    KStsp_label_clique_and_neighbours(g, H, labels, 0);
    for (int i = 0; i < q; i++) {
        KStsp_label_clique_and_neighbours(g, teeth[i], labels, 0);
        cur[i] = teeth[i];
        tmult[i] = 1;
    }
    // handles[0] is the caller's H and is never freed; only handles grown here, counted by ngrown,
    // are released at the end.
    handles[0] = const_cast<lpclique *>(H);
    for (int r = 0; r < kHandlingPasses; r++) {
        KStsp_label_clique_nodes(handles[r], labels, 1);
        // With the current handle labelled 1, a tooth is thin when fewer than two of its nodes lie
        // outside it; the labels go back to 0 right after.
        for (int i = 0; i < q; i++) thin[i] = label_count(cur[i], labels, 0) < 2 ? 1 : 0;
        KStsp_label_clique_nodes(handles[r], labels, 0);
        lpclique *stretched = nullptr;
        int ok = 0;
        rc = stretch_teeth(g, gc, handles[r], q, cur, &stretched, 1, thin, &ok);
        if (rc) {
            fprintf(stderr, "stretch_teeth failed\n");
            goto CLEANUP;
        }
        // The previous round's stretched teeth are released only now, because cur pointed into
        // them during stretch_teeth; when stretching reports ok 0 the rounds end.
        release_teeth(owned, q);
        owned = nullptr;
        if (!ok) goto CLEANUP;
        owned = stretched;
        for (int i = 0; i < q; i++) {
            cur[i] = &owned[i];
            // Re-zeroes labels around the new teeth, since grow_handle reads label 0 as outside
            // the handle.
            KStsp_label_clique_and_neighbours(g, cur[i], labels, 0);
        }
        rc = grow_handle(g, x, handles[r], q, cur, &handles[r + 1], labels);
        if (rc) {
            fprintf(stderr, "grow_handle failed\n");
            goto CLEANUP;
        }
        ngrown++;
        lpcut_in *cut = nullptr;
        // The star uses handles[0] through handles[r]; the handle just grown first appears in the
        // next round's star.
        rc = build_star(&cut, r + 1, handles, hmult, q, cur, tmult, g->ncount);
        if (rc) {
            fprintf(stderr, "build_star failed\n");
            goto CLEANUP;
        }
        if (cut == nullptr) continue;
        if (!is_star(cut)) {
            printf("Bad star\n");
            printf("Number Handles: %d   Number Teeth: %d\n", r + 1, q);
            KStsp_show_lpcut_in(cut);
            fflush(stdout);
            KStsp_release_lpcut_in(cut);
            KSutil_free_bytes(cut);
            // An invalid star is printed and ends all further rounds.
            goto CLEANUP;
        }
        cut->next = *list;
        *list = cut;
    }

CLEANUP:
    release_teeth(owned, q);
    if (handles != nullptr)
        for (int i = 1; i <= ngrown; i++) {
            KStsp_release_lpclique(handles[i]);
            KSutil_free_bytes(handles[i]);
        }
    KSutil_free_if(labels);
    KSutil_free_if(thin);
    KSutil_free_if(handles);
    KSutil_free_if(cur);
    KSutil_free_if(tmult);
    return rc;
}

// The comb's handle and teeth; *yes 0 when it is no pure comb.
int comb_parts(lpgraph *g, const lpcut_in *comb, int *yes, int *h, lpclique ***teeth, int *q)
{
    *teeth = nullptr;
    *q = 0;
    int rc = KStsp_test_pure_comb(g->ncount, comb, yes, h);
    if (rc) {
        fprintf(stderr, "KStsp_test_pure_comb failed\n");
        return rc;
    }
    if (!*yes) return 0;
    *teeth = KSutil_alloc_array_nonzero<lpclique *>(comb->cliquecount);
    if (*teeth == nullptr) return 1;
    // Teeth are pointers into comb->cliques, skipping the handle at index h, so the caller frees
    // only the array.
    for (int i = 0; i < comb->cliquecount; i++)
        if (i != *h) (*teeth)[(*q)++] = &comb->cliques[i];
    return 0;
}

}  // namespace

int grow_handle(lpgraph *g, const double *x, const lpclique *handle, int count, lpclique **teeth,
                lpclique **newhandle, int *labels)
{
    int rc = 0;
    double *weights = KSutil_alloc_array_nonzero<double>(g->ncount);
    int *nodes = KSutil_alloc_array_nonzero<int>(count);
    lpclique *nh = KSutil_alloc_array_nonzero<lpclique>(1);
    *newhandle = nullptr;
    if (weights == nullptr || nodes == nullptr || nh == nullptr) {
        fprintf(stderr, "out of memory in grow_handle\n");
        rc = 1;
        goto CLEANUP;
    }
    KStsp_clear_lpclique(nh);
    // Weights are cleared over the handle, teeth and neighbours, then filled by
    // clique_attach_weights for the handle; each tooth gives its unlabelled node of largest
    // weight, with the handle labelled 1 so its own nodes are never chosen.
    KStsp_label_clique_and_neighbours_dbl(g, handle, weights, 0.0);
    for (int i = 0; i < count; i++) KStsp_label_clique_and_neighbours_dbl(g, teeth[i], weights, 0.0);
    clique_attach_weights(weights, g, x, handle);
    KStsp_label_clique_nodes(handle, labels, 1);
    for (int i = 0; i < count; i++) {
        double w = 0.0;
        max_labelled_node(&w, weights, teeth[i], labels, 0, &nodes[i]);
    }
    KStsp_label_clique_nodes(handle, labels, 0);
    if (add_or_subtract_nodes(count, handle, nh, nodes, 0)) {
        fprintf(stderr, "add_or_subtract_nodes failed\n");
        rc = 1;
        goto CLEANUP;
    }
    *newhandle = nh;
    // Ownership passes to the caller, and the null stops the cleanup from releasing it.
    nh = nullptr;

CLEANUP:
    KSutil_free_if(weights);
    KSutil_free_if(nodes);
    if (nh != nullptr) {
        KStsp_release_lpclique(nh);
        KSutil_free_bytes(nh);
    }
    return rc;
}

int KStsp_comb_to_star(lpgraph *g, greedy_cut_graph *gc, const double *x, const lpcut_in *comb, lpcut_in **list)
{
    int yes = 0, h = -1, q = 0;
    lpclique **teeth = nullptr;
    lpclique *stretched = nullptr;
    lpclique **sptrs = nullptr;
    *list = nullptr;
    int rc = comb_parts(g, comb, &yes, &h, &teeth, &q);
    // Not a pure comb: returns 0 with an empty list.
    if (rc || !yes) return rc;
    // Up to two stars are pushed: one from the comb's own teeth, one from the stretched teeth.
    rc = comb_to_star(g, &comb->cliques[h], q, teeth, x, list);
    if (rc) {
        fprintf(stderr, "comb_to_star failed\n");
        goto CLEANUP;
    }
    rc = stretch_teeth(g, gc, &comb->cliques[h], q, teeth, &stretched, 2, nullptr, nullptr);
    if (rc) {
        fprintf(stderr, "strech_teeth failed\n");
        goto CLEANUP;
    }
    // A tooth that could not grow leaves no stretched teeth: the second star is skipped.
    if (stretched != nullptr) {
        sptrs = KSutil_alloc_array_nonzero<lpclique *>(q);
        if (sptrs == nullptr) {
            rc = 1;
            goto CLEANUP;
        }
        for (int i = 0; i < q; i++) sptrs[i] = &stretched[i];
        rc = comb_to_star(g, &comb->cliques[h], q, sptrs, x, list);
        if (rc) fprintf(stderr, "comb_to_star failed\n");
    }

CLEANUP:
    release_teeth(stretched, q);
    KSutil_free_if(sptrs);
    KSutil_free_if(teeth);
    return rc;
}

int KStsp_comb_handling(lpgraph *g, greedy_cut_graph *gc, const double *x, const lpcut_in *comb, lpcut_in **list)
{
    int yes = 0, h = -1, q = 0;
    lpclique **teeth = nullptr;
    *list = nullptr;
    int rc = comb_parts(g, comb, &yes, &h, &teeth, &q);
    if (rc || !yes) return rc;
    rc = comb_handling(q, g, gc, &comb->cliques[h], teeth, x, list);
    if (rc) fprintf(stderr, "comb_handling failed\n");
    KSutil_free_if(teeth);
    return rc;
}

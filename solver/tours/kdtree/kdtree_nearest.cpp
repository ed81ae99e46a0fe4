// The nearest active neighbour of a point, and the walk over the points within a radius.

#include <cstdio>

#include "solver/tours/kdtree/kdtree.h"
#include "solver/tours/kdtree/kdtree_search.h"

namespace {

// State of a single nearest search; answer starts as p, so p is returned when no other active
// point is found.
struct nsearch {
    KSkdtree *kt;
    datagroup *dat;
    const double *w;
    int p;
    double px;
    double py;
    double pw;                 /* p's weight, 0 without weights */
    double best;               /* distance of the answer so far */
    int answer;
};

void nearest_down(nsearch *s, const kdnode *n)
{
    if (n->is_empty) return;
    if (n->is_bucket) {
        const int *order = s->kt->point_order;
        for (int i = n->first; i <= n->last; i++) {
            const int q = order[i];
            if (q == s->p) continue;
            const double d = kdtree_dist(s->p, q, s->dat, s->w);
            // Strictly below: the first found of equal distances stays the answer.
            if (d < s->best) {
                s->best = d;
                s->answer = q;
            }
        }
        return;
    }
    const double c = n->cut_value;
    if (n->cut_dim == KS_KDTREE_CUT_W) {
        nearest_down(s, n->low_child);
        if (c + s->pw < s->best) nearest_down(s, n->high_child);
        return;
    }
    const double t = (n->cut_dim == KS_KDTREE_CUT_X) ? s->px : s->py;
    // A point lying exactly on the cut searches the high child first here.
    if (c > t) {
        nearest_down(s, n->low_child);
        if (kdtree_gap(c - t) < s->best) nearest_down(s, n->high_child);
    } else {
        nearest_down(s, n->high_child);
        if (kdtree_gap(t - c) < s->best) nearest_down(s, n->low_child);
    }
}

struct rsearch {
    KSkdtree *kt;
    datagroup *dat;
    const double *w;
    int p;
    double px;
    double py;
    double rad;                /* the caller's radius: a point is reported below it */
    double prune;              /* the radius less p's weight, which the gaps are compared with */
    KSkdtree_radius_fn doit;
    void *userdata;
};

// Returns 1 when the callback asked to stop.
int radius_down(rsearch *s, const kdnode *n)
{
    if (n->is_empty) return 0;
    if (n->is_bucket) {
        const int *order = s->kt->point_order;
        for (int i = n->first; i <= n->last; i++) {
            const int q = order[i];
            if (q == s->p) continue;
            // Reports each active point other than p strictly closer than rad; a nonzero return
            // from doit ends the whole walk with 1.
            if (kdtree_dist(s->p, q, s->dat, s->w) < s->rad && s->doit(s->p, q, s->userdata)) return 1;
        }
        return 0;
    }
    const double c = n->cut_value;
    if (n->cut_dim == KS_KDTREE_CUT_W) {
        // A weight cut in a search without weights is logged and its subtree skipped.
        if (s->w == nullptr) {
            fprintf(stderr, "ERROR: split on w without node weights\n");
            return 0;
        }
        if (radius_down(s, n->low_child)) return 1;
        // The high child is visited while prune is at least c; rad 10 with p's weight 3 gives
        // prune 7, so a cut at weight 8 skips the high child.
        if (s->prune >= c) return radius_down(s, n->high_child);
        return 0;
    }
    const double t = (n->cut_dim == KS_KDTREE_CUT_X) ? s->px : s->py;
    if (c > t) {
        if (radius_down(s, n->low_child)) return 1;
        if (kdtree_gap(c - t) < s->prune) return radius_down(s, n->high_child);
    } else {
        if (radius_down(s, n->high_child)) return 1;
        if (kdtree_gap(t - c) < s->prune) return radius_down(s, n->low_child);
    }
    return 0;
}

}  // namespace

// Returns the nearest active point to p other than p, or p itself when there is none or kt is
// null; of equal distances the first one found stays the answer.
int KSkdtree_node_nearest(KSkdtree *kt, int p, datagroup *dat, const double *wcoord)
{
    if (kt == nullptr) {
        fprintf(stderr, "ERROR: kt cannot be NULL in KSkdtree_node_nearest)\n");
        return p;
    }
    nsearch s;
    s.kt = kt;
    s.dat = dat;
    s.w = wcoord;
    s.p = p;
    s.px = dat->x[p];
    s.py = dat->y[p];
    s.pw = (wcoord != nullptr) ? wcoord[p] : 0.0;
    s.best = KS_KDTREE_INFINITY;
    s.answer = p;

    const kdnode *n = kt->bucket_of[p];
    nearest_down(&s, n);
    for (const kdnode *par = n->parent; par != nullptr; n = par, par = par->parent) {
        const double c = par->cut_value;
        const bool from_low = (n == par->low_child);
        if (par->cut_dim == KS_KDTREE_CUT_W) {
            if (!from_low) {
                nearest_down(&s, par->low_child);
            } else if (c + s.pw < s.best) {
                nearest_down(&s, par->high_child);
            }
        } else {
            const double t = (par->cut_dim == KS_KDTREE_CUT_X) ? s.px : s.py;
            if (from_low) {
                if (kdtree_gap(c - t) < s.best) nearest_down(&s, par->high_child);
            } else {
                if (kdtree_gap(t - c) < s.best) nearest_down(&s, par->low_child);
            }
        }
        // As in the k-nearest search, a stored box can stop the climb only when no weights are
        // given.
        if (wcoord == nullptr && par->box != nullptr && kdtree_cell_covers(par->box, s.px, s.py, s.best)) break;
    }
    return s.answer;
}

// Calls doit for each active point within rad of p, climbing from p's bucket and visiting each
// sibling subtree the gap test allows; returns 1 when a callback stopped the walk, else 0.
int KSkdtree_fixed_radius_nearest(KSkdtree *kt, datagroup *dat, const double *wcoord, int p, double rad,
                                  KSkdtree_radius_fn doit, void *userdata)
{
    if (kt == nullptr) {
        fprintf(stderr, "ERROR: KSkdtree_fixed_radius_nearest needs a KSkdtree\n");
        return 0;
    }
    rsearch s;
    s.kt = kt;
    s.dat = dat;
    s.w = wcoord;
    s.p = p;
    s.px = dat->x[p];
    s.py = dat->y[p];
    s.rad = rad;
    s.prune = (wcoord != nullptr) ? rad - wcoord[p] : rad;
    s.doit = doit;
    s.userdata = userdata;

    const kdnode *n = kt->bucket_of[p];
    if (radius_down(&s, n)) return 1;
    for (const kdnode *par = n->parent; par != nullptr; n = par, par = par->parent) {
        const double c = par->cut_value;
        const bool from_low = (n == par->low_child);
        double gap;
        if (par->cut_dim == KS_KDTREE_CUT_W) {
            // A weight cut has no coordinate of p to compare, so the gap is taken from the cut
            // value alone, with its sign set by the side p's path came from.
            gap = from_low ? kdtree_gap(c) : kdtree_gap(-c);
        } else {
            const double t = (par->cut_dim == KS_KDTREE_CUT_X) ? s.px : s.py;
            gap = from_low ? kdtree_gap(c - t) : kdtree_gap(t - c);
        }
        if (gap < s.prune && radius_down(&s, from_low ? par->high_child : par->low_child)) return 1;
        // Unlike the nearest search, this climb may stop at a covering box with weights too, using
        // prune as the radius.
        if (par->box != nullptr && kdtree_cell_covers(par->box, s.px, s.py, s.prune)) break;
    }
    return 0;
}

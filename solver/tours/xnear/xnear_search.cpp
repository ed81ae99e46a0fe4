// Neighbour queries of one node over the x-sorted points.

#include <cmath>
#include <cstdio>

#include "solver/tours/junk/slot_store.h"
#include "solver/tours/xnear/xnear.h"

namespace {

// Holds what every scan step needs, with the norm and its x scale read once per query.
struct xscan {
    KSxnear *xn;
    double scale;              /* the norm's x scale */
    int norm;                  /* the norm code */
};

// The norm comes from the sorted copy of the data, so scale and keys match the positions being
// scanned.
xscan xscan_of(KSxnear *xn)
{
    xscan s;
    s.xn = xn;
    s.norm = xn->sorted_dat.norm;
    s.scale = KSutil_x_scale(s.norm);
    return s;
}

// pos is a position in x order, not a node id; node_at maps it back.
double key_at(const xscan *s, int pos)
{
    return KSutil_x_key(s->norm, s->xn->sorted_dat.x[pos]);
}

// A lower bound, by x alone, on the distance of anything at least as far out as pos.
double gap(const xscan *s, double qkey, int pos)
{
    // Truncation toward zero keeps the bound at or below the scaled x difference. For example,
    // scale 1 with keys 3.0 and 7.6 gives 4.
    return std::trunc(s->scale * std::fabs(key_at(s, pos) - qkey));
}

double slot_distance(const xscan *s, int a, int b)
{
    return nearest_slots_distance(KSutil_dat_edgelen(a, b, &s->xn->sorted_dat), s->xn->sorted_weights, a, b);
}

// Which side conditions a quadrant search applies; each entry is -1 (<=) or +1 (>=) on y,
// and on z for the three-dimensional norms.
struct quadrant {
    int ysign;
    int zsign;
};

bool in_quadrant(const datagroup *sd, int q, int pos, const quadrant *qd, bool with_z)
{
    const double dy = sd->y[pos] - sd->y[q];
    // A dy of exactly zero passes both signs, so a point level with q can enter both y halves; the
    // same holds for dz.
    if (qd->ysign < 0 ? dy > 0 : dy < 0) return false;
    if (!with_z) return true;
    const double dz = sd->z[pos] - sd->z[q];
    return qd->zsign < 0 ? dz <= 0 : dz >= 0;
}

}  // namespace

// Walks outward from p's sorted position in each direction. A direction stops once the x gap
// reaches the current k-th radius, since by the gap bound nothing further that way can enter the
// slots. When fewer than k were found, it warns, pads list with -1 and returns 1.
int KSedgegen_x_node_k_nearest(KSxnear *xn, int p, int k, int ncount, int *list)
{
    const xscan s = xscan_of(xn);
    nearest_slots slots;
    if (nearest_slots_init(&slots, k)) return 1;
    const int q = xn->position_of[p];
    const double qkey = key_at(&s, q);
    // The radius is re-read every step, so the scan range shrinks as closer points fill the slots.
    for (int pos = q - 1; pos >= 0 && gap(&s, qkey, pos) < nearest_slots_radius(&slots); pos--)
        nearest_slots_offer(&slots, xn->node_at[pos], slot_distance(&s, q, pos));
    for (int pos = q + 1; pos < ncount && gap(&s, qkey, pos) < nearest_slots_radius(&slots); pos++)
        nearest_slots_offer(&slots, xn->node_at[pos], slot_distance(&s, q, pos));
    const int found = nearest_slots_write(&slots, list);
    nearest_slots_free(&slots);
    if (found < k) {
        fprintf(stderr, "WARNING: There do not exist %d neighbors\n", k);
        for (int i = found; i < k; i++) list[i] = -1;
        return 1;
    }
    return 0;
}

// Runs 2*nquads separate bounded scans: left and right of q in x, crossed with each y half (and
// each z half in 3D), each keeping up to k. Results are appended to list and the rest of total is
// padded with -1. It returns 0 even when regions come up short.
int KSedgegen_x_node_quadrant_k_nearest(KSxnear *xn, int p, int k, int ncount, int *list)
{
    static const quadrant planar[2] = {{-1, 0}, {1, 0}};
    static const quadrant spatial[4] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    const xscan s = xscan_of(xn);
    const bool with_z = (s.norm & KS_NORM_SIZE_BITS) == KS_NORM_SIZE_3D;
    const quadrant *quads = with_z ? spatial : planar;
    const int nquads = with_z ? 4 : 2;
    const int total = 2 * nquads * (k > 0 ? k : 0);
    nearest_slots slots;
    if (nearest_slots_init(&slots, k)) return 1;
    const int q = xn->position_of[p];
    const double qkey = key_at(&s, q);
    int count = 0;
    for (int side = 0; side < 2; side++) {
        const int step = side == 0 ? -1 : 1;
        for (int i = 0; i < nquads; i++) {
            // Each region starts with empty slots, so its stopping radius is its own. A point on a
            // boundary can be reported by two regions.
            nearest_slots_clear(&slots);
            for (int pos = q + step; pos >= 0 && pos < ncount && gap(&s, qkey, pos) < nearest_slots_radius(&slots);
                 pos += step) {
                if (in_quadrant(&xn->sorted_dat, q, pos, &quads[i], with_z))
                    nearest_slots_offer(&slots, xn->node_at[pos], slot_distance(&s, q, pos));
            }
            // count advances by what each region wrote, so list stays packed and all -1 padding
            // comes after the last region.
            count += nearest_slots_write(&slots, list + count);
        }
    }
    nearest_slots_free(&slots);
    for (int i = count; i < total; i++) list[i] = -1;
    return 0;
}

// Nearest node not marked, by length plus both weights when weights are present. The loops start
// at q±1, so q itself is never considered. marks is indexed by node id, not by sorted position.
int x_nearest_unmarked(KSxnear *xn, int ncount, int p, const char *marks)
{
    const xscan s = xscan_of(xn);
    const int q = xn->position_of[p];
    const double qkey = key_at(&s, q);
    double best = KS_SLOT_EMPTY;
    int bestpos = 0;
    auto consider = [&](int pos) {
        if (marks[xn->node_at[pos]]) return;
        double d = KSutil_dat_edgelen(q, pos, &xn->sorted_dat);
        if (xn->sorted_weights != nullptr) d += xn->sorted_weights[q] + xn->sorted_weights[pos];
        if (d < best) {
            best = d;
            bestpos = pos;
        }
    };
    for (int pos = q - 1; pos >= 0 && gap(&s, qkey, pos) < best; pos--) consider(pos);
    for (int pos = q + 1; pos < ncount && gap(&s, qkey, pos) < best; pos++) consider(pos);
    return xn->node_at[bestpos];
}

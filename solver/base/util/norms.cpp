// The edge-length functions of the nineteen norms and the choice among them.

#include <cmath>
#include <cstdio>

#include "solver/base/util/datagroup.h"

namespace {

// Conversion toward zero that stays defined for values outside int: they are clamped.
int truncate(double v)
{
    if (v >= 2147483647.0) return 2147483647;
    // The lower bound is written as -2147483647 - 1 because the literal 2147483648 does not fit in
    // an int.
    if (v <= -2147483648.0) return -2147483647 - 1;
    // Only NaN compares unequal to itself. Every comparison with NaN is false, so NaN passes both
    // clamps above and would otherwise reach the cast.
    if (v != v) return 0;
    return static_cast<int>(v);
}

int nearest(double v)
{
    // Adds 0.5 and truncates toward zero: 3.5 gives 4 and 3.49 gives 3, while a negative input
    // moves toward zero, so -2.7 gives -2.
    return truncate(v + 0.5);
}

int euclid_edgelen(int i, int j, datagroup *dat)
{
    double dx = dat->x[i] - dat->x[j];
    double dy = dat->y[i] - dat->y[j];
    // The straight-line distance is rounded to the nearest integer: dx 3, dy 4 gives 5, and dx 1,
    // dy 1 (1.414) gives 1.
    return nearest(std::sqrt(dx * dx + dy * dy));
}

int euclid_ceiling_edgelen(int i, int j, datagroup *dat)
{
    double dx = dat->x[i] - dat->x[j];
    double dy = dat->y[i] - dat->y[j];
    // The same distance is rounded up instead: dx 1, dy 1 gives 2, and an exact integer distance
    // stays as it is.
    return truncate(std::ceil(std::sqrt(dx * dx + dy * dy)));
}

int max_edgelen(int i, int j, datagroup *dat)
{
    double dx = std::fabs(dat->x[i] - dat->x[j]);
    double dy = std::fabs(dat->y[i] - dat->y[j]);
    // The larger of the two axis differences, rounded: dx 3.2, dy 1 gives 3.
    return nearest(dx < dy ? dy : dx);
}

int man_edgelen(int i, int j, datagroup *dat)
{
    double dx = std::fabs(dat->x[i] - dat->x[j]);
    double dy = std::fabs(dat->y[i] - dat->y[j]);
    // Rounded once after adding, so 1.4 + 1.4 gives 3 rather than 2.
    return nearest(dx + dy);
}

int att_edgelen(int i, int j, datagroup *dat)
{
    double dx = dat->x[i] - dat->x[j];
    double dy = dat->y[i] - dat->y[j];
    // The squared distance is divided by ten before the root: dx 10, dy 0 gives r = 3.162.
    double r = std::sqrt((dx * dx + dy * dy) * 0.1);
    // t is r truncated, and the return adds one when r has a fraction, which makes a ceiling: r
    // 3.162 gives 4, while dx 3, dy 1 gives r exactly 1 and returns 1.
    int t = truncate(r);
    // A length clamped to the largest int stays there.
    return t < r && t < 2147483647 ? t + 1 : t;
}

double geo_radians(double v)
{
    // The coordinate is first turned by KSutil_geo_degrees and then multiplied by a fixed factor.
    return KSutil_geo_degrees(v) * 0.01745328888888889;
}

int geo_edgelen(int i, int j, datagroup *dat)
{
    // x feeds lati and latj and y feeds loni and lonj; they are combined below into c, whose acos
    // is taken.
    double lati = geo_radians(dat->x[i]);
    double latj = geo_radians(dat->x[j]);
    double loni = geo_radians(dat->y[i]);
    double lonj = geo_radians(dat->y[j]);
    double q1 = std::cos(loni - lonj);
    double q2 = std::cos(lati - latj);
    double q3 = std::cos(lati + latj);
    double c = 0.5 * ((1.0 + q1) * q2 - (1.0 - q1) * q3);
    // Rounding can push the cosine just past +-1, where acos is undefined.
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    // With the +1 and the truncation, two identical points give c = 1, acos 0 and a length of 1,
    // not 0.
    return truncate(6378.388 * std::acos(c) + 1.0);
}

int geom_edgelen(int i, int j, datagroup *dat)
{
    const double p = 0.017453292519943295;
    double a = dat->x[i] * p;
    double b = dat->x[j] * p;
    double l = dat->y[i] * p - dat->y[j] * p;
    double t1 = std::sin(l) * std::cos(b);
    double h = l / 2.0;
    double s = std::sin(h);
    double c = std::cos(h);
    double t2 = s * s * std::sin(a + b) - c * c * std::sin(a - b);
    double num = std::sqrt(t1 * t1 + t2 * t2);
    double den = c * c * std::cos(a - b) - s * s * std::cos(a + b);
    // atan2 with a non-negative num keeps the angle in 0..pi without an acos, so no clamp is
    // needed. Identical points give num 0, den 1 and again a length of 1.
    return truncate(6378388.0 * std::atan2(num, den) + 1.0);
}

int torus_edgelen(int i, int j, datagroup *dat)
{
    double g = dat->gridsize;
    double ax = std::fabs(dat->x[i] - dat->x[j]);
    double ay = std::fabs(dat->y[i] - dat->y[j]);
    // Each axis takes the shorter way round a torus of width gridsize: with g 100, ax 80 becomes
    // 20, while ax 30 stays 30.
    if (g - ax < ax) ax = g - ax;
    if (g - ay < ay) ay = g - ay;
    return nearest(std::sqrt(ax * ax + ay * ay));
}

int euclid3d_edgelen(int i, int j, datagroup *dat)
{
    double dx = dat->x[i] - dat->x[j];
    double dy = dat->y[i] - dat->y[j];
    double dz = dat->z[i] - dat->z[j];
    return nearest(std::sqrt(dx * dx + dy * dy + dz * dz));
}

int crystal_edgelen(int i, int j, datagroup *dat)
{
    double ax = std::fabs(dat->x[i] - dat->x[j]);
    double ay = std::fabs(dat->y[i] - dat->y[j]);
    double az = std::fabs(dat->z[i] - dat->z[j]);
    // Only y wraps, with period 2880000: ay 2000000 becomes 880000, while x and z never wrap.
    if (ay > 1440000.0) ay = 2880000.0 - ay;
    double m = ax;
    if (ay > m) m = ay;
    if (az > m) m = az;
    // The largest axis difference is truncated rather than rounded: 3.9 gives 3.
    return truncate(m);
}

int matrix_edgelen(int i, int j, datagroup *dat)
{
    // Only the entry whose column does not exceed its row is read, so adj serves as a lower
    // triangle with its diagonal, and the length is symmetric in i and j.
    return i > j ? dat->adj[i][j] : dat->adj[j][i];
}

struct UserAxis {
    double small_factor;       // moves up to 0.01
    double slope[7];
    double intercept[7];
};

const UserAxis kUserX = {15500.0,
                         {1062.5, 300.0, 300.0, 250.0, 300.0, 1000.0, 154.6},
                         {144.375, 182.5, 182.5, 190.0, 180.5, 5.0, 258.62}};
const UserAxis kUserY = {15000.0,
                         {1062.5, 450.0, 350.0, 250.0, 300.0, 900.0, 157.7},
                         {139.375, 170.0, 180.0, 195.0, 185.5, 25.0, 247.69}};

double user_time(double diff, const UserAxis& axis)
{
    double u = std::fabs(diff) * 3.937007874015748e-05;
    // u of at most 0.01 uses one factor per axis: u 0.01 on x gives 155.
    if (u <= 0.01) return u * axis.small_factor;
    if (u >= 0.3) return u * axis.slope[6] + axis.intercept[6];
    // For 0.01 < u < 0.3, k = truncate(20u) lies in 0..5 and picks one of six line pieces; index 6
    // serves only from 0.3 up. For example, u 0.12 on x gives k 2 and 0.12 × 300 + 182.5 = 218.5.
    int k = truncate(u * 20.0);
    return u * axis.slope[k] + axis.intercept[k];
}

int user_edgelen(int i, int j, datagroup *dat)
{
    double tx = user_time(dat->userx[i] - dat->userx[j], kUserX);
    double ty = user_time(dat->usery[i] - dat->usery[j], kUserY);
    // The edge takes the slower of the two axis times, truncated.
    return truncate(tx < ty ? ty : tx);
}

// Unsigned, so that the products wrap as 32-bit words instead of overflowing.
int dsjrand_edgelen(int i, int j, datagroup *dat)
{
    unsigned int a = static_cast<unsigned int>(truncate(dat->x[i]));
    unsigned int b = static_cast<unsigned int>(truncate(dat->x[j]));
    unsigned int p = static_cast<unsigned int>(dat->dsjrand_param);
    unsigned int c = (a & b) * p;
    unsigned int d = (a | b) * c;
    unsigned int e = (p * d) ^ p;
    // Each input is symmetric in a and b (a & b, a | b, a + b), so swapping i and j gives the same
    // length. The mask keeps 31 bits, so the value converts as a non-negative number before the
    // factor is applied.
    unsigned int v = ((e * e * d * c) ^ (a + b)) & 2147483647u;
    return truncate(static_cast<double>(v) * dat->dsjrand_factor);
}

int sparse_edgelen(int i, int j, datagroup *dat)
{
    // Each edge is listed once, under its smaller endpoint, so the lookup first orders the pair.
    int lo = i < j ? i : j;
    int hi = i < j ? j : i;
    const int *list = dat->adj[lo];
    // The first match in lo's list wins. A pair not listed gets default_len, and so does i == j
    // unless a node lists itself.
    for (int k = 0; k < dat->degree[lo]; k++)
        if (list[k] == hi) return dat->len[lo][k];
    return dat->default_len;
}

bool known(char v)
{
    // Only 0 and 1 count as known entries; any other value is treated as unknown.
    return v == 0 || v == 1;
}

int rhmap1_edgelen(int i, int j, datagroup *dat)
{
    const char *a = dat->rhvector[i];
    const char *b = dat->rhvector[j];
    // Here a missing vector on either side gives length 0.
    if (a == nullptr || b == nullptr) return 0;
    const int *w = dat->rhvector_weights;
    int sum = 0;
    for (int k = 0; k < dat->rhlength; k++) {
        bool ka = known(a[k]), kb = known(b[k]);
        // Five cases pick a weight: both known and equal gives w[0], both known and different
        // w[1], only one known and it is 0 w[2], only one known and it is 1 w[3], and neither
        // known w[4].
        if (ka && kb)
            sum += (a[k] == b[k]) ? w[0] : w[1];
        else if (ka || kb)
            sum += ((ka ? a[k] : b[k]) == 0) ? w[2] : w[3];
        else
            sum += w[4];
    }
    return sum;
}

int rhmap2_edgelen(int i, int j, datagroup *dat)
{
    const char *a = dat->rhvector[i];
    const char *b = dat->rhvector[j];
    if (a == nullptr || b == nullptr) return 0;
    double r = dat->rhmap_r;
    double s = 0.0;
    for (int k = 0; k < dat->rhlength; k++) {
        bool ka = known(a[k]), kb = known(b[k]);
        // Each position adds the chance that the two differ: 1 or 0 when both are known, r or 1 -
        // r when one is, and 2r(1 - r) when neither is. With r 0.3 and positions (0,0), (0,1),
        // (2,2) the sum is 0 + 1 + 0.42 = 1.42, returned as 142.
        if (ka && kb)
            s += (a[k] != b[k]) ? 1.0 : 0.0;
        else if (ka || kb)
            s += ((ka ? a[k] : b[k]) == 0) ? r : 1.0 - r;
        else
            s += 2.0 * r * (1.0 - r);
    }
    return nearest(s * 100.0);
}

int rh_likelihood_length(double likelihood)
{
    // The length is -10 log10 of the likelihood, truncated: likelihood 1 gives 0 and 0.01 gives
    // 20.
    double v = -10.0 * std::log10(likelihood);
    // A likelihood of 0 makes the log infinite, and a negative one makes it NaN; both yield
    // KS_RH_NO_ESTIMATE.
    if (!std::isfinite(v)) return KS_RH_NO_ESTIMATE;
    return truncate(v);
}

// The two likelihood norms differ only in which positions take part.
int rhmap_likelihood(int i, int j, datagroup *dat, bool both_known_only)
{
    const char *a = dat->rhvector[i];
    const char *b = dat->rhvector[j];
    double r = dat->rhmap_r;
    double q = 1.0 - r;
    // Two missing vectors give 0.
    if (a == nullptr && b == nullptr) return 0;
    // With one vector missing, the likelihood takes sqrt(q) for each 0 and sqrt(r) for each 1 in
    // the other vector; unknown entries add no factor.
    if (a == nullptr || b == nullptr) {
        const char *v = a != nullptr ? a : b;
        int zeros = 0, ones = 0;
        for (int k = 0; k < dat->rhlength; k++) {
            if (v[k] == 0) zeros++;
            if (v[k] == 1) ones++;
        }
        return rh_likelihood_length(std::pow(std::sqrt(q), zeros) * std::pow(std::sqrt(r), ones));
    }
    if (dat->rhlength <= 0) return KS_RH_NO_ESTIMATE;
    int n = 0, n11 = 0, n00 = 0, nd = 0;
    for (int k = 0; k < dat->rhlength; k++) {
        bool ka = known(a[k]), kb = known(b[k]);
        // rhmap3 also counts positions known on one side only, which raise n but none of n11, n00
        // and nd; rhmap4 counts only positions known on both sides.
        bool takes_part = both_known_only ? (ka && kb) : (ka || kb);
        if (!takes_part) continue;
        n++;
        if (ka && kb) {
            if (a[k] == 1 && b[k] == 1) n11++;
            else if (a[k] == 0 && b[k] == 0) n00++;
            else nd++;
        }
    }
    if (n == 0) return KS_RH_NO_ESTIMATE;
    // theta is the smaller root of n q r θ² - bb θ + nd = 0. The discriminant must be strictly
    // positive and the root below 1, or there is no estimate.
    double bb = n - n11 * r - n00 * q;
    double dd = 4.0 * nd * n * q * r;
    if (!(dd < bb * bb)) return KS_RH_NO_ESTIMATE;
    double theta = (bb - std::sqrt(bb * bb - dd)) / (2.0 * n * q * r);
    if (!(theta < 1.0)) return KS_RH_NO_ESTIMATE;
    // For example, with nd 0 and bb > 0 the root is 0, every factor is 1 (pow(0, 0) is 1), and the
    // length is 0.
    double likelihood = std::pow(theta * std::sqrt(q * r), nd) * std::pow(1.0 - theta * r, n00) *
                        std::pow(1.0 - theta * q, n11);
    return rh_likelihood_length(likelihood);
}

int rhmap3_edgelen(int i, int j, datagroup *dat)
{
    return rhmap_likelihood(i, j, dat, false);
}

int rhmap4_edgelen(int i, int j, datagroup *dat)
{
    return rhmap_likelihood(i, j, dat, true);
}

int rhmap5_edgelen(int i, int j, datagroup *dat)
{
    const char *a = dat->rhvector[i];
    const char *b = dat->rhvector[j];
    if (a == nullptr || b == nullptr) return 0;
    int count = 0, differ = 0;
    for (int k = 0; k < dat->rhlength; k++) {
        if (known(a[k]) && known(b[k])) {
            count++;
            if (a[k] != b[k]) differ++;
        }
    }
    // With no position known on both sides the length is 0.
    if (count == 0) return 0;
    // The share of differing positions among those known on both sides, scaled by rhlength × 10
    // with integer division: rhlength 10, count 4, differ 1 gives 100 / 4 = 25.
    return truncate(differ * dat->rhlength * 10.0) / count;
}

struct NormEntry {
    int code;
    KSutil_edgelen_fn fn;
};

// Each NORM code maps to one function. The table is searched in order, so the first entry with a
// matching code wins.
const NormEntry kNorms[] = {
    {MAX_2D_NORM, max_edgelen},      {CEIL_2D_NORM, euclid_ceiling_edgelen},
    {EUC_2D_NORM, euclid_edgelen},   {MAN_2D_NORM, man_edgelen},
    {ATT_NORM, att_edgelen},         {GEO_NORM, geo_edgelen},
    {GEO_METER_NORM, geom_edgelen},  {TORUS_2D_NORM, torus_edgelen},
    {EUC_3D_NORM, euclid3d_edgelen}, {CRYSTAL_NORM, crystal_edgelen},
    {FULL_MATRIX_NORM, matrix_edgelen}, {USER_NORM, user_edgelen},
    {RANDOM_NORM, dsjrand_edgelen},  {SPARSE_NORM, sparse_edgelen},
    {RH_MAP1_NORM, rhmap1_edgelen},  {RH_MAP2_NORM, rhmap2_edgelen},
    {RH_MAP3_NORM, rhmap3_edgelen},  {RH_MAP4_NORM, rhmap4_edgelen},
    {RH_MAP5_NORM, rhmap5_edgelen},
};

}  // namespace

int KSutil_dat_choose_norm(datagroup *dat, int code)
{
    for (const NormEntry& n : kNorms) {
        if (n.code == code) {
            // norm and edgelen are set together, so the code and its function always match.
            dat->norm = code;
            dat->edgelen = n.fn;
            return 0;
        }
    }
    // An unknown code leaves dat untouched and returns 1.
    fprintf(stderr, "ERROR:  Unknown NORM %d.\n", code);
    return 1;
}

double KSutil_geo_degrees(double v)
{
    const int d = truncate(v);
    // The whole part is kept and the fraction is scaled: 12.30 gives 12 + 0.30 × 1.667 = 12.5. d
    // truncates toward zero, so -12.30 gives -12.5.
    return d + (v - d) * 1.6666666666666665;
}

double KSutil_x_scale(int norm)
{
    // A per-norm coordinate scale. GEO_METER_NORM's factor is 1000 times GEO_NORM's, and every
    // norm not listed uses 1.
    switch (norm) {
    case GEO_NORM:
        return 111.26743511111113;
    case GEO_METER_NORM:
        return 111267.43511111112;
    case ATT_NORM:
        return 0.31622;
    default:
        return 1.0;
    }
}

double KSutil_x_key(int norm, double x)
{
    // For GEO_NORM the key is the converted value that geo_edgelen also works from; other norms
    // use x itself.
    return norm == GEO_NORM ? KSutil_geo_degrees(x) : x;
}

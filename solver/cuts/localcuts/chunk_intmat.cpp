// Fraction-free elimination over the tight points; every product and sum is checked so that an
// overflow is reported rather than turned into a wrong inequality.

#include "solver/cuts/localcuts/chunk_intmat.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "solver/base/util/allocator.h"
#include "solver/base/util/arith.h"

namespace {

// INTMAT_GROW is the number of rows added at each growth. The three codes match the returns that
// the header lists for KSchunk_intmat_ortho.
constexpr int INTMAT_GROW = 10;
constexpr int OVERFLOW_MUL = -2;
constexpr int OVERFLOW_ADD = -3;
constexpr int DEPENDENT = -5;

void KSutil_free_if(int **p)
{
    if (*p != nullptr) KSutil_free_bytes(*p);
    *p = nullptr;
}

// Grows matrix and work to cap rows of ncols + 1 ints, and roworder to cap entries. rowcap changes
// only when all three succeed. colorder, cand and best depend only on the width, so they keep
// their size.
int intmat_realloc(KSchunk_intmat *m)
{
    const int cap = m->rowcap + INTMAT_GROW, w = m->ncols + 1;
    if (KSutil_reallocrus_count(&m->matrix, cap * w, sizeof(int)) ||
        KSutil_reallocrus_count(&m->work, cap * w, sizeof(int)) ||
        KSutil_reallocrus_count(&m->roworder, cap, sizeof(int))) {
        fprintf(stderr, "Out of memory in intmat_realloc\n");
        return -1;
    }
    m->rowcap = cap;
    return 0;
}

// Divides the listed positions of v by the gcd of their nonzero entries when above 1.
void divide_by_gcd(int *v, const int *pos, int count)
{
    int g = 0;
    for (int i = 0; i < count; i++)
        if (v[pos[i]] != 0) g = KSutil_gcd(g, v[pos[i]]);
    if (g > 1)
        for (int i = 0; i < count; i++) v[pos[i]] /= g;
}

// Finds the first position where either vector is nonzero, and needs both to be nonzero there with
// ref[i] an exact integer multiple mult of cand[i]. Every later entry must then match the same
// mult. A product that could pass INT_MAX counts as no match, and an all-zero pair returns false.
// Example: ref = (2, 4) and cand = (1, 2) give mult 2 and true; the reverse gives mult 0 and
// false.
bool is_multiple(const int *ref, int n, const int *cand)
{
    int i = 0;
    while (i < n && ref[i] == 0 && cand[i] == 0) i++;
    if (i == n || cand[i] == 0 || ref[i] == 0) return false;
    const int mult = ref[i] / cand[i];
    if (mult == 0 || ref[i] != mult * cand[i]) return false;
    for (int j = i + 1; j < n; j++) {
        if (std::abs(cand[j]) > INT_MAX / std::abs(mult)) return false;
        if (ref[j] != mult * cand[j]) return false;
    }
    return true;
}

// value * a with the check; false on overflow.
bool scale_checked(int *value, int a)
{
    if (std::abs(*value) > INT_MAX / std::abs(a)) return false;
    *value *= a;
    return true;
}

} // namespace

// Back substitution with column position c free: the candidate, -1 at the free column.
static int intmat_solve_free(KSchunk_intmat *m, int r, int c)
{
    const int W = m->ncols + 1;
    int *cand = m->cand;
    const int fc = m->colorder[c];
    for (int j = 0; j < W; j++) cand[j] = 0;
    cand[fc] = -1;
    for (int k = r - 1; k >= 0; k--) {
        int *row = m->work + m->roworder[k] * W;
        const int f = row[fc];
        // A row whose free entry is already 0 leaves its pivot variable at 0.
        if (f == 0) continue;
        const int pc = m->colorder[k];
        const int p = row[pc];
        const int g = KSutil_gcd(std::abs(p), std::abs(f));
        int b = f / g, a = p / g;
        // The pivot's sign goes onto b so that a is positive: a = 1 then needs no rescaling.
        if (a < 0) {
            a = -a;
            b = -b;
        }
        if (a != 1) {
            if (!scale_checked(&cand[fc], a)) return OVERFLOW_MUL;
            for (int j = k + 1; j < r; j++)
                if (!scale_checked(&cand[m->colorder[j]], a)) return OVERFLOW_MUL;
            for (int q = 0; q < k; q++)
                if (!scale_checked(&m->work[m->roworder[q] * W + fc], a)) return OVERFLOW_MUL;
        }
        cand[pc] = b;
        // The products b * above[pc] are bounded here. The difference itself is formed in 64 bits
        // and checked on the next lines.
        if (b != 1 && b != -1)
            for (int q = 0; q < k; q++)
                if (std::abs(m->work[m->roworder[q] * W + pc]) > INT_MAX / std::abs(b)) return OVERFLOW_MUL;
        for (int q = 0; q < k; q++) {
            int *above = m->work + m->roworder[q] * W;
            const long long v = static_cast<long long>(above[fc]) - static_cast<long long>(b) * above[pc];
            // The range is symmetric, so INT_MIN is never stored and a later std::abs of any entry
            // stays defined.
            if (v > INT_MAX || v < -INT_MAX) return OVERFLOW_ADD;
            above[fc] = static_cast<int>(v);
        }
    }
    return 0;
}

// Zeroes every pointer and count, so KSchunk_intmat_free is harmless on a record that was never
// built.
void KSchunk_intmat_init(KSchunk_intmat *m)
{
    *m = KSchunk_intmat{};
}

void KSchunk_intmat_free(KSchunk_intmat *m)
{
    KSutil_free_if(&m->matrix);
    KSutil_free_if(&m->work);
    KSutil_free_if(&m->colcount);
    KSutil_free_if(&m->roworder);
    KSutil_free_if(&m->colorder);
    KSutil_free_if(&m->cand);
    KSutil_free_if(&m->best);
    m->nrows = 0;
    m->ncols = 0;
    m->rowcap = 0;
}

// Starts from a zeroed record, then gives each row n + 1 ints: the n point values plus the -1
// column. If any allocation fails, every array is released through KSchunk_intmat_free before -1
// is returned.
int KSchunk_intmat_build(KSchunk_intmat *m, int n)
{
    KSchunk_intmat_init(m);
    const int W = n + 1;
    m->ncols = n;
    m->rowcap = n + 1;
    m->matrix = KSutil_alloc_array_nonzero<int>(m->rowcap * W);
    m->work = KSutil_alloc_array_nonzero<int>(m->rowcap * W);
    m->colcount = KSutil_alloc_array_nonzero<int>(W);
    m->roworder = KSutil_alloc_array_nonzero<int>(m->rowcap);
    m->colorder = KSutil_alloc_array_nonzero<int>(W);
    m->cand = KSutil_alloc_array_nonzero<int>(W);
    m->best = KSutil_alloc_array_nonzero<int>(W);
    if (m->matrix == nullptr || m->work == nullptr || m->colcount == nullptr || m->roworder == nullptr ||
        m->colorder == nullptr || m->cand == nullptr || m->best == nullptr) {
        fprintf(stderr, "Out of memory in KSchunk_intmat_build\n");
        KSchunk_intmat_free(m);
        return -1;
    }
    return 0;
}

// The trailing -1 makes coef . point - rhs the dot product of a row with (coef, rhs), so
// orthogonality means the point lies on the hyperplane.
int KSchunk_intmat_addrow(KSchunk_intmat *m, const int *row)
{
    if (m->nrows == m->rowcap && intmat_realloc(m)) return -1;
    int *dst = m->matrix + m->nrows * (m->ncols + 1);
    for (int j = 0; j < m->ncols; j++) dst[j] = row[j];
    dst[m->ncols] = -1;
    m->nrows++;
    return 0;
}

// Rows behave as a stack: callers drop exactly what they appended, and the count is clamped at 0.
void KSchunk_intmat_droprows(KSchunk_intmat *m, int k)
{
    m->nrows -= k;
    if (m->nrows < 0) m->nrows = 0;
}

// Elimination runs on work, a copy of matrix, with roworder and colorder permuting rows and
// columns so that pivot i sits at position (i, i). It takes single-nonzero columns first, then
// pivots of smallest magnitude, with fraction-free row updates. Each non-pivot column from n down
// to the rank is then back-substituted into a candidate. The kept candidate is reduced by its gcd,
// has the smallest largest coefficient, and matches no multiple of ref. It is finally checked
// against the untouched matrix.
int KSchunk_intmat_ortho(KSchunk_intmat *m, int *coef, int *rhs, const int *ref)
{
    const int n = m->ncols, W = n + 1, nr = m->nrows;
    for (int j = 0; j < n; j++) coef[j] = 0;
    *rhs = 0;
    for (int i = 0; i < nr; i++) m->roworder[i] = i;
    for (int j = 0; j < W; j++) {
        m->colorder[j] = j;
        m->colcount[j] = 0;
    }
    // The original rows are left intact, so the closing check and later calls after more addrow or
    // droprows still see the real points.
    for (int i = 0; i < nr * W; i++) m->work[i] = m->matrix[i];
    for (int i = 0; i < nr; i++)
        for (int j = 0; j < W; j++)
            if (m->work[i * W + j] != 0) m->colcount[j]++;
    auto at = [&](int rowpos, int colpos) -> int & {
        return m->work[m->roworder[rowpos] * W + m->colorder[colpos]];
    };
    auto swap = [](int *v, int a, int b) {
        const int t = v[a];
        v[a] = v[b];
        v[b] = t;
    };

    // Cheap pivots: a column with one nonzero needs no elimination.
    int i = 0;
    // A column with one nonzero among the remaining rows can be a pivot without any update below
    // it. Its row's other nonzeros no longer count toward their columns' counts. The loop stops at
    // the first position where no such column, or no unpivoted row holding it, is found.
    for (; i < nr; i++) {
        int j = i;
        while (j < W && m->colcount[m->colorder[j]] != 1) j++;
        if (j == W) break;
        int k = i;
        while (k < nr && m->work[m->roworder[k] * W + m->colorder[j]] == 0) k++;
        if (k == nr) break;
        swap(m->roworder, i, k);
        swap(m->colorder, i, j);
        for (int c = i + 1; c < W; c++)
            if (at(i, c) != 0) m->colcount[m->colorder[c]]--;
    }

    // General pivots of smallest absolute value.
    for (; i < nr; i++) {
        int bk = -1, bc = -1, bv = 0;
        for (int k = i; k < nr && bv != 1; k++)
            for (int c = i; c < W; c++) {
                const int v = std::abs(at(k, c));
                if (v != 0 && (bk == -1 || v < bv)) {
                    bk = k;
                    bc = c;
                    bv = v;
                    if (v == 1) break;
                }
            }
        if (bk == -1) {
            fprintf(stderr, "Rows dependent\n");
            return DEPENDENT;
        }
        swap(m->roworder, i, bk);
        swap(m->colorder, i, bc);
        const int e = at(i, i);
        for (int k = i + 1; k < nr; k++) {
            const int g = at(k, i);
            if (g == 0) continue;
            // Dividing e and g by their gcd keeps row k's multiplier small. When either has
            // absolute value 1 the gcd is 1, so the division is skipped.
            int o = e, gp = g;
            if (std::abs(g) != 1 && std::abs(e) != 1) {
                const int d = KSutil_gcd(std::abs(e), std::abs(g));
                o = e / d;
                gp = g / d;
            }
            at(k, i) = 0;
            for (int c = i + 1; c < W; c++) {
                const int r = at(k, c), p = at(i, c);
                // Each factor is bounded before the 64-bit products are formed, so a product that
                // would not fit an int is reported as a multiplication overflow, not an addition
                // one.
                if (std::abs(r) > INT_MAX / std::abs(o) || std::abs(p) > INT_MAX / std::abs(gp)) {
                    fprintf(stderr, "Multiply overflow in KSchunk_intmat_ortho\n");
                    return OVERFLOW_MUL;
                }
                const long long v = static_cast<long long>(o) * r - static_cast<long long>(gp) * p;
                if (v > INT_MAX || v < -INT_MAX) {
                    fprintf(stderr, "Addition overflow in KSchunk_intmat_ortho\n");
                    return OVERFLOW_ADD;
                }
                at(k, c) = static_cast<int>(v);
            }
            int *row = m->work + m->roworder[k] * W;
            // Dividing the updated row by the gcd of its remaining entries keeps the later pivots
            // small.
            divide_by_gcd(row, m->colorder + i + 1, W - i - 1);
        }
    }

    // Every row was pivoted, so the rank is the row count. With nr >= n, 1 is returned before any
    // back substitution.
    const int rank = nr;
    if (rank >= n) return 1;

    int overflow = 0, bestw = -1;
    bool have = false;
    // Each column position from n down to the rank is tried as the free one, with a -1 there.
    for (int c = n; c >= rank; c--) {
        const int rc = intmat_solve_free(m, rank, c);
        // The free column's entries of the work copy are rewritten by each solve, and each
        // solve uses its own column, so no candidate sees another's changes.
        if (rc != 0) {
            printf("col %d intmat_solve overflow, continuing\n", c);
            overflow = rc;
            continue;
        }
        int g = 0;
        for (int j = 0; j < W; j++)
            if (m->cand[j] != 0) g = KSutil_gcd(g, m->cand[j]);
        if (g > 1)
            for (int j = 0; j < W; j++) m->cand[j] /= g;
        int w = 0;
        for (int j = 0; j < n; j++)
            if (std::abs(m->cand[j]) > w) w = std::abs(m->cand[j]);
        // A candidate replaces the best only when its largest coefficient is no larger. On a tie,
        // the later one, from a lower column position, wins if it also passes the multiple test.
        if (have && bestw < w) continue;
        if (is_multiple(ref, n, m->cand)) continue;
        for (int j = 0; j < W; j++) m->best[j] = m->cand[j];
        bestw = w;
        have = true;
    }

    if (!have) {
        if (overflow == OVERFLOW_MUL) fprintf(stderr, "Multiply overflow in KSchunk_intmat_ortho\n");
        if (overflow == OVERFLOW_ADD) fprintf(stderr, "Addition overflow in KSchunk_intmat_ortho\n");
        // With no usable candidate, the code of the last failing column is returned, or 1 when
        // every column solved but gave only rejected vectors.
        return overflow != 0 ? overflow : 1;
    }
    for (int j = 0; j < n; j++) coef[j] = m->best[j];
    *rhs = m->best[n];
    // The exact 64-bit check runs against the original rows, including the -1 column. coef and rhs
    // are already written when this fails.
    for (int k = 0; k < nr; k++) {
        long long s = 0;
        for (int j = 0; j < W; j++) s += static_cast<long long>(m->matrix[k * W + j]) * m->best[j];
        if (s != 0) {
            fprintf(stderr, "WHOA, non-orthogonal orthogonal vector\n");
            return DEPENDENT;
        }
    }
    return 0;
}

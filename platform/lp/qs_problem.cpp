// Problems, parameters, rows, columns and bounds.

#include "platform/lp/qs_prob.h"

#include <CoinFinite.hpp>

#include <cmath>
#include <cstdio>
#include <new>

namespace qs {

int fail(const char* where, const char* what) {
    std::fprintf(stderr, "%s: %s\n", where, what);
    return 1;
}

const ClpSimplex& blank_model() {
    // One per thread: solves run in worker threads, and the solver library does not promise
    // that copying from one model in several threads at once is safe.
    thread_local const ClpSimplex blank;
    // The model lives as long as its thread, but each qsdata copy-constructs its own lp from it,
    // so a problem does not depend on this object after construction.
    return blank;
}

// Resets all three records of the last solve together; the status goes back to QS_LP_UNSOLVED, the
// value a new record starts with.
void invalidate(QSprob p) {
    p->solved = false;
    p->status = QS_LP_UNSOLVED;
    p->infeas.clear();
}

// Both signs count, so 1e30 and -1e30 are both absent bounds. NaN compares false here, which is
// why callers reject NaN separately.
bool is_infinite(double v) { return std::fabs(v) >= QS_MAXDOUBLE; }

// Turns the interface's infinity into the solver's: 2e30 becomes COIN_DBL_MAX, -1e30 becomes
// -COIN_DBL_MAX, and 5 stays 5. NaN falls through unchanged, so every caller in this file rejects
// it first.
double to_clp_bound(double v) {
    if (v >= QS_MAXDOUBLE) return COIN_DBL_MAX;
    if (v <= -QS_MAXDOUBLE) return -COIN_DBL_MAX;
    return v;
}

// An 'L' row stores its rhs as the upper bound with the lower bound at -inf. 'G' and 'E' rows
// store it as the lower bound; an 'E' row has it on both sides. Reading the other bound would
// therefore return an infinity.
double row_rhs(const qsdata& p, int i) {
    return p.sense[i] == 'L' ? p.lp.getRowUpper()[i] : p.lp.getRowLower()[i];
}

// For an 'E' row both bounds equal the rhs, so the lower bound serves as the tight one.
ClpSimplex::Status tight_row_status(const qsdata& p, int i) {
    return p.sense[i] == 'L' ? ClpSimplex::atUpperBound : ClpSimplex::atLowerBound;
}

}  // namespace qs

namespace {

using qs::fail;

bool valid_sense(int s) { return s == 'E' || s == 'G' || s == 'L'; }

// For rhs 4: 'L' gives [-inf, 4], 'G' gives [4, +inf] and 'E' gives [4, 4].
void row_bounds(char sense, double rhs, double* lo, double* up) {
    *lo = sense == 'L' ? -COIN_DBL_MAX : rhs;
    *up = sense == 'G' ? COIN_DBL_MAX : rhs;
}

// Checks a batch of vectors in (count, start, index, value) form against `limit` indices
// and packs it into contiguous CLP arrays. Duplicate indices within a vector are refused:
// the solver's matrix would keep both.
bool pack_vectors(const char* where, int num, const int* cnt, const int* beg, const int* ind,
                  const double* val, int limit, std::vector<CoinBigIndex>& starts,
                  std::vector<int>& indices, std::vector<double>& values) {
    // starts begins with a single 0, so after k vectors it has k + 1 entries, and vector k
    // occupies [starts[k], starts[k+1]) of indices and values.
    starts.assign(1, 0);
    indices.clear();
    values.clear();
    if (num > 0 && (!cnt || !beg)) return !fail(where, "missing count or start array");
    // seen[i] holds the last vector that used index i. Vectors run in order, so a match with k can
    // only mean a repeat inside the current vector. For example, vector 0 {2,5} and vector 1 {2}
    // set seen[2] to 0 and then 1, with no refusal.
    std::vector<int> seen(limit, -1);
    for (int k = 0; k < num; ++k) {
        if (cnt[k] < 0 || beg[k] < 0) return !fail(where, "negative count or start");
        if (cnt[k] > 0 && (!ind || !val)) return !fail(where, "missing index or value array");
        // Each vector is read from its own start, so beg values need not be ascending or disjoint;
        // the entries are copied out in vector order.
        for (int t = beg[k]; t < beg[k] + cnt[k]; ++t) {
            if (ind[t] < 0 || ind[t] >= limit) return !fail(where, "index out of range");
            if (!std::isfinite(val[t])) return !fail(where, "coefficient not finite");
            if (seen[ind[t]] == k) return !fail(where, "index repeated within one vector");
            seen[ind[t]] = k;
            indices.push_back(ind[t]);
            values.push_back(val[t]);
        }
        starts.push_back(static_cast<CoinBigIndex>(indices.size()));
    }
    return true;
}

// Both a NULL array and an array of NULLs are accepted. Any non-NULL entry fails the call.
bool names_absent(const char* where, const char** names, int num) {
    if (!names) return true;
    for (int k = 0; k < num; ++k)
        if (names[k]) return !fail(where, "names are not kept; pass NULL");
    return true;
}

// A nonbasic column goes to its lower bound when it has one, else its upper, else free.
ClpSimplex::Status resting_status(double lo, double up) {
    if (lo > -COIN_DBL_MAX) return ClpSimplex::atLowerBound;
    if (up < COIN_DBL_MAX) return ClpSimplex::atUpperBound;
    return ClpSimplex::isFree;
}

// Log level and scaling are taken from the record here. createStatus sets up the all-slack basis,
// with every row's slack basic, so the callers only have to set column statuses afterwards.
void configure_new(QSprob p) {
    p->lp.setLogLevel(0);
    p->lp.scaling(p->scaling ? 1 : 0);
    p->lp.createStatus();
}

}  // namespace

extern "C" {

// Creates a problem with no rows or columns, copied from the blank model; a NULL name is stored as
// empty. Failures return nullptr, not an error code.
QSprob QScreate_prob(const char* name, int objsense) {
    if (objsense != QS_MIN) {
        fail("QScreate_prob", "only minimisation is supported");
        return nullptr;
    }
    // With nothrow, a failed allocation yields nullptr, which is reported and returned.
    QSprob p = new (std::nothrow) qsdata;
    if (!p) {
        fail("QScreate_prob", "out of memory");
        return nullptr;
    }
    p->name = name ? name : "";
    configure_new(p);
    return p;
}

// All input is checked before the record is allocated, so a refusal leaves nothing to free.
// Columns are packed with nrows as their index limit, and absent lower or upper arrays default
// each column to [0, +inf).
QSprob QSload_prob(const char* probname, int ncols, int nrows, const int* cmatcnt,
                   const int* cmatbeg, const int* cmatind, const double* cmatval, int objsense,
                   const double* obj, const double* rhs, const char* sense, const double* lower,
                   const double* upper, const char** colnames, const char** rownames) {
    const char* where = "QSload_prob";
    if (objsense != QS_MIN) {
        fail(where, "only minimisation is supported");
        return nullptr;
    }
    if (ncols < 0 || nrows < 0) {
        fail(where, "negative count");
        return nullptr;
    }
    if (!names_absent(where, colnames, ncols) || !names_absent(where, rownames, nrows))
        return nullptr;
    // obj is required whenever there are columns, while lower and upper may be NULL.
    if ((nrows > 0 && (!rhs || !sense)) || (ncols > 0 && !obj)) {
        fail(where, "missing array");
        return nullptr;
    }
    std::vector<CoinBigIndex> starts;
    std::vector<int> indices;
    std::vector<double> values;
    if (!pack_vectors(where, ncols, cmatcnt, cmatbeg, cmatind, cmatval, nrows, starts, indices,
                      values))
        return nullptr;
    std::vector<double> rlo(nrows), rup(nrows), clo(ncols), cup(ncols), cost(ncols);
    for (int i = 0; i < nrows; ++i) {
        // An rhs with magnitude 1e30 or more is refused rather than treated as an absent bound,
        // because each row needs a finite right-hand side.
        if (!valid_sense(sense[i]) || !std::isfinite(rhs[i]) || qs::is_infinite(rhs[i])) {
            fail(where, "bad row sense or right-hand side");
            return nullptr;
        }
        row_bounds(sense[i], rhs[i], &rlo[i], &rup[i]);
    }
    for (int j = 0; j < ncols; ++j) {
        double lo = lower ? lower[j] : 0.0;
        double up = upper ? upper[j] : QS_MAXDOUBLE;
        // Bounds may be infinite, in which case they become the solver's infinity, but they may
        // not be NaN; the objective must be finite.
        if (!std::isfinite(obj[j]) || std::isnan(lo) || std::isnan(up)) {
            fail(where, "objective or bound not a number");
            return nullptr;
        }
        cost[j] = obj[j];
        clo[j] = qs::to_clp_bound(lo);
        cup[j] = qs::to_clp_bound(up);
    }
    QSprob p = new (std::nothrow) qsdata;
    if (!p) {
        fail(where, "out of memory");
        return nullptr;
    }
    p->name = probname ? probname : "";
    p->lp.loadProblem(ncols, nrows, starts.data(), indices.data(), values.data(), clo.data(),
                      cup.data(), cost.data(), rlo.data(), rup.data());
    // sense is kept index for index with the solver's rows, because row_rhs and tight_row_status
    // choose a bound from it.
    p->sense.assign(sense, sense + nrows);
    configure_new(p);
    // For example, bounds (-inf, 3] give atUpperBound, and (-inf, +inf) gives isFree.
    for (int j = 0; j < ncols; ++j) p->lp.setColumnStatus(j, resting_status(clo[j], cup[j]));
    return p;
}

// Deleting NULL does nothing, so freeing the nullptr from a failed creation has no effect.
void QSfree_prob(QSprob p) { delete p; }

// Each value is checked before it is stored, so a refusal keeps the old setting. Only the record
// changes: the solver model is not touched and the last solution stays valid.
int QSset_param(QSprob p, int whichparam, int newvalue) {
    const char* where = "QSset_param";
    if (!p) return fail(where, "no problem");
    switch (whichparam) {
    case QS_PARAM_PRIMAL_PRICING:
        if (newvalue != QS_PRICE_PDEVEX) return fail(where, "unknown primal pricing rule");
        p->primal_pricing = newvalue;
        return 0;
    case QS_PARAM_DUAL_PRICING:
        if (newvalue != QS_PRICE_DDANTZIG && newvalue != QS_PRICE_DSTEEP)
            return fail(where, "unknown dual pricing rule");
        p->dual_pricing = newvalue;
        return 0;
    case QS_PARAM_SIMPLEX_DISPLAY:
        if (newvalue != 0 && newvalue != 1) return fail(where, "display must be 0 or 1");
        p->display = newvalue;
        return 0;
    case QS_PARAM_SIMPLEX_MAX_ITERATIONS:
        // Zero is accepted as a limit.
        if (newvalue < 0) return fail(where, "negative iteration limit");
        p->max_iterations = newvalue;
        return 0;
    case QS_PARAM_SIMPLEX_SCALING:
        if (newvalue != 0 && newvalue != 1) return fail(where, "scaling must be 0 or 1");
        p->scaling = newvalue;
        return 0;
    default:
        return fail(where, "unknown parameter");
    }
}

// On failure, *value is left unchanged.
int QSget_param(QSprob p, int whichparam, int* value) {
    const char* where = "QSget_param";
    if (!p || !value) return fail(where, "no problem or no value");
    switch (whichparam) {
    case QS_PARAM_PRIMAL_PRICING: *value = p->primal_pricing; return 0;
    case QS_PARAM_DUAL_PRICING: *value = p->dual_pricing; return 0;
    case QS_PARAM_SIMPLEX_DISPLAY: *value = p->display; return 0;
    case QS_PARAM_SIMPLEX_MAX_ITERATIONS: *value = p->max_iterations; return 0;
    case QS_PARAM_SIMPLEX_SCALING: *value = p->scaling; return 0;
    default: return fail(where, "unknown parameter");
    }
}

// Adds one row with no coefficients through QSadd_rows. The count and start are both 0, so the
// NULL index and value arrays are never read; a non-NULL name is refused there.
int QSnew_row(QSprob p, double rhs, int sense, const char* name) {
    char s = static_cast<char>(sense);
    int zero = 0;
    const char* names[1] = {name};
    return QSadd_rows(p, 1, &zero, &zero, nullptr, nullptr, &rhs, &s, names);
}

// Coefficients are packed against the current column count, so a row can only name existing
// columns. The new slacks are made basic, which keeps one basic variable per row without
// refactoring: 3 rows with a valid basis plus 2 new rows gives 5 basics for 5 rows.
int QSadd_rows(QSprob p, int num, const int* rmatcnt, const int* rmatbeg, const int* rmatind,
               const double* rmatval, const double* rhs, const char* sense, const char** names) {
    const char* where = "QSadd_rows";
    if (!p) return fail(where, "no problem");
    if (num < 0) return fail(where, "negative count");
    // Returning before the array checks lets NULL arrays through when nothing is added.
    if (num == 0) return 0;
    if (!rhs || !sense) return fail(where, "missing array");
    if (!names_absent(where, names, num)) return 1;
    std::vector<CoinBigIndex> starts;
    std::vector<int> indices;
    std::vector<double> values;
    if (!pack_vectors(where, num, rmatcnt, rmatbeg, rmatind, rmatval, p->lp.getNumCols(),
                      starts, indices, values))
        return 1;
    std::vector<double> lo(num), up(num);
    for (int k = 0; k < num; ++k) {
        if (!valid_sense(sense[k]) || !std::isfinite(rhs[k]) || qs::is_infinite(rhs[k]))
            return fail(where, "bad row sense or right-hand side");
        row_bounds(sense[k], rhs[k], &lo[k], &up[k]);
    }
    // The old count is the index of the first new row, which is needed to set the new rows'
    // statuses after addRows.
    int first = p->lp.getNumRows();
    p->lp.addRows(num, lo.data(), up.data(), starts.data(), indices.data(), values.data());
    p->sense.insert(p->sense.end(), sense, sense + num);
    for (int k = 0; k < num; ++k) p->lp.setRowStatus(first + k, ClpSimplex::basic);
    qs::invalidate(p);
    return 0;
}

// Unlike QSload_prob, this requires the lower and upper arrays. New columns are made nonbasic, so
// the number of basic variables still equals the number of rows.
int QSadd_cols(QSprob p, int num, const int* cmatcnt, const int* cmatbeg, const int* cmatind,
               const double* cmatval, const double* obj, const double* lower,
               const double* upper, const char** names) {
    const char* where = "QSadd_cols";
    if (!p) return fail(where, "no problem");
    if (num < 0) return fail(where, "negative count");
    if (num == 0) return 0;
    if (!obj || !lower || !upper) return fail(where, "missing array");
    if (!names_absent(where, names, num)) return 1;
    std::vector<CoinBigIndex> starts;
    std::vector<int> indices;
    std::vector<double> values;
    if (!pack_vectors(where, num, cmatcnt, cmatbeg, cmatind, cmatval, p->lp.getNumRows(),
                      starts, indices, values))
        return 1;
    std::vector<double> lo(num), up(num);
    for (int k = 0; k < num; ++k) {
        if (!std::isfinite(obj[k]) || std::isnan(lower[k]) || std::isnan(upper[k]))
            return fail(where, "objective or bound not a number");
        lo[k] = qs::to_clp_bound(lower[k]);
        up[k] = qs::to_clp_bound(upper[k]);
    }
    int first = p->lp.getNumCols();
    p->lp.addColumns(num, lo.data(), up.data(), obj, starts.data(), indices.data(),
                     values.data());
    for (int k = 0; k < num; ++k) p->lp.setColumnStatus(first + k, resting_status(lo[k], up[k]));
    qs::invalidate(p);
    return 0;
}

// Builds the sorted list of distinct indices below `limit`, refusing any out of range.
static bool flag_list(const char* where, int num, const int* list, int limit,
                      std::vector<int>& out) {
    out.clear();
    if (num < 0) return !fail(where, "negative count");
    if (num > 0 && !list) return !fail(where, "missing list");
    // Flagging collapses duplicates and sorts in one pass: {4, 1, 4} gives {1, 4}. The ascending
    // order is what QSdelete_rows relies on to compact its senses.
    std::vector<char> flag(limit, 0);
    for (int k = 0; k < num; ++k) {
        if (list[k] < 0 || list[k] >= limit) return !fail(where, "index out of range");
        flag[list[k]] = 1;
    }
    for (int i = 0; i < limit; ++i)
        if (flag[i]) out.push_back(i);
    return true;
}

int QSdelete_rows(QSprob p, int num, const int* dellist) {
    const char* where = "QSdelete_rows";
    if (!p) return fail(where, "no problem");
    std::vector<int> rows;
    if (!flag_list(where, num, dellist, p->lp.getNumRows(), rows)) return 1;
    if (rows.empty()) return 0;
    // A deleted row must take a basic variable with it, or the basis would be one too big.
    if (qs::slacks_into_basis(p, rows)) return 1;
    // This runs only after every listed slack is basic, so each deleted row removes exactly one
    // basic variable.
    p->lp.deleteRows(static_cast<int>(rows.size()), rows.data());
    // Compacts sense in place to match the solver's rows. Because rows is ascending, a single
    // cursor next walks it. For example, senses G L E G with rows {1, 2} leave G G.
    size_t keep = 0, next = 0;
    for (size_t i = 0; i < p->sense.size(); ++i) {
        if (next < rows.size() && rows[next] == static_cast<int>(i)) {
            ++next;
            continue;
        }
        p->sense[keep++] = p->sense[i];
    }
    p->sense.resize(keep);
    qs::invalidate(p);
    return 0;
}

int QSdelete_cols(QSprob p, int num, const int* dellist) {
    const char* where = "QSdelete_cols";
    if (!p) return fail(where, "no problem");
    std::vector<int> cols;
    if (!flag_list(where, num, dellist, p->lp.getNumCols(), cols)) return 1;
    if (cols.empty()) return 0;
    // A deleted basic column leaves a gap that the next factorization fills with a slack.
    p->lp.deleteColumns(static_cast<int>(cols.size()), cols.data());
    qs::invalidate(p);
    return 0;
}

// Keeps the row's right-hand side and rebuilds its bounds for the new sense. The rhs is read
// before the sense is overwritten, because row_rhs picks the bound from the old sense. For
// example, an 'L' row with bounds [-inf, 5] gives rhs 5, and changing it to 'G' gives [5, +inf].
int QSchange_sense(QSprob p, int rowindex, int sense) {
    const char* where = "QSchange_sense";
    if (!p) return fail(where, "no problem");
    if (rowindex < 0 || rowindex >= p->lp.getNumRows()) return fail(where, "row out of range");
    if (!valid_sense(sense)) return fail(where, "bad sense");
    double rhs = qs::row_rhs(*p, rowindex);
    double lo, up;
    row_bounds(static_cast<char>(sense), rhs, &lo, &up);
    p->sense[rowindex] = static_cast<char>(sense);
    p->lp.setRowBounds(rowindex, lo, up);
    // A nonbasic slack moves to the bound that is now tight, while a basic slack stays basic, so
    // the number of basic variables does not change.
    if (p->lp.getRowStatus(rowindex) != ClpSimplex::basic)
        p->lp.setRowStatus(rowindex, qs::tight_row_status(*p, rowindex));
    qs::invalidate(p);
    return 0;
}

// The whole list is validated before any bound changes, so one bad entry leaves every bound as it
// was. Entries are applied in order, so a later entry for the same column and side wins. Statuses
// are left alone here; tidy_status, which runs when a basis is read or loaded, moves any status
// that points at an infinite bound.
int QSchange_bounds(QSprob p, int num, const int* collist, const char* lu, const double* bounds) {
    const char* where = "QSchange_bounds";
    if (!p) return fail(where, "no problem");
    if (num < 0) return fail(where, "negative count");
    if (num > 0 && (!collist || !lu || !bounds)) return fail(where, "missing array");
    int ncols = p->lp.getNumCols();
    for (int k = 0; k < num; ++k) {
        if (collist[k] < 0 || collist[k] >= ncols) return fail(where, "column out of range");
        if (lu[k] != 'L' && lu[k] != 'U') return fail(where, "bound must be 'L' or 'U'");
        if (std::isnan(bounds[k])) return fail(where, "bound not a number");
    }
    for (int k = 0; k < num; ++k) {
        if (lu[k] == 'L')
            p->lp.setColumnLower(collist[k], qs::to_clp_bound(bounds[k]));
        else
            p->lp.setColumnUpper(collist[k], qs::to_clp_bound(bounds[k]));
    }
    qs::invalidate(p);
    return 0;
}

// A NULL problem counts as empty rather than failing.
int QSget_rowcount(QSprob p) { return p ? p->lp.getNumRows() : 0; }

int QSget_colcount(QSprob p) { return p ? p->lp.getNumCols() : 0; }

// Sums the stored length of each major vector, which counts every stored entry whether the matrix
// is held by column or by row.
int QSget_nzcount(QSprob p) {
    if (!p || !p->lp.matrix()) return 0;
    const CoinPackedMatrix* m = p->lp.matrix();
    const int* len = m->getVectorLengths();
    int nz = 0;
    for (int j = 0; j < m->getMajorDim(); ++j) nz += len[j];
    return nz;
}

}  // extern "C"

// The problem as LP text and the basis in the MPS basis format, under exactly the names given.

#include "platform/lp/qs_prob.h"

#include <CoinFinite.hpp>

#include <cstdio>
#include <cstring>

namespace {

using qs::fail;

// Coefficients and bounds in full precision, so that a written problem reads back exactly.
void put_number(FILE* f, double v) { std::fprintf(f, "%.17g", v); }

void put_term(FILE* f, double coef, int col, int* on_line) {
    if (*on_line == 8) {
        std::fputs("\n   ", f);
        *on_line = 0;
    }
    std::fputs(coef < 0 ? " - " : " + ", f);
    put_number(f, coef < 0 ? -coef : coef);
    std::fprintf(f, " x%d", col);
    ++*on_line;
}

bool write_lp(const qsdata& p, FILE* f) {
    const ClpSimplex& lp = p.lp;
    int n = lp.getNumCols(), m = lp.getNumRows();
    std::fprintf(f, "\\Problem name: %s\n\nMinimize\n obj:", p.name.c_str());
    int on_line = 0;
    for (int j = 0; j < n; ++j)
        if (lp.getObjCoefficients()[j] != 0.0)
            put_term(f, lp.getObjCoefficients()[j], j, &on_line);
    if (on_line == 0) std::fputs(" 0 x0", f);
    std::fputs("\nSubject To\n", f);
    // The matrix is kept by columns; the file wants rows.
    CoinPackedMatrix rows;
    rows.reverseOrderedCopyOf(*lp.matrix());
    for (int i = 0; i < m; ++i) {
        std::fprintf(f, " r%d:", i);
        on_line = 0;
        CoinBigIndex s = rows.getVectorStarts()[i];
        for (int t = 0; t < rows.getVectorLengths()[i]; ++t)
            put_term(f, rows.getElements()[s + t], rows.getIndices()[s + t], &on_line);
        if (on_line == 0) std::fputs(" 0 x0", f);
        std::fputs(p.sense[i] == 'E' ? " = " : p.sense[i] == 'G' ? " >= " : " <= ", f);
        put_number(f, qs::row_rhs(p, i));
        std::fputs("\n", f);
    }
    std::fputs("Bounds\n", f);
    for (int j = 0; j < n; ++j) {
        double lo = lp.getColLower()[j], up = lp.getColUpper()[j];
        std::fputs(" ", f);
        if (lo <= -COIN_DBL_MAX && up >= COIN_DBL_MAX) {
            std::fprintf(f, "x%d free\n", j);
            continue;
        }
        if (lo <= -COIN_DBL_MAX)
            std::fputs("-inf", f);
        else
            put_number(f, lo);
        std::fprintf(f, " <= x%d <= ", j);
        if (up >= COIN_DBL_MAX)
            std::fputs("+inf", f);
        else
            put_number(f, up);
        std::fputs("\n", f);
    }
    std::fputs("End\n", f);
    return true;
}

// Each basic column is paired with a row whose slack is nonbasic (XU when that row is tight
// at its upper side, XL at its lower); other columns at their upper bound are UL, and columns
// at their lower bound are left out.
void write_basis(const qsdata& p, FILE* f) {
    const ClpSimplex& lp = p.lp;
    int n = lp.getNumCols(), m = lp.getNumRows();
    std::fprintf(f, "NAME          %s\n", p.name.c_str());
    int row = 0;
    for (int j = 0; j < n; ++j) {
        ClpSimplex::Status s = lp.getColumnStatus(j);
        if (s == ClpSimplex::basic) {
            while (row < m && lp.getRowStatus(row) == ClpSimplex::basic) ++row;
            if (row < m) {
                std::fprintf(f, " %s x%d r%d\n", p.sense[row] == 'L' ? "XU" : "XL", j, row);
                ++row;
            }
        } else if (s == ClpSimplex::atUpperBound) {
            std::fprintf(f, " UL x%d\n", j);
        }
    }
    std::fputs("ENDATA\n", f);
}

int finish(FILE* f, const char* where, const char* filename) {
    bool bad = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || bad) {
        std::fprintf(stderr, "%s: could not write %s\n", where, filename);
        return 1;
    }
    return 0;
}

}  // namespace

extern "C" {

int QSwrite_prob(QSprob p, const char* filename, const char* filetype) {
    const char* where = "QSwrite_prob";
    if (!p || !filename) return fail(where, "no problem or no file name");
    if (!filetype || std::strcmp(filetype, "LP") != 0) return fail(where, "file type must be \"LP\"");
    FILE* f = std::fopen(filename, "w");
    if (!f) {
        std::fprintf(stderr, "%s: could not open %s\n", where, filename);
        return 1;
    }
    write_lp(*p, f);
    return finish(f, where, filename);
}

int QSwrite_basis(QSprob p, QSbas B, const char* filename) {
    const char* where = "QSwrite_basis";
    if (!p || !filename) return fail(where, "no problem or no file name");
    if (B) return fail(where, "only the problem's own basis can be written; pass NULL");
    qs::tidy_status(p);
    FILE* f = std::fopen(filename, "w");
    if (!f) {
        std::fprintf(stderr, "%s: could not open %s\n", where, filename);
        return 1;
    }
    write_basis(*p, f);
    return finish(f, where, filename);
}

}  // extern "C"

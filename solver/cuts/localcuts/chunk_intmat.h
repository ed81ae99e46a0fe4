#pragma once
// The tight points of an inequality being lifted, as integer rows (the point on the free edges,
// then -1), and exact integer vectors (a, b) orthogonal to all of them: a . point = b.

struct KSchunk_intmat {
    int *matrix;    /* nrows rows of ncols + 1 ints */
    int *work;      /* elimination copy */
    int *colcount;  /* nonzeros per column */
    int *roworder;  /* rowcap entries */
    int *colorder;  /* ncols + 1 entries */
    int *cand;      /* ncols + 1 */
    int *best;      /* ncols + 1 */
    int nrows;
    int ncols;
    int rowcap;
};

void KSchunk_intmat_init(KSchunk_intmat *m);
// Frees every array and sets the counts to 0; a record never built is fine.
void KSchunk_intmat_free(KSchunk_intmat *m);
// Room for n + 1 rows of n columns; 0 or -1 (out of memory, nothing kept).
int KSchunk_intmat_build(KSchunk_intmat *m, int n);
// Appends the n values and -1, growing by 10 rows when full; 0 or -1.
int KSchunk_intmat_addrow(KSchunk_intmat *m, const int *row);
// Forgets the last k rows.
void KSchunk_intmat_droprows(KSchunk_intmat *m, int k);
// An integer vector (coef, rhs) with coef . point = rhs for every row, gcd 1, no integer multiple
// of ref, with the smallest largest coefficient. 0 written; 1 none (full rank, or only multiples
// of ref); -2 multiplication overflow; -3 addition overflow; -5 dependent rows or a failed check.
int KSchunk_intmat_ortho(KSchunk_intmat *m, int *coef, int *rhs, const int *ref);

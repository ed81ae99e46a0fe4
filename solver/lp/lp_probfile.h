#pragma once
// Saving an LP record to a problem file and rebuilding one from it. Variants: 0 a node file
// with the full LP, 1 the root node file (adds the exact duals), 2 a leaf (header, cuts, exact
// duals and history only), 3 the saved root "<label>.sav".

#include "solver/lp/prob_file.h"
#include "solver/lp/tsp_lp_record.h"

// Writes the record as variant 0 to 3 into the named file, the record's probname or its label
// (see above). 0, or 1 after "write_probfile failed"; a file not completely written does not
// replace the old one.
int write_probfile(tsp_lp_record *lp, const char *fname, int variant);

int KStsp_write_probfile_sav(tsp_lp_record *lp);
int KStsp_write_probroot_id(const char *fname, tsp_lp_record *lp);
int KStsp_write_probleaf_id(tsp_lp_record *lp);
int KStsp_write_probfile_id(tsp_lp_record *lp);

// Reads the named problem file into a cleared record: problabel from the file name, probname
// a copy of probname (the file name when none). *ncount: 0 takes the file's node count, a
// nonzero one must agree with it. 0 or nonzero; sections read before an error stay in the
// record, which the caller releases.
int KStsp_read_probfile(tsp_lp_record *lp, const char *fname, const char *probname, int *ncount, int silent);

// The same for the node file of probname and id.
int KStsp_read_probfile_by_id(tsp_lp_record *lp, const char *probname, int id, int *ncount, int silent);

// Reads every section of an open problem file into the record and closes the file.
int read_probfile(int *ncount, tsp_lp_record *lp, prob_file *p, int silent);

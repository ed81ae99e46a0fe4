#pragma once
// The proof checker: a tour T that a solve must never lose, for tests and benchmarks. Switched
// on, the engine checks against T every cut as it reaches the LP, the pool or the queue, every
// edge that elimination removes or fixes, every branch, and the exact bound of every subproblem
// that holds T. The first check that fails ends the solve (the engine call returns failure) with
// a message that names where T was lost. Off (the default) each check costs the engine one null
// test. One tour for the whole process: the engine runs one exact solve at a time.

#include "solver/base/cutpool/branchobj.h"
#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/bigguy.h"

struct cutpool;
struct datagroup;
struct tsp_lp_record;
struct KStsp_proof;

// The checker's state; none while it is off.
extern KStsp_proof *KStsp_proof_state;

inline bool KStsp_proof_on() { return KStsp_proof_state != nullptr; }

// ---- switching (tests and benchmarks) --------------------------------------------------------

// Switches the checker on with tour (ncount nodes in the numbering of dat, the problem that will
// be solved); its length is taken from dat. Replaces an earlier tour. 0, or 1 when the tour is no
// permutation of 0 .. ncount-1 or memory runs out (the checker then stays off).
int KStsp_proof_begin(int ncount, const int *tour, datagroup *dat);
// Switches the checker off and frees its state.
void KStsp_proof_end();
// 1 once a check has failed since KStsp_proof_begin.
int KStsp_proof_failed();
// The first failure's message ("" when none).
const char *KStsp_proof_message();
// The tour's length.
double KStsp_proof_length();

// ---- calls made by the engine (each behind KStsp_proof_on()) ---------------------------------

// The solve renumbers the problem: its node i is node perm[i] of the tour's numbering.
int KStsp_proof_renumber(int ncount, const int *perm);
// Names the step now running, for the messages (printf-style).
void KStsp_proof_step(const char *fmt, ...);

// 1 when the subproblem's branch history admits T.
int KStsp_proof_holds(const tsp_lp_record *lp);
// 1 when the subproblem holds T and T is shorter than its upper bound: then nothing may exclude
// T from it.
int KStsp_proof_active(const tsp_lp_record *lp);

// A cut that T must satisfy (a branch cut only when active is set). 0, or 1 after recording a
// failure that names where and the current step.
int KStsp_proof_cut(const lpcut_in *cut, int active, const char *where);
// The same for a list linked through next.
int KStsp_proof_cut_list(const lpcut_in *cuts, int active, const char *where);
// The same for a cut stored in pool.
int KStsp_proof_stored_cut(cutpool *pool, const lpcut *cut, int active, const char *where);

// What the subproblem's LP holds: every cut of its cut list (branch cuts only when it is
// active) and, when it is active, every fixed and branched edge and, with a valid full edge
// set, every edge of T in it. 0 or 1.
int KStsp_proof_lp(tsp_lp_record *lp, const char *where);

// The exact bound of the subproblem (infeasible: the phase-1 bound, above zero meaning proved
// infeasible) when it is active: at most T's length, never a proof of infeasibility. 0 or 1.
int KStsp_proof_exact_bound(tsp_lp_record *lp, bigguy bound, int infeasible, const char *where);

// The value a solve proved optimal: never above T's length. 0 or 1.
int KStsp_proof_optimum(double optval);

// A branch of a parent that held T: one of the children must hold it. 0 or 1.
int KStsp_proof_split(int parent_holds, const int child_holds[2], const KStsp_branchobj *b, int id);

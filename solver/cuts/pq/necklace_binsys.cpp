#include "solver/cuts/pq/necklace_binsys.h"

#include <algorithm>
#include <iterator>

#include "solver/core/util/random_state.h"

void binsys_init(necklace_binsys *S, int varcount, random_state *rstate)
{
    S->varcount = varcount;
    S->freecount = varcount;
    S->vars.assign(static_cast<size_t>(varcount), necklace_var{-1, 0, -1});
    S->sparse.clear();
    S->has_dense = false;
    S->dense = necklace_eqn{{}, 0, -1, 0};
    S->rstate = rstate;
}

void eqn_addto(necklace_eqn *eq, const necklace_eqn *other)
{
    std::vector<int> sum;
    sum.reserve(eq->vars.size() + other->vars.size());
    std::set_symmetric_difference(eq->vars.begin(), eq->vars.end(), other->vars.begin(), other->vars.end(),
                                  std::back_inserter(sum));
    eq->vars.swap(sum);
    eq->rhs ^= other->rhs;
}

void binsys_elim(necklace_binsys *S, necklace_eqn *eq)
{
    size_t i = 0;
    while (i < eq->vars.size()) {
        int p = S->vars[static_cast<size_t>(eq->vars[i])].pivot_of;
        if (p >= 0) {
            // The pivot is its equation's smallest variable: position i now holds a larger one.
            eqn_addto(eq, &S->sparse[static_cast<size_t>(p)]);
        } else {
            i++;
        }
    }
}

int binsys_add_dense(necklace_binsys *S, necklace_eqn eq)
{
    binsys_elim(S, &eq);
    if (eq.vars.empty()) return eq.rhs ? KSbinsys_CONTRADICTION : KSbinsys_REDUNDANT;
    S->dense = std::move(eq);
    S->has_dense = true;
    S->freecount--;
    return KSbinsys_ADDED;
}

int binsys_add_sparse(necklace_binsys *S, necklace_eqn eq)
{
    binsys_elim(S, &eq);
    if (eq.vars.empty()) return eq.rhs ? KSbinsys_CONTRADICTION : KSbinsys_REDUNDANT;
    if (S->has_dense && eq.vars == S->dense.vars) {
        return eq.rhs == S->dense.rhs ? KSbinsys_REDUNDANT : KSbinsys_CONTRADICTION;
    }
    eq.pivot = eq.vars[0];
    eq.touched = 0;
    if (S->has_dense && std::binary_search(S->dense.vars.begin(), S->dense.vars.end(), eq.pivot)) {
        eqn_addto(&S->dense, &eq);
        eq.touched = 1;
    }
    S->vars[static_cast<size_t>(eq.pivot)].pivot_of = static_cast<int>(S->sparse.size());
    S->sparse.push_back(std::move(eq));
    S->freecount--;
    return KSbinsys_ADDED;
}

int binsys_force_zero(necklace_binsys *S, int var)
{
    return binsys_add_sparse(S, necklace_eqn{{var}, 0, -1, 0});
}

void binsys_pop_sparse(necklace_binsys *S)
{
    necklace_eqn &eq = S->sparse.back();
    S->vars[static_cast<size_t>(eq.pivot)].pivot_of = -1;
    if (eq.touched) eqn_addto(&S->dense, &eq);
    S->freecount++;
    S->sparse.pop_back();
}

namespace {

int value_for(const necklace_binsys *S, const necklace_eqn &eq, int var)
{
    int v = eq.rhs;
    for (int u : eq.vars) {
        if (u != var) v ^= S->vars[static_cast<size_t>(u)].value;
    }
    return v;
}

}  // namespace

void binsys_random_solution(necklace_binsys *S)
{
    for (necklace_var &v : S->vars) v.value = v.pivot_of >= 0 ? -1 : (KSutil_rand_next(S->rstate) & 1);
    if (S->has_dense && !S->dense.vars.empty()) {
        int first = S->dense.vars[0];
        S->vars[static_cast<size_t>(first)].value = value_for(S, S->dense, first);
    }
    for (size_t k = S->sparse.size(); k-- > 0;) {
        const necklace_eqn &eq = S->sparse[k];
        S->vars[static_cast<size_t>(eq.pivot)].value = value_for(S, eq, eq.pivot);
    }
}

std::vector<int> binsys_random_minimal_solution(necklace_binsys *S)
{
    int pushed = 0;
    for (necklace_var &v : S->vars) v.forced = 0;
    while (S->freecount > 0) {
        binsys_random_solution(S);
        for (int i = 0; i < S->varcount; i++) {
            necklace_var &v = S->vars[static_cast<size_t>(i)];
            if (v.value != 0 || v.forced) continue;
            v.forced = 1;
            if (binsys_force_zero(S, i) == KSbinsys_ADDED) pushed++;
        }
    }
    binsys_random_solution(S);
    std::vector<int> ones;
    for (int i = 0; i < S->varcount; i++) {
        if (S->vars[static_cast<size_t>(i)].value == 1) ones.push_back(i);
    }
    while (pushed-- > 0) binsys_pop_sparse(S);
    return ones;
}

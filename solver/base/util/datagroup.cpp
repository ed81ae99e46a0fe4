/*
 * Sets up and tears down a datagroup and routes edge lengths through its stored norm function.
 * Depot copies are answered from the depot cost array first. A group without a norm keeps a
 * fallback function that reports the call, sets a per-thread flag and returns 0. Callers clear and
 * test that flag around a computation to detect it.
 */
#include "solver/base/util/datagroup.h"

#include <cstdio>
#include <cstdlib>

#include "solver/base/util/allocator.h"

namespace {

template <typename T>
void release(T **p)
{
    // The pointer is nulled after freeing, so releasing the same group twice frees nothing twice
    // and prints no null-free warning.
    if (*p != nullptr) KSutil_free_bytes(*p);
    *p = nullptr;
}

}  // namespace

void KSutil_datagroup_setup(datagroup *dat)
{
    dat->edgelen = KSutil_dat_no_norm;
    dat->x = nullptr;
    dat->y = nullptr;
    dat->z = nullptr;
    dat->adj = nullptr;
    dat->adjspace = nullptr;
    dat->len = nullptr;
    dat->lenspace = nullptr;
    dat->degree = nullptr;
    dat->norm = 0;
    dat->dsjrand_param = 1;
    dat->default_len = 100000;
    dat->sparse_ecount = 0;
    dat->gridsize = 0.0;  // unset: a torus group's builder sets it
    dat->dsjrand_factor = 1.0;
    dat->rhvector_weights[0] = 0;
    dat->rhvector_weights[1] = 0;
    dat->rhvector_weights[2] = 0;
    dat->rhvector_weights[3] = 0;  // unset: a marker group's builder sets it
    dat->rhvector_weights[4] = 0;
    dat->rhmap_r = 0.0;
    dat->rhlength = 0;
    dat->rhdata = nullptr;
    dat->rhvector = nullptr;
    dat->userx = nullptr;
    dat->usery = nullptr;
    dat->ndepot = 0;
    dat->orig_ncount = 0;
    dat->depotcost = nullptr;
    dat->orig_names = nullptr;
}

void KSutil_datagroup_release(datagroup *dat)
{
    release(&dat->x);
    release(&dat->y);
    release(&dat->z);
    release(&dat->adj);
    release(&dat->adjspace);
    release(&dat->len);
    release(&dat->lenspace);
    release(&dat->degree);
    release(&dat->userx);
    release(&dat->usery);
    release(&dat->rhdata);
    release(&dat->rhvector);
    release(&dat->depotcost);
    release(&dat->orig_names);
    dat->rhlength = 0;
}

void KSutil_dat_norm_code(const datagroup *dat, int *code)
{
    *code = dat->norm;
}

int KSutil_dat_edgelen(int i, int j, datagroup *dat)
{
    // Example: with orig_ncount = 10 and depot copy 10, edge (10, 3) costs depotcost[3]. When both
    // ends are copies, the first test answers with depotcost[j].
    if (dat->ndepot) {
        if (i >= dat->orig_ncount) return dat->depotcost[j];
        if (j >= dat->orig_ncount) return dat->depotcost[i];
    }
    return dat->edgelen(i, j, dat);
}

namespace {

thread_local int no_norm_called = 0;

}  // namespace

int KSutil_dat_no_norm(int, int, datagroup *)
{
    // The engine never ends the process: the solve that asked notices the status and fails.
    fprintf(stderr, "KSutil_dat_edgelen has been called with no norm set\n");
    fprintf(stderr, "This is a FATAL ERROR\n");
    no_norm_called = 1;
    return 0;
}

int KSutil_dat_no_norm_called()
{
    return no_norm_called;
}

void KSutil_dat_clear_no_norm()
{
    no_norm_called = 0;
}

// Delaunay edges by a sweep over the points in order of y. The front of the sweep is a doubly
// linked list of half-edges (bisectors between neighbouring sites of the front), found through a
// hash over x; pending circle events wait in buckets over y. Each circle event closes one
// triangle, whose sides go into an edge table.

#include "solver/tours/delaunay.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "solver/base/util/allocator.h"
#include "solver/base/util/ptr_pool.h"
#include "solver/tours/intptr_pool.h"

namespace {

// Bisectors closer to parallel than this do not meet.
constexpr double DL_PARALLEL = 1e-10;

struct dl_site {
    double x;                  /* coordinates */
    double y;
    int number;                /* input index of a site; vertex number of a vertex */
    int refcnt;                /* edges and events that refer to it */
    dl_site *next_free;        /* free-list link of a vertex record */
};

struct dl_edge {
    double a;                  /* the bisector a*x + b*y = c, with a = 1 or b = 1 */
    double b;
    double c;
    dl_site *ep[2];            /* its end vertices, null until reached */
    dl_site *reg[2];           /* the two generating sites, the lower one first */
    int edgenbr;               /* number of the bisector */
    dl_edge *next_free;        /* free-list link */
};

struct dl_halfedge {
    dl_halfedge *left;         /* left neighbour in the front */
    dl_halfedge *right;        /* right neighbour in the front */
    dl_edge *edge;             /* its bisector; null for a sentinel; &dl_deleted once out of the front */
    int refcnt;                /* hash buckets that refer to it */
    char pm;                   /* side of the bisector: 0 left, 1 right */
    dl_site *vertex;           /* vertex of its pending circle event, null when none */
    double ystar;              /* sweep position of that event */
    dl_halfedge *pq_next;      /* next half-edge of its event bucket */
    dl_halfedge *next_free;    /* free-list link */
};

// The marker of a half-edge that has left the front but may still sit in a hash bucket.
dl_edge dl_deleted;

template <typename T>
struct dl_freelist {
    T *head;                   /* next record to hand out, null when the list is empty */
};

// Every system block of the sweep carries this header, so that all of them go back at the end.
struct alignas(16) dl_block {
    dl_block *next;            /* the block taken before this one */
};

struct sweep {
    dl_site *sites;            /* the sorted input sites */
    int nsites;
    int siteidx;               /* index of the next site to take */
    dl_site *bottom;           /* the first site in sweep order */
    double xmin;
    double xmax;
    double ymin;
    double ymax;
    double deltax;
    double deltay;
    int sqrt_nsites;           /* floor(sqrt(n + 4)): sizes the hashes and the blocks */

    dl_halfedge *leftend;      /* sentinels at both ends of the front */
    dl_halfedge *rightend;
    int el_hashsize;           /* 2 * sqrt_nsites */
    dl_halfedge **el_hash;     /* per x bucket: a half-edge of the front near it, or null */

    dl_halfedge *pq_hash;      /* per y bucket: the list head of its events (pq_next only) */
    int pq_hashsize;           /* 4 * sqrt_nsites */
    int pq_count;              /* pending events */
    int pq_min;                /* no bucket below this holds an event */

    dl_freelist<dl_site> sfl;
    dl_freelist<dl_halfedge> hfl;
    dl_freelist<dl_edge> efl;
    int nvertices;
    int nedges;
    int total_alloc;           /* bytes taken from the system */
    dl_block *blocks;          /* every block taken, most recent first */

    int want;                  /* collect the edges */
    intptr **table;            /* per point: the larger ends of its edges */
    ptr_pool pool;             /* the table's items */
    int table_count;           /* distinct edges stored */
};

// A block of the system allocator for the sweep; null after the out-of-memory line.
void *sweep_alloc(sweep *S, size_t bytes)
{
    void *raw = KSutil_system_alloc(sizeof(dl_block) + bytes);
    if (raw == nullptr) {
        fprintf(stderr, "Out of memory processing %d (%d bytes in use)\n", S->siteidx, S->total_alloc);
        return nullptr;
    }
    dl_block *blk = static_cast<dl_block *>(raw);
    blk->next = S->blocks;
    S->blocks = blk;
    S->total_alloc += static_cast<int>(bytes);
    return blk + 1;
}

void sweep_free_blocks(sweep *S)
{
    while (S->blocks != nullptr) {
        dl_block *next = S->blocks->next;
        free(S->blocks);
        S->blocks = next;
    }
}

// A record from the list, which is refilled with a block of sqrt_nsites records when empty;
// the block's last record comes out first.
template <typename T>
T *take(sweep *S, dl_freelist<T> *fl)
{
    if (fl->head == nullptr) {
        T *blk = static_cast<T *>(sweep_alloc(S, static_cast<size_t>(S->sqrt_nsites) * sizeof(T)));
        if (blk == nullptr) return nullptr;
        for (int i = 0; i < S->sqrt_nsites; i++) {
            blk[i].next_free = fl->head;
            fl->head = &blk[i];
        }
    }
    T *r = fl->head;
    fl->head = r->next_free;
    return r;
}

template <typename T>
void give_back(dl_freelist<T> *fl, T *r)
{
    r->next_free = fl->head;
    fl->head = r;
}

bool is_input_site(const sweep *S, const dl_site *s)
{
    return s >= S->sites && s < S->sites + S->nsites;
}

// Input sites live in their array for the whole call; only vertices are recycled.
void deref(sweep *S, dl_site *s)
{
    s->refcnt--;
    if (s->refcnt == 0 && !is_input_site(S, s)) give_back(&S->sfl, s);
}

double dist(const dl_site *s, const dl_site *t)
{
    const double dx = s->x - t->x;
    const double dy = s->y - t->y;
    return std::sqrt(dx * dx + dy * dy);
}

// floor(v) clamped to 0..size-1 without converting an out-of-range double.
int clamp_bucket(double v, int size)
{
    if (!(v >= 0.0)) return 0;
    if (v >= static_cast<double>(size)) return size - 1;
    return static_cast<int>(v);
}

// ---- Edge table ----

int put_in_table(sweep *S, int i, int j)
{
    if (i > j) std::swap(i, j);
    for (intptr *p = S->table[i]; p != nullptr; p = p->next)
        if (p->value == j) return 0;
    if (S->pool.freelist == nullptr && intptr_pool_grow(1, &S->pool)) {
        fprintf(stderr, "ptr list add failed\n");
        return 1;
    }
    intptr *item = static_cast<intptr *>(S->pool.freelist);
    S->pool.freelist = item->next;
    item->value = j;
    item->next = S->table[i];
    S->table[i] = item;
    S->table_count++;
    return 0;
}

// ---- Bisectors ----

dl_edge *bisect(sweep *S, dl_site *s1, dl_site *s2)
{
    dl_edge *e = take(S, &S->efl);
    if (e == nullptr) return nullptr;
    e->reg[0] = s1;
    e->reg[1] = s2;
    s1->refcnt++;
    s2->refcnt++;
    e->ep[0] = nullptr;
    e->ep[1] = nullptr;
    const double dx = s2->x - s1->x;
    const double dy = s2->y - s1->y;
    e->c = s1->x * dx + s1->y * dy + (dx * dx + dy * dy) * 0.5;
    if (std::fabs(dx) > std::fabs(dy)) {
        e->a = 1.0;
        e->b = dy / dx;
        e->c /= dx;
    } else {
        e->b = 1.0;
        e->a = dx / dy;
        e->c /= dy;
    }
    e->edgenbr = S->nedges++;
    return e;
}

// v becomes the end of e on side lr; an edge with both ends leaves the sweep.
void endpoint(sweep *S, dl_edge *e, int lr, dl_site *v)
{
    e->ep[lr] = v;
    v->refcnt++;
    if (e->ep[1 - lr] == nullptr) return;
    deref(S, e->reg[0]);
    deref(S, e->reg[1]);
    give_back(&S->efl, e);
}

// ---- Front ----

dl_halfedge *he_create(sweep *S, dl_edge *e, char pm)
{
    dl_halfedge *he = take(S, &S->hfl);
    if (he == nullptr) return nullptr;
    he->edge = e;
    he->pm = pm;
    he->pq_next = nullptr;
    he->vertex = nullptr;
    he->refcnt = 0;
    he->ystar = 0.0;
    he->left = nullptr;
    he->right = nullptr;
    return he;
}

void el_insert(dl_halfedge *lb, dl_halfedge *he)
{
    he->left = lb;
    he->right = lb->right;
    lb->right->left = he;
    lb->right = he;
}

void el_delete(dl_halfedge *he)
{
    he->left->right = he->right;
    he->right->left = he->left;
    he->edge = &dl_deleted;
}

dl_site *leftreg(const sweep *S, const dl_halfedge *he)
{
    if (he->edge == nullptr) return S->bottom;
    return he->pm == 0 ? he->edge->reg[0] : he->edge->reg[1];
}

dl_site *rightreg(const sweep *S, const dl_halfedge *he)
{
    if (he->edge == nullptr) return S->bottom;
    return he->pm == 0 ? he->edge->reg[1] : he->edge->reg[0];
}

// The live half-edge in bucket b, or null; a deleted one is dropped from the bucket.
dl_halfedge *el_gethash(sweep *S, int b)
{
    if (b < 0 || b >= S->el_hashsize) return nullptr;
    dl_halfedge *he = S->el_hash[b];
    if (he == nullptr || he->edge != &dl_deleted) return he;
    S->el_hash[b] = nullptr;
    he->refcnt--;
    if (he->refcnt == 0) give_back(&S->hfl, he);
    return nullptr;
}

// Is p right of the half-edge's bisector? The fast paths decide most cases without the
// quadratic test.
bool right_of(const dl_halfedge *el, const dl_site *p)
{
    const dl_edge *e = el->edge;
    const dl_site *topsite = e->reg[1];
    const bool right_of_site = p->x > topsite->x;
    if (right_of_site && el->pm == 0) return true;
    if (!right_of_site && el->pm == 1) return false;
    bool above;
    if (e->a == 1.0) {
        const double dyp = p->y - topsite->y;
        const double dxp = p->x - topsite->x;
        bool fast = false;
        if ((!right_of_site && e->b < 0.0) || (right_of_site && e->b >= 0.0)) {
            above = dyp >= e->b * dxp;
            fast = above;
        } else {
            above = p->x + p->y * e->b > e->c;
            if (e->b < 0.0) above = !above;
            if (!above) fast = true;
        }
        if (!fast) {
            const double dxs = topsite->x - e->reg[0]->x;
            above = e->b * (dxp * dxp - dyp * dyp) < dxs * dyp * (1.0 + 2.0 * dxp / dxs + e->b * e->b);
            if (e->b < 0.0) above = !above;
        }
    } else {
        const double yl = e->c - e->a * p->x;
        const double t1 = p->y - yl;
        const double t2 = p->x - topsite->x;
        const double t3 = yl - topsite->y;
        above = t1 * t1 > t2 * t2 + t3 * t3;
    }
    return el->pm == 0 ? above : !above;
}

// The half-edge immediately left of p in the front.
dl_halfedge *el_leftbnd(sweep *S, const dl_site *p)
{
    int bucket = 0;
    if (S->deltax != 0.0) bucket = clamp_bucket((p->x - S->xmin) / S->deltax * S->el_hashsize, S->el_hashsize);
    dl_halfedge *he = el_gethash(S, bucket);
    // The sentinels sit in the end buckets for good, so this search ends.
    for (int i = 1; he == nullptr; i++) {
        if ((he = el_gethash(S, bucket - i)) != nullptr) break;
        he = el_gethash(S, bucket + i);
    }
    if (he == S->leftend || (he != S->rightend && right_of(he, p))) {
        do {
            he = he->right;
        } while (he != S->rightend && right_of(he, p));
        he = he->left;
    } else {
        do {
            he = he->left;
        } while (he != S->leftend && !right_of(he, p));
    }
    if (bucket > 0 && bucket < S->el_hashsize - 1) {
        if (S->el_hash[bucket] != nullptr) S->el_hash[bucket]->refcnt--;
        S->el_hash[bucket] = he;
        he->refcnt++;
    }
    return he;
}

// Where the bisectors of el1 and el2 meet, as a new vertex in *out (null when they do not
// meet on the half-edges' sides). Returns 1 when no vertex record can be had.
int intersect(sweep *S, const dl_halfedge *el1, const dl_halfedge *el2, dl_site **out)
{
    *out = nullptr;
    const dl_edge *e1 = el1->edge;
    const dl_edge *e2 = el2->edge;
    if (e1 == nullptr || e2 == nullptr) return 0;
    if (e1->reg[1] == e2->reg[1]) return 0;
    const double d = e1->a * e2->b - e1->b * e2->a;
    if (-DL_PARALLEL < d && d < DL_PARALLEL) return 0;
    const double xint = (e1->c * e2->b - e2->c * e1->b) / d;
    const double yint = (e2->c * e1->a - e1->c * e2->a) / d;
    const dl_halfedge *el;
    const dl_edge *e;
    if (e1->reg[1]->y < e2->reg[1]->y || (e1->reg[1]->y == e2->reg[1]->y && e1->reg[1]->x < e2->reg[1]->x)) {
        el = el1;
        e = e1;
    } else {
        el = el2;
        e = e2;
    }
    const bool right_of_site = xint >= e->reg[1]->x;
    if ((right_of_site && el->pm == 0) || (!right_of_site && el->pm == 1)) return 0;
    dl_site *v = take(S, &S->sfl);
    if (v == nullptr) return 1;
    v->x = xint;
    v->y = yint;
    v->refcnt = 0;
    v->number = 0;
    *out = v;
    return 0;
}

// ---- Event queue ----

int pq_bucket(sweep *S, const dl_halfedge *he)
{
    int bucket = 0;
    if (S->deltay != 0.0) bucket = clamp_bucket((he->ystar - S->ymin) / S->deltay * S->pq_hashsize, S->pq_hashsize);
    if (bucket < S->pq_min) S->pq_min = bucket;
    return bucket;
}

void pq_insert(sweep *S, dl_halfedge *he, dl_site *v, double offset)
{
    he->vertex = v;
    v->refcnt++;
    he->ystar = v->y + offset;
    dl_halfedge *last = &S->pq_hash[pq_bucket(S, he)];
    dl_halfedge *next;
    while ((next = last->pq_next) != nullptr &&
           (he->ystar > next->ystar || (he->ystar == next->ystar && v->x > next->vertex->x)))
        last = next;
    he->pq_next = last->pq_next;
    last->pq_next = he;
    S->pq_count++;
}

void pq_delete(sweep *S, dl_halfedge *he)
{
    if (he->vertex == nullptr) return;
    dl_halfedge *last = &S->pq_hash[pq_bucket(S, he)];
    while (last->pq_next != he) last = last->pq_next;
    last->pq_next = he->pq_next;
    S->pq_count--;
    deref(S, he->vertex);
    he->vertex = nullptr;
}

// The first event of the lowest non-empty bucket (pq_count must be above 0).
dl_halfedge *pq_first(sweep *S)
{
    while (S->pq_hash[S->pq_min].pq_next == nullptr) S->pq_min++;
    return S->pq_hash[S->pq_min].pq_next;
}

dl_halfedge *pq_extractmin(sweep *S)
{
    dl_halfedge *curr = pq_first(S);
    S->pq_hash[S->pq_min].pq_next = curr->pq_next;
    S->pq_count--;
    return curr;
}

// ---- The sweep ----

int site_event(sweep *S, dl_site *p)
{
    dl_halfedge *lbnd = el_leftbnd(S, p);
    dl_halfedge *rbnd = lbnd->right;
    dl_site *bot = rightreg(S, lbnd);
    dl_edge *e = bisect(S, bot, p);
    if (e == nullptr) return 1;
    dl_halfedge *bisector = he_create(S, e, 0);
    if (bisector == nullptr) return 1;
    el_insert(lbnd, bisector);
    dl_site *v;
    if (intersect(S, lbnd, bisector, &v)) return 1;
    if (v != nullptr) {
        pq_delete(S, lbnd);
        pq_insert(S, lbnd, v, dist(v, p));
    }
    lbnd = bisector;
    bisector = he_create(S, e, 1);
    if (bisector == nullptr) return 1;
    el_insert(lbnd, bisector);
    if (intersect(S, bisector, rbnd, &v)) return 1;
    if (v != nullptr) pq_insert(S, bisector, v, dist(v, p));
    return 0;
}

int circle_event(sweep *S)
{
    dl_halfedge *lbnd = pq_extractmin(S);
    dl_halfedge *llbnd = lbnd->left;
    dl_halfedge *rbnd = lbnd->right;
    dl_halfedge *rrbnd = rbnd->right;
    dl_site *bot = leftreg(S, lbnd);
    dl_site *top = rightreg(S, rbnd);
    if (S->want) {
        dl_site *third = rightreg(S, lbnd);
        if (put_in_table(S, bot->number, top->number) || put_in_table(S, top->number, third->number) ||
            put_in_table(S, third->number, bot->number)) {
            fprintf(stderr, "put_in_table failed\n");
            return 1;
        }
    }
    dl_site *v = lbnd->vertex;
    v->number = S->nvertices++;
    endpoint(S, lbnd->edge, lbnd->pm, v);
    endpoint(S, rbnd->edge, rbnd->pm, v);
    el_delete(lbnd);
    pq_delete(S, rbnd);
    el_delete(rbnd);
    char pm = 0;
    if (bot->y > top->y) {
        std::swap(bot, top);
        pm = 1;
    }
    dl_edge *e = bisect(S, bot, top);
    if (e == nullptr) return 1;
    dl_halfedge *bisector = he_create(S, e, pm);
    if (bisector == nullptr) return 1;
    el_insert(llbnd, bisector);
    endpoint(S, e, 1 - pm, v);
    deref(S, v);
    dl_site *p;
    if (intersect(S, llbnd, bisector, &p)) return 1;
    if (p != nullptr) {
        pq_delete(S, llbnd);
        pq_insert(S, llbnd, p, dist(p, bot));
    }
    if (intersect(S, bisector, rrbnd, &p)) return 1;
    if (p != nullptr) pq_insert(S, bisector, p, dist(p, bot));
    return 0;
}

// Sorts the sites, refuses coincident ones and sets the bounds.
int set_up_sites(sweep *S, datagroup *dat)
{
    const int n = S->nsites;
    S->sites = static_cast<dl_site *>(KSutil_alloc_bytes(static_cast<size_t>(n) * sizeof(dl_site)));
    if (S->sites == nullptr) {
        fprintf(stderr, "out of memory in set_up_sites\n");
        return 1;
    }
    for (int i = 0; i < n; i++) {
        S->sites[i].x = dat->x[i];
        S->sites[i].y = dat->y[i];
        S->sites[i].number = i;
        S->sites[i].refcnt = 0;
        S->sites[i].next_free = nullptr;
    }
    // Full ties are refused below, so breaking them by number only fixes the message.
    std::sort(S->sites, S->sites + n, [](const dl_site& s, const dl_site& t) {
        if (s.y != t.y) return s.y < t.y;
        if (s.x != t.x) return s.x < t.x;
        return s.number < t.number;
    });
    for (int i = 1; i < n; i++) {
        // Two sites at one point have no bisector.
        if (S->sites[i].x == S->sites[i - 1].x && S->sites[i].y == S->sites[i - 1].y) {
            fprintf(stderr, "Points %d and %d coincide, cannot compute Delaunay triangulation\n",
                    S->sites[i - 1].number, S->sites[i].number);
            return 1;
        }
    }
    S->xmin = S->xmax = S->sites[0].x;
    for (int i = 1; i < n; i++) {
        S->xmin = std::min(S->xmin, S->sites[i].x);
        S->xmax = std::max(S->xmax, S->sites[i].x);
    }
    S->ymin = S->sites[0].y;
    S->ymax = S->sites[n - 1].y;
    return 0;
}

int run_sweep(sweep *S)
{
    const int n = S->nsites;
    S->sqrt_nsites = static_cast<int>(std::sqrt(static_cast<double>(n) + 4.0));
    S->deltax = S->xmax - S->xmin;
    S->deltay = S->ymax - S->ymin;

    S->pq_hashsize = 4 * S->sqrt_nsites;
    S->pq_hash = static_cast<dl_halfedge *>(sweep_alloc(S, S->pq_hashsize * sizeof(dl_halfedge)));
    if (S->pq_hash == nullptr) return 1;
    for (int i = 0; i < S->pq_hashsize; i++) S->pq_hash[i].pq_next = nullptr;
    S->pq_count = 0;
    S->pq_min = 0;

    S->bottom = &S->sites[0];
    S->siteidx = 1;

    S->el_hashsize = 2 * S->sqrt_nsites;
    S->el_hash = static_cast<dl_halfedge **>(sweep_alloc(S, S->el_hashsize * sizeof(dl_halfedge *)));
    if (S->el_hash == nullptr) return 1;
    for (int i = 0; i < S->el_hashsize; i++) S->el_hash[i] = nullptr;
    S->leftend = he_create(S, nullptr, 0);
    S->rightend = he_create(S, nullptr, 0);
    if (S->leftend == nullptr || S->rightend == nullptr) return 1;
    S->leftend->right = S->rightend;
    S->rightend->left = S->leftend;
    S->el_hash[0] = S->leftend;
    S->el_hash[S->el_hashsize - 1] = S->rightend;

    dl_site *newsite = (S->siteidx < n) ? &S->sites[S->siteidx++] : nullptr;
    for (;;) {
        dl_halfedge *first = (S->pq_count != 0) ? pq_first(S) : nullptr;
        // An event and a site at the same point: the event goes first.
        if (newsite != nullptr && (first == nullptr || newsite->y < first->ystar ||
                                   (newsite->y == first->ystar && newsite->x < first->vertex->x))) {
            if (site_event(S, newsite)) return 1;
            newsite = (S->siteidx < n) ? &S->sites[S->siteidx++] : nullptr;
        } else if (first != nullptr) {
            if (circle_event(S)) return 1;
        } else {
            break;
        }
    }
    return 0;
}

}  // namespace

int delaunay(int ncount, datagroup *dat, int wantlist, int *ecount, int **elist)
{
    int rc = 0;
    int norm = 0;
    int total = 0;
    int nfree = 0;
    int outstanding = 0;
    sweep S{};

    if (wantlist) {
        *ecount = 0;
        *elist = nullptr;
    }
    KSutil_dat_norm_code(dat, &norm);
    if ((norm & KS_NORM_SIZE_BITS) != KS_NORM_SIZE_2D) {
        printf("Cannot compute Delaunay triangulation with norm %d\n", norm);
        fflush(stdout);
        return 0;
    }
    if (ncount < 2) return 0;

    S.nsites = ncount;
    S.want = wantlist;
    KSutil_ptr_pool_setup(&S.pool);
    S.table = static_cast<intptr **>(KSutil_alloc_bytes(static_cast<size_t>(ncount) * sizeof(intptr *)));
    if (S.table == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < ncount; i++) S.table[i] = nullptr;

    if (set_up_sites(&S, dat)) {
        fprintf(stderr, "set_up_sites failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (run_sweep(&S)) {
        rc = 1;
        goto CLEANUP;
    }

    if (wantlist && S.table_count > 0) {
        *elist = static_cast<int *>(KSutil_alloc_bytes(2 * static_cast<size_t>(S.table_count) * sizeof(int)));
        if (*elist == nullptr) {
            rc = 1;
            goto CLEANUP;
        }
        int k = 0;
        for (int i = 0; i < ncount; i++) {
            for (intptr *p = S.table[i]; p != nullptr; p = p->next) {
                (*elist)[2 * k] = i;
                (*elist)[2 * k + 1] = p->value;
                k++;
            }
        }
        *ecount = S.table_count;
    }

CLEANUP:
    if (S.table != nullptr) {
        for (int i = 0; i < ncount; i++) {
            while (S.table[i] != nullptr) {
                intptr *p = S.table[i];
                S.table[i] = p->next;
                p->next = static_cast<intptr *>(S.pool.freelist);
                S.pool.freelist = p;
            }
        }
        KSutil_free_bytes(S.table);
    }
    outstanding = intptr_pool_count_outstanding(&S.pool, &total, &nfree);
    if (outstanding != 0) fprintf(stderr, "WARNING: %d outstanding intptrs in delaunay\n", outstanding);
    KSutil_ptr_pool_drop(&S.pool);
    sweep_free_blocks(&S);
    if (S.sites != nullptr) KSutil_free_bytes(S.sites);
    if (rc && wantlist) {
        if (*elist != nullptr) KSutil_free_bytes(*elist);
        *elist = nullptr;
        *ecount = 0;
    }
    return rc;
}

#pragma once
// The engine's problem data: coordinates (or a matrix, a sparse graph, marker vectors) and the
// edge-length function of the chosen norm. No distance matrix is kept for the coordinate
// norms: every length is computed on demand through KSutil_dat_edgelen.

// Class bits of the norm codes.
constexpr int KS_KD_NORM = 128;          /* two-dimensional norms that kd-trees serve */
constexpr int KS_X_NORM = 256;           /* coordinate norms served by the x-sorted neighbour code */
constexpr int KS_JUNK_NORM = 512;        /* no geometry: neighbour searches scan every node */
constexpr int KS_NORM_SIZE_2D = 1024;    /* reads x and y */
constexpr int KS_NORM_SIZE_3D = 2048;    /* reads x, y and z */
constexpr int KS_NORM_SIZE_MATRIX = 4096; /* reads the full matrix */
constexpr int KS_NORM_BITS = KS_KD_NORM | KS_X_NORM | KS_JUNK_NORM;
constexpr int KS_NORM_SIZE_BITS = KS_NORM_SIZE_2D | KS_NORM_SIZE_3D | KS_NORM_SIZE_MATRIX;

// The norm codes.
constexpr int MAX_2D_NORM = 1152;
constexpr int CEIL_2D_NORM = 1153;
constexpr int EUC_2D_NORM = 1154;
constexpr int MAN_2D_NORM = 1170;
constexpr int ATT_NORM = 1285;
constexpr int GEO_NORM = 1286;
constexpr int GEO_METER_NORM = 1297;
constexpr int TORUS_2D_NORM = 1552;
constexpr int EUC_3D_NORM = 2307;
constexpr int CRYSTAL_NORM = 2313;
constexpr int FULL_MATRIX_NORM = 4615;
constexpr int USER_NORM = 516;
constexpr int RANDOM_NORM = 520;
constexpr int SPARSE_NORM = 522;
constexpr int RH_MAP1_NORM = 523;
constexpr int RH_MAP2_NORM = 524;
constexpr int RH_MAP3_NORM = 525;
constexpr int RH_MAP4_NORM = 526;
constexpr int RH_MAP5_NORM = 527;

// Length of a pair for which the marker norms have no estimate.
constexpr int KS_RH_NO_ESTIMATE = 1000;

struct datagroup;
typedef int (*KSutil_edgelen_fn)(int i, int j, datagroup *dat);

struct datagroup {
    KSutil_edgelen_fn edgelen; /* length of edge ij under the chosen norm */
    double *x;                 /* x coordinate of each node */
    double *y;                 /* y coordinate of each node */
    double *z;                 /* z coordinate of each node (three-dimensional norms) */
    int **adj;                 /* full matrix: row k holds lengths to nodes 0..k; sparse: neighbour list of k */
    int *adjspace;             /* the block the adj rows point into */
    int **len;                 /* sparse: row k holds the lengths of k's neighbour list */
    int *lenspace;             /* the block the len rows point into */
    int *degree;               /* sparse: neighbours listed for each node */
    int norm;                  /* norm code, 0 until chosen */
    int dsjrand_param;         /* random norm: its parameter */
    int default_len;           /* sparse: length of a pair without an edge */
    int sparse_ecount;         /* sparse: total of the degrees */
    double gridsize;           /* torus: the grid size */
    double dsjrand_factor;     /* random norm: the scale of its values */
    int rhvector_weights[5];   /* first marker norm: equal, different, missing-vs-0, missing-vs-1, both missing */
    double rhmap_r;            /* marker norms: retention probability */
    int rhlength;              /* marker norms: vector length */
    char *rhdata;              /* marker norms: the block behind the vectors */
    char **rhvector;           /* marker norms: per node its vector (0, 1 or 2 = missing per position) or null */
    double *userx;             /* user norm: x coordinates */
    double *usery;             /* user norm: y coordinates */
    int ndepot;                /* depot copies appended after the real nodes */
    int orig_ncount;           /* real nodes; nodes numbered from here upward are depot copies */
    int *depotcost;            /* depot cost of each node */
    int *orig_names;           /* depot extension: original name of each node */
};

// The empty group: every pointer null, norm 0, no depots, and KSutil_dat_no_norm as the
// edge-length function.
void KSutil_datagroup_setup(datagroup *dat);

// Frees every array the group holds and nulls its pointer; the norm and the scalars stay.
void KSutil_datagroup_release(datagroup *dat);

// Installs the norm with the given code. Returns 0, or 1 after "ERROR:  Unknown NORM %d.\n"
// with the group unchanged.
int KSutil_dat_choose_norm(datagroup *dat, int code);

void KSutil_dat_norm_code(const datagroup *dat, int *code);

// The length of edge ij: with depots, a depot copy costs the depot cost of the other node;
// otherwise the norm's value. Cost: one function call, no allocation.
int KSutil_dat_edgelen(int i, int j, datagroup *dat);

// The edge-length function of a group without a norm. No path of the system reaches it; a
// call means a broken invariant: it prints its cause, sets this thread's status and gives 0.
int KSutil_dat_no_norm(int i, int j, datagroup *dat);

// Nonzero when KSutil_dat_no_norm ran on this thread since the last clear: the lengths read
// since then are 0 and the caller's result is worthless.
int KSutil_dat_no_norm_called();
void KSutil_dat_clear_no_norm();

// ---- Lower bounds on lengths from the x coordinate alone, for the neighbour scans and the
// pricing sweep of the kd-tree and x norms. ----

// A geographic coordinate (degrees.minutes, as the geographic norm reads it) in degrees:
// d + (v - d) * 1.6666666666666665 with d = v truncated toward zero.
double KSutil_geo_degrees(double v);

// The factor s for which s * |key(a) - key(b)| never exceeds the length of ab under the norm
// (for the rounded norms, with integer coordinates): 111.26743511111113 for the geographic
// norm, 111267.43511111112 for 1297, 0.31622 for ATT, 1.0 otherwise.
double KSutil_x_scale(int norm);

// The key that a scale applies to: the latitude in degrees for the geographic norm, whose
// degrees.minutes values jump at every degree; x itself for every other norm. The keys keep
// the x order of valid coordinates.
double KSutil_x_key(int norm, double x);

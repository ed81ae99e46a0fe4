/*
 * Saves an LP record to a problem file and rebuilds a record from one. write_probfile opens the
 * target file: a "<label>.sav" name for the save variant, otherwise the node file of a problem
 * name and id. It then lets write_sections record the header fields and the variant's sections. On
 * failure it discards the stream instead of closing it, so a partial file does not stand in for a
 * complete one. The readers open a file, give the record its label and name, and hand the open
 * file to read_probfile, which checks the node count, refills the record section by section and
 * closes the file on every path.
 */
#include "solver/lp/lp_probfile.h"

#include <cstdio>
#include <cstring>

#include "solver/base/util/allocator.h"
#include "solver/base/util/str_util.h"

namespace {

// Longest label that still leaves room for ".sav" in a 989-byte name.
constexpr size_t kSavLabelMax = 984;

// The node count beyond which the cut list's tables stop growing with it: their size only
// bounds the chain lengths, and a damaged header must not ask for gigabytes.
constexpr int kHashNodesMax = 1 << 18;

constexpr int kVariantNode = 0;
constexpr int kVariantRoot = 1;
// A leaf keeps the header, cuts, exact duals and history; every other variant also carries edges,
// warmstart, fixed edges and the full adjacency.
constexpr int kVariantLeaf = 2;
constexpr int kVariantSave = 3;

// Writes the header fields and the sections of the variant. 0, or 1 after its message.
int write_sections(tsp_lp_record *lp, prob_file *p, int variant)
{
    int ncount = lp->graph.ncount;
    int ecount = lp->graph.ecount;

    // A record without a label is stored with an empty name. These put calls only fill the
    // prob_file's header copy, which reaches the file when KStsp_prob_wclose rewrites the header.
    if (KStsp_prob_putname(p, lp->problabel != nullptr ? lp->problabel : "")) {
        fprintf(stderr, "KStsp_prob_putname failed\n");
        return 1;
    }
    if (KStsp_prob_putid(p, lp->id)) {
        fprintf(stderr, "KStsp_prob_putid failed\n");
        return 1;
    }
    if (KStsp_prob_putparent(p, lp->parent_id)) {
        fprintf(stderr, "KStsp_prob_putparent failed\n");
        return 1;
    }
    if (KStsp_prob_putnodes(p, ncount)) {
        fprintf(stderr, "KStsp_prob_putnodes failed\n");
        return 1;
    }
    if (KStsp_prob_putub(p, lp->upperbound)) {
        fprintf(stderr, "KStsp_prob_putub failed\n");
        return 1;
    }
    if (KStsp_prob_putlb(p, lp->lowerbound)) {
        fprintf(stderr, "KStsp_prob_putlb failed\n");
        return 1;
    }
    if (KStsp_prob_puteactlb(p, lp->exact_lowerbound)) {
        fprintf(stderr, "KStsp_prob_puteactlb failed\n");
        return 1;
    }
    if (KStsp_prob_putinfeasible(p, lp->infeasible)) {
        fprintf(stderr, "KStsp_prob_putinfeasible failed\n");
        return 1;
    }

    if (variant != kVariantLeaf) {
        // Edges are written as pairs: edge e's ends sit at elist[2e] and elist[2e+1] and its
        // length at elen[e], so an ecount of 3 needs 6 ends and 3 lengths. Both scratch arrays are
        // freed before putedges' result is checked, so they are released on both paths.
        int *elist = static_cast<int *>(KSutil_alloc_bytes(2 * static_cast<size_t>(ecount) * sizeof(int)));
        int *elen = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(ecount) * sizeof(int)));
        if (elist == nullptr || elen == nullptr) {
            fprintf(stderr, "out of memory in write_probfile\n");
            KSutil_free_if(elist);
            KSutil_free_if(elen);
            return 1;
        }
        for (int e = 0; e < ecount; e++) {
            elist[2 * e] = lp->graph.edges[e].ends[0];
            elist[2 * e + 1] = lp->graph.edges[e].ends[1];
            elen[e] = lp->graph.edges[e].len;
        }
        int rc = KStsp_prob_putedges(p, ncount, ecount, elist, elen);
        KSutil_free_bytes(elist);
        KSutil_free_bytes(elen);
        if (rc) {
            fprintf(stderr, "KStsp_prob_putedges failed\n");
            return 1;
        }
    }

    // Cuts go into every variant, leaves included.
    if (KStsp_prob_putcuts(p, ncount, &lp->cuts)) {
        fprintf(stderr, "KStsp_prob_putcuts failed\n");
        return 1;
    }

    if (variant != kVariantLeaf) {
        warmstart *w = nullptr;
        // A missing warmstart is only reported and does not fail the write. The release below runs
        // after both the success path and the no-warmstart path.
        if (KSlp_get_warmstart(lp->lp, &w)) {
            printf("No warmstart to add to probfile\n");
            fflush(stdout);
        } else if (KStsp_prob_putwarmstart(p, w)) {
            fprintf(stderr, "KStsp_prob_putwarmstart failed\n");
            KSlp_release_warmstart(&w);
            return 1;
        }
        KSlp_release_warmstart(&w);
        // Fixed edges are written only when there are some. The full adjacency is written only
        // when it is non-empty and full_edges_valid is set.
        if (lp->nfixededges > 0 && KStsp_prob_putfixed(p, ncount, lp->nfixededges, lp->fixededges)) {
            fprintf(stderr, "KStsp_prob_putfixed failed\n");
            return 1;
        }
        if (lp->fullcount > 0 && lp->full_edges_valid &&
            KStsp_prob_putfulladj(p, ncount, lp->fullcount, lp->fulladj)) {
            fprintf(stderr, "KStsp_prob_putfulladj failed\n");
            return 1;
        }
    }

    // Exact duals are written for the root and leaf variants only, and only when the record has
    // them.
    if ((variant == kVariantRoot || variant == kVariantLeaf) && lp->exact_dual != nullptr &&
        KStsp_prob_putexact_dual(p, lp->exact_dual, ncount)) {
        fprintf(stderr, "KStsp_prob_putexact_dual failed\n");
        return 1;
    }

    // The branch history is written for every variant.
    if (KStsp_prob_puthistory(p, lp->branchdepth, lp->branchhistory)) {
        fprintf(stderr, "KStsp_prob_puthistory failed\n");
        return 1;
    }
    return 0;
}

}  // namespace

int write_probfile(tsp_lp_record *lp, const char *fname, int variant)
{
    prob_file *p = nullptr;

    if (lp == nullptr) {
        fprintf(stderr, "write_probfile called without an lp\n");
        return 1;
    }
    // A record with no LP edges is refused before any file is opened, so nothing on disk is
    // touched.
    if (lp->graph.ecount == 0) {
        fprintf(stderr, "write_probfile called with an edgeset\n");
        return 1;
    }

    // The save variant ignores both fname and the record's probname. A missing label, or one
    // longer than kSavLabelMax, falls back to probfile.sav; for example, label "run7" gives
    // "run7.sav".
    if (variant == kVariantSave) {
        char buf[kSavLabelMax + 5];
        if (lp->problabel != nullptr && strlen(lp->problabel) <= kSavLabelMax) {
            snprintf(buf, sizeof buf, "%s.sav", lp->problabel);
        } else {
            snprintf(buf, sizeof buf, "probfile.sav");
        }
        p = KStsp_prob_write_name(buf);
        if (p == nullptr) {
            fprintf(stderr, "KStsp_prob_write_name failed\n");
            return 1;
        }
    } else {
        // An explicit fname wins over the record's probname. Either way, KStsp_prob_write picks
        // the node file from that name and lp->id.
        const char *name = fname != nullptr ? fname : lp->probname;
        if (name == nullptr) {
            fprintf(stderr, "write_probfile called without a problem name\n");
            fprintf(stderr, "KStsp_prob_write failed\n");
            return 1;
        }
        p = KStsp_prob_write(name, lp->id);
        if (p == nullptr) {
            fprintf(stderr, "KStsp_prob_write failed\n");
            return 1;
        }
    }

    if (write_sections(lp, p, variant)) {
        fprintf(stderr, "write_probfile failed\n");
        // A file not completely written must not take the place of a good one.
        KSutil_sdiscard(p->f);
        // Clearing f after the discard keeps KStsp_prob_rclose from closing the stream a second
        // time; it then only frees p.
        p->f = nullptr;
        KStsp_prob_rclose(p);
        return 1;
    }
    // Closing rewrites the header with the values set in write_sections, and a failure there fails
    // the whole write.
    if (KStsp_prob_wclose(p)) {
        fprintf(stderr, "KStsp_prob_wclose failed\n");
        fprintf(stderr, "write_probfile failed\n");
        return 1;
    }
    return 0;
}

// The four public writers differ only in the variant they pass and in where the name comes from;
// only the root writer takes an explicit fname.
int KStsp_write_probfile_sav(tsp_lp_record *lp)
{
    return write_probfile(lp, nullptr, kVariantSave);
}

int KStsp_write_probroot_id(const char *fname, tsp_lp_record *lp)
{
    return write_probfile(lp, fname, kVariantRoot);
}

int KStsp_write_probleaf_id(tsp_lp_record *lp)
{
    return write_probfile(lp, nullptr, kVariantLeaf);
}

int KStsp_write_probfile_id(tsp_lp_record *lp)
{
    return write_probfile(lp, nullptr, kVariantNode);
}

namespace {

// Gives lp a copy of name as its problem name, then reads p into it; p is closed on every path.
int name_and_read(tsp_lp_record *lp, prob_file *p, const char *name, int *ncount, int silent)
{
    // The copy is made first, so a failed strdup leaves lp->probname as it was. The file is closed
    // here because read_probfile, which would otherwise close it, is never reached.
    char *copy = KSutil_strdup(name);
    if (copy == nullptr) {
        fprintf(stderr, "KSutil_strdup failed\n");
        KStsp_prob_rclose(p);
        return 1;
    }
    KSutil_free_if(lp->probname);
    lp->probname = copy;
    return read_probfile(ncount, lp, p, silent);
}

}  // namespace

int KStsp_read_probfile(tsp_lp_record *lp, const char *fname, const char *probname, int *ncount, int silent)
{
    // fname is both the file opened and, through KStsp_problabel, the source of the label.
    // read_probfile later replaces that label with the name stored in the file's header.
    prob_file *p = KStsp_prob_open_name(fname);
    if (p == nullptr) {
        fprintf(stderr, "could not open %s for reading\n", fname);
        return 1;
    }
    char *label = KStsp_problabel(fname);
    if (label == nullptr) {
        fprintf(stderr, "KStsp_problabel failed\n");
        KStsp_prob_rclose(p);
        return 1;
    }
    KSutil_free_if(lp->problabel);
    lp->problabel = label;
    return name_and_read(lp, p, probname != nullptr ? probname : fname, ncount, silent);
}

int KStsp_read_probfile_by_id(tsp_lp_record *lp, const char *probname, int id, int *ncount, int silent)
{
    // KStsp_prob_open_node derives the node file's name from probname and id; probname itself
    // becomes the record's name.
    prob_file *p = KStsp_prob_open_node(probname, id);
    if (p == nullptr) {
        fprintf(stderr, "could not open %s for reading\n", probname);
        return 1;
    }
    return name_and_read(lp, p, probname, ncount, silent);
}

int read_probfile(int *ncount, tsp_lp_record *lp, prob_file *p, int silent)
{
    int rc = 0;
    // -1 is what the header holds when no node count was ever stored.
    int filecount = -1;
    int given = ncount != nullptr ? *ncount : 0;
    int n = 0;
    int ecount = 0;
    int *elist = nullptr;
    int *elen = nullptr;
    int *fixed = nullptr;
    int nfixed = 0;
    int infeasible = 0;
    int cutn = 0;

    KStsp_prob_getnodes(p, &filecount);
    // A nonzero *ncount must agree with the file's count, 0 takes the file's count, and a file
    // without one needs a nonzero *ncount. For example, *ncount 0 with a file count of 100 gives n
    // 100 and sets *ncount to 100, while *ncount 50 with 100 fails.
    if (filecount == -1) {
        if (given == 0) {
            fprintf(stderr, "node count not present in probfile or input\n");
            rc = 1;
            goto CLEANUP;
        }
        n = given;
    } else {
        if (given != 0 && given != filecount) {
            fprintf(stderr, "node counts differ in probfile and input\n");
            rc = 1;
            goto CLEANUP;
        }
        n = filecount;
        if (ncount != nullptr) *ncount = filecount;
    }
    // This also catches a negative *ncount passed in when the file has no count.
    if (n < 1) {
        fprintf(stderr, "node count %d is not a node count\n", n);
        rc = 1;
        goto CLEANUP;
    }

    KStsp_free_cliquehash(&lp->cuts);
    KStsp_free_dominohash(&lp->cuts);
    // The hashes are sized 2 * min(n, kHashNodesMax): 2000 for n 1000, and 524288 for any n of
    // 262144 or more.
    if (KStsp_init_cliquehash(&lp->cuts, 2 * (n < kHashNodesMax ? n : kHashNodesMax)) ||
        KStsp_init_dominohash(&lp->cuts, 2 * (n < kHashNodesMax ? n : kHashNodesMax))) {
        fprintf(stderr, "out of memory in read_probfile\n");
        rc = 1;
        goto CLEANUP;
    }

    KSutil_free_if(lp->problabel);
    // The caller's label is replaced by the name stored in the header. KStsp_PROB_NAME bytes is
    // exactly what KStsp_prob_getname copies, terminator included.
    lp->problabel = static_cast<char *>(KSutil_alloc_bytes(KStsp_PROB_NAME));
    if (lp->problabel == nullptr) {
        fprintf(stderr, "out of memory in read_probfile\n");
        rc = 1;
        goto CLEANUP;
    }
    KStsp_prob_getname(p, lp->problabel);
    if (!silent) printf("Prob Name: %s\n", lp->problabel);
    // KStsp_prob_getid turns a stored -1 into 0.
    KStsp_prob_getid(p, &lp->id);
    if (!silent) printf("Prob ID: %d\n", lp->id);
    KStsp_prob_getparent(p, &lp->parent_id);
    if (!silent) printf("Prob Parent ID: %d\n", lp->parent_id);
    KStsp_prob_getub(p, &lp->upperbound);
    KStsp_prob_getlb(p, &lp->lowerbound);
    if (!silent) printf("Prob Bounds: (%f, %f)\n", lp->lowerbound, lp->upperbound);
    KStsp_prob_getexactlb(p, &lp->exact_lowerbound);
    if (!silent && KSbigguy_compare(lp->exact_lowerbound, KSbigguy_MINBIGGUY) != 0)
        printf("Prob Exact Lowerbound: %f\n", KSbigguy_to_double(lp->exact_lowerbound));
    KStsp_prob_getinfeasible(p, &infeasible);
    // Only a stored 1 marks the record infeasible; the -1 of an absent flag, or any other value,
    // reads as feasible.
    lp->infeasible = infeasible == 1 ? 1 : 0;
    if (!silent && lp->infeasible) printf("Prob stored is tagged as infeasible\n");
    if (!silent) fflush(stdout);

    cutn = n;
    // Each get returns -1 on error and 0 when its section was read; any other value is treated as
    // an absent section. Only -1 stops the read.
    rc = KStsp_prob_getcuts(p, &cutn, &lp->cuts, silent);
    if (rc == -1) {
        fprintf(stderr, "KStsp_prob_getcuts failed\n");
        goto CLEANUP;
    }

    rc = KStsp_prob_getedges(p, n, &ecount, &elist, &elen, silent);
    if (rc == -1) {
        fprintf(stderr, "KStsp_prob_getedges failed\n");
        goto CLEANUP;
    }
    KStsp_release_lpgraph(&lp->graph);
    // Without an edge section the graph is built with n nodes and no edges, so a graph exists from
    // here on. Its adjacency spans all of its edges.
    if (KStsp_build_lpgraph(&lp->graph, n, rc == 0 ? ecount : 0, elist, elen)) {
        fprintf(stderr, "KStsp_build_lpgraph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_build_lpadj(&lp->graph, 0, lp->graph.ecount)) {
        fprintf(stderr, "KStsp_build_lpadj failed\n");
        rc = 1;
        goto CLEANUP;
    }

    rc = KStsp_prob_getfixed(p, n, &nfixed, &fixed, silent);
    if (rc == -1) {
        fprintf(stderr, "KStsp_prob_getfixed failed\n");
        goto CLEANUP;
    }
    if (rc == 0) {
        if (!silent) printf("Read %d LP fixed edges\n", nfixed);
        // Each stored pair is looked up among the LP edges just built. A pair that is not one only
        // prints a warning, yet the whole list is still kept in lp->fixededges.
        for (int i = 0; i < nfixed; i++) {
            int e = KStsp_lpgraph_edge_number(&lp->graph, fixed[2 * i], fixed[2 * i + 1]);
            if (e == -1) {
                printf("WARNING: File want's to fix a non-lp edge\n");
            } else {
                lp->graph.edges[e].fixed = 1;
            }
        }
        fflush(stdout);
        KSutil_free_if(lp->fixededges);
        lp->fixededges = fixed;
        lp->nfixededges = nfixed;
        // Ownership of the array moves to the record, so the local pointer is cleared to keep
        // CLEANUP from freeing it.
        fixed = nullptr;
    }

    // The warmstart, full adjacency, exact duals and history are each released before their
    // section is read. A reused record therefore keeps none of the old ones, even when the new
    // file lacks that section.
    KSlp_release_warmstart(&lp->warmstart);
    rc = KStsp_prob_getwarmstart(p, &lp->warmstart, silent);
    if (rc == -1) {
        fprintf(stderr, "KStsp_prob_getwarmstart failed\n");
        goto CLEANUP;
    }

    KSutil_free_if(lp->fulladj);
    KSutil_free_if(lp->fulladjspace);
    lp->fulladj = nullptr;
    lp->fulladjspace = nullptr;
    lp->fullcount = 0;
    rc = KStsp_prob_getfulladj(p, n, &lp->fullcount, &lp->fulladj, &lp->fulladjspace, silent);
    if (rc == -1) {
        fprintf(stderr, "KStsp_prob_getfulladj failed\n");
        goto CLEANUP;
    }
    if (rc == 0) {
        if (!silent) printf("Read LP full adj\n");
        // This only ever sets the flag: an empty or absent adjacency leaves full_edges_valid as
        // the record had it.
        if (lp->fullcount > 0) lp->full_edges_valid = 1;
    }

    KStsp_release_exact_dual(&lp->exact_dual);
    rc = KStsp_prob_getexactdual(p, n, &lp->exact_dual, silent);
    if (rc == -1) {
        fprintf(stderr, "KStsp_prob_getexactdual failed\n");
        goto CLEANUP;
    }
    if (rc == 0 && !silent) printf("Read LP exact dual values\n");

    if (lp->branchhistory != nullptr) {
        // Each branch object is freed, using the old branchdepth, before the array itself is
        // freed.
        for (int i = 0; i < lp->branchdepth; i++) KStsp_free_branchobj(&lp->branchhistory[i]);
        KSutil_free_bytes(lp->branchhistory);
        lp->branchhistory = nullptr;
        lp->branchdepth = 0;
    }
    rc = KStsp_prob_gethistory(p, n, &lp->branchdepth, &lp->branchhistory, silent);
    if (rc == -1) {
        fprintf(stderr, "KStsp_prob_gethistory failed\n");
        goto CLEANUP;
    }
    if (rc == 0 && !silent) KStsp_print_branchhistory(lp->branchdepth, lp->branchhistory);
    // The last get may have returned the absent code; the read as a whole has still succeeded.
    rc = 0;

CLEANUP:
    KSutil_free_if(elist);
    KSutil_free_if(elen);
    KSutil_free_if(fixed);
    // p is closed on success and on every error path that jumps here, and a failed close turns a
    // success into 1.
    if (KStsp_prob_rclose(p)) {
        fprintf(stderr, "KStsp_prob_rclose failed\n");
        rc = 1;
    }
    if (rc == 0 && !silent) {
        printf("Done with read_probfile\n");
        fflush(stdout);
    }
    return rc;
}

// Basis snapshots and warm starts: reading, marking, building, loading, and their binary form.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "solver/base/lp/lp_basis.h"
#include "solver/base/util/sfile.h"
#include "tests/solver/cwd_fixture.h"
#include "tests/solver/fail_alloc.h"
#include "tests/solver/lp/tsp_lp.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;
using Bytes_ = std::vector<unsigned char>;

constexpr int kPoints = 16;
constexpr unsigned kSeed = 13;  // its subtour LP stays fractional

class LpBasis : public InTempDir {
protected:
    static void WriteBytes(const std::string& name, const Bytes_& bytes) {
        Write(name, std::string(bytes.begin(), bytes.end()));
    }

    // Reads name's warm start; the reader's result.
    static int ReadWarmstart(const std::string& name, warmstart** w) {
        KS_SFILE* f = KSutil_sopen(name.c_str(), "r");
        EXPECT_NE(f, nullptr);
        if (f == nullptr) return -1;
        int rc = KSlp_sread_warmstart(f, w);
        KSutil_sclose(f);
        return rc;
    }

    static int WriteWarmstart(const std::string& name, const warmstart* w) {
        KS_SFILE* f = KSutil_sopen(name.c_str(), "w");
        EXPECT_NE(f, nullptr);
        if (f == nullptr) return -1;
        int rc = KSlp_swrite_warmstart(f, w);
        EXPECT_EQ(KSutil_sclose(f), 0);
        return rc;
    }
};

std::string Statuses(const lp_basis_info* info) {
    return std::string(info->cstat, info->ccount) + "|" + std::string(info->rstat, info->rcount);
}

// Runs four rounds of the cut loop so the snapshot is read from a fractional optimum with cut rows
// added, not from the bare degree LP.
TEST_F(LpBasis, SnapshotsReadTheLpAndAnswerForEachColumnAndRow) {
    TspLp m(kPoints, kSeed);
    LpResult s = m.CutLoop(4);
    ASSERT_EQ(s.rc, 0);
    lp_basis_info* info = nullptr;
    ASSERT_EQ(KSlp_get_info(m.lp(), &info), 0);
    // The snapshot holds one status byte per column and one per row, so its counts must match the
    // LP's current size.
    ASSERT_EQ(info->ccount, m.Cols());
    ASSERT_EQ(info->rcount, m.Rows());
    // Counts basic members across columns and rows together; an optimal basis has exactly one
    // basic member per row, which is what the check after both loops compares against.
    int basic = 0;
    for (int j = 0; j < info->ccount; ++j) {
        char c = info->cstat[j];
        // Columns may carry three statuses ('0', '1' or '2'), while rows, checked below, carry
        // only two.
        ASSERT_TRUE(c == '0' || c == '1' || c == '2') << "column " << j;
        basic += c == '1';
        // basic_or_upper answers 1 for both '1' and '2', so it is true exactly when the status
        // byte is not '0'.
        EXPECT_EQ(KSlp_info_basic_or_upper(info, j), c != '0');
        // A column between its bounds is basic; one at zero is not at its upper bound.
        if (s.x[j] > 1e-9 && s.x[j] < 1 - 1e-9) {
            EXPECT_EQ(c, '1') << "column " << j;
        }
        if (s.x[j] == 0.0) {
            EXPECT_NE(c, '2') << "column " << j;
        }
    }
    for (int i = 0; i < info->rcount; ++i) {
        char r = info->rstat[i];
        ASSERT_TRUE(r == '0' || r == '1') << "row " << i;
        basic += r == '1';
        // Only a row status of '0' counts as tight; a '1' row is basic and so not reported as
        // tight.
        EXPECT_EQ(KSlp_info_row_tight(info, i), r == '0');
    }
    EXPECT_EQ(basic, m.Rows());
    // An index one before the first or one past the last column answers 0 instead of reading
    // outside the status array; the next line checks the same for rows.
    for (int bad : {-1, info->ccount}) EXPECT_EQ(KSlp_info_basic_or_upper(info, bad), 0);
    for (int bad : {-1, info->rcount}) EXPECT_EQ(KSlp_info_row_tight(info, bad), 0);
    // A second read replaces the first record.
    ASSERT_EQ(KSlp_get_info(m.lp(), &info), 0);
    // Release sets the caller's pointer to null, and a second release of that null pointer must do
    // nothing.
    KSlp_release_info(&info);
    EXPECT_EQ(info, nullptr);
    KSlp_release_info(&info);
}

TEST_F(LpBasis, CreatedSnapshotsStartUnmarkedAndTakeMarksInRange) {
    lp_basis_info* info = nullptr;
    // With no marks yet, every status byte is a NUL, so Statuses gives four NULs, '|', and two
    // NULs.
    ASSERT_EQ(KSlp_create_info(&info, 2, 4), 0);  // rows first
    ASSERT_EQ(info->rcount, 2);
    ASSERT_EQ(info->ccount, 4);
    EXPECT_EQ(Statuses(info), std::string(4, '\0') + "|" + std::string(2, '\0'));
    EXPECT_EQ(KSlp_info_row_tight(info, 0), 0) << "an unmarked byte is not the character '0'";
    // Marks are stored as the characters '1', '0' and '2'. Column 2 and row 0 stay NUL, so the
    // expected string below is "10", NUL, "2", then '|', NUL, "0".
    KSlp_info_mark_col_basic(info, 0);
    KSlp_info_mark_col_lower(info, 1);
    KSlp_info_mark_col_upper(info, 3);
    KSlp_info_mark_row_tight(info, 1);
    // Indices below zero, equal to the count or far past it are ignored by every mark call, so the
    // strings checked below show only the four in-range marks.
    for (int bad : {-1, 4, 100}) {
        KSlp_info_mark_col_basic(info, bad);
        KSlp_info_mark_col_lower(info, bad);
        KSlp_info_mark_col_upper(info, bad);
    }
    for (int bad : {-1, 2}) KSlp_info_mark_row_tight(info, bad);
    EXPECT_EQ(Statuses(info), std::string("10\0" "2", 4) + "|" + std::string("\0" "0", 2));
    // Column 1, marked at its lower bound ('0'), answers 0. Basic column 0 and upper-bound column
    // 3 answer 1.
    EXPECT_EQ(KSlp_info_basic_or_upper(info, 0), 1);
    EXPECT_EQ(KSlp_info_basic_or_upper(info, 1), 0);
    EXPECT_EQ(KSlp_info_basic_or_upper(info, 3), 1);
    EXPECT_EQ(KSlp_info_row_tight(info, 1), 1);
    KSlp_release_info(&info);

    struct Case {
        int rows, cols;
        std::string message;
    };
    // Zero or negative counts are refused with a message that names which count is missing.
    // Columns are checked first, so {2, 0} reports no columns.
    const std::vector<Case> refusals = {
        {2, 0, "No columns in KSlp_create_info\n"},
        {0, 3, "No rows in KSlp_create_info\n"},
        {-1, 3, "No rows in KSlp_create_info\n"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.message);
        ASSERT_EQ(KSlp_create_info(&info, 1, 1), 0);  // replaced even when the new one fails
        CaptureStderr();
        EXPECT_EQ(KSlp_create_info(&info, c.rows, c.cols), 1);
        EXPECT_EQ(GetCapturedStderr(), c.message);
        // On refusal the call leaves a null pointer, not the record that was held before.
        EXPECT_EQ(info, nullptr);
    }
}

TEST_F(LpBasis, WarmStartFileLoadedIntoAFreshLpResolvesInZeroIterations) {
    struct Case {
        std::string name;
        bool norms;
    };
    // The warm start is made in two ways: taken from the LP, which gives row norms, and built from
    // a status snapshot, which gives none. Both must survive the file and restart the same LP.
    for (const Case& c : std::vector<Case>{{"with row norms", true}, {"built from a snapshot", false}}) {
        SCOPED_TRACE(c.name);
        TspLp m(kPoints, kSeed);
        LpResult s = m.CutLoop(4);
        ASSERT_EQ(s.rc, 0);
        warmstart* w = nullptr;
        // Taking the warm start straight from a solved LP copies the norms the engine already
        // holds, so nothing is printed.
        if (c.norms) {
            CaptureStdout();
            ASSERT_EQ(KSlp_get_warmstart(m.lp(), &w), 0);
            EXPECT_EQ(GetCapturedStdout(), "") << "the library keeps norms, nothing to recompute";
            ASSERT_NE(w->rownorms, nullptr);
        } else {
            lp_basis_info* info = nullptr;
            ASSERT_EQ(KSlp_get_info(m.lp(), &info), 0);
            // Building from a snapshot copies only the statuses. The snapshot can be released
            // right after, so the warm start must not refer to it.
            ASSERT_EQ(KSlp_build_warmstart(&w, info), 0);
            KSlp_release_info(&info);
            EXPECT_EQ(w->rownorms, nullptr);
        }
        // The round trip through a file must give back the same counts, status bytes and, when
        // present, norms.
        ASSERT_EQ(WriteWarmstart("basis", w), 0);

        warmstart* back = nullptr;
        ASSERT_EQ(ReadWarmstart("basis", &back), 0);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->ccount, w->ccount);
        EXPECT_EQ(back->rcount, w->rcount);
        EXPECT_EQ(std::string(back->cstat, back->ccount), std::string(w->cstat, w->ccount));
        EXPECT_EQ(std::string(back->rstat, back->rcount), std::string(w->rstat, w->rcount));
        ASSERT_EQ(back->rownorms != nullptr, c.norms);
        if (c.norms) {
            EXPECT_EQ(std::vector<double>(back->rownorms, back->rownorms + back->rcount),
                      std::vector<double>(w->rownorms, w->rownorms + w->rcount));
        }

        // Load builds a second handle from the same data with no basis of its own. A
        // zero-iteration solve then succeeds only if the loaded warm start is already optimal.
        lp_handle* fresh = m.Load();
        ASSERT_EQ(KSlp_load_warmstart(fresh, back), 0);
        EXPECT_EQ(TspLp::Opt(fresh, 1, 0), 0);
        double obj = 0.0;
        ASSERT_EQ(KSlp_objval(fresh, &obj), 0);
        EXPECT_NEAR(obj, s.obj, 1e-9);
        KSlp_release(&fresh);
        KSlp_release_warmstart(&back);
        KSlp_release_warmstart(&w);
        EXPECT_EQ(w, nullptr);
    }
}

TEST_F(LpBasis, BinaryFormByteForByte) {
    char cstat[] = {'0', '1', '2'};
    char rstat[] = {'1', '0'};
    double norms[] = {1.0, 2.5};
    // The fields are given in the order column count, row count, column statuses, row statuses,
    // row norms. A null row norms pointer writes a zero flag.
    warmstart w{3, 2, cstat, rstat, nullptr};
    ASSERT_EQ(WriteWarmstart("plain", &w), 0);
    // Tag, counts, the 2-bit and 1-bit statuses sharing one byte (00 01 10 1 0), the flag.
    EXPECT_EQ(Bytes("plain"), (Bytes_{'Q', 'S', 'O', 0, 0, 0, 0, 3, 0, 0, 0, 2, 0x1A, 0, 0, 0, 0}));
    w.rownorms = norms;
    ASSERT_EQ(WriteWarmstart("norms", &w), 0);
    Bytes_ bytes = Bytes("norms");
    // With norms present the file grows by 20 bytes past the 17 of the plain form. The check after
    // it looks at the four flag bytes that follow the status byte.
    ASSERT_EQ(bytes.size(), 17u + 20u);
    EXPECT_EQ(Bytes_(bytes.begin() + 13, bytes.begin() + 17), (Bytes_{0, 0, 0, 1}));
    warmstart* back = nullptr;
    ASSERT_EQ(ReadWarmstart("norms", &back), 0);
    EXPECT_EQ(std::string(back->cstat, 3), "012");
    EXPECT_EQ(std::string(back->rstat, 2), "10");
    // Norms written in binary come back with exactly equal values, so they are compared without a
    // tolerance.
    EXPECT_EQ(back->rownorms[0], 1.0);
    EXPECT_EQ(back->rownorms[1], 2.5);
    KSlp_release_warmstart(&back);

    // Only the low bit of a row status is kept; a status byte that is no status is refused.
    char odd_rows[] = {'3', '2'};
    // Row statuses '3' and '2' come back as '1' and '0', which shows that only the low bit is
    // written.
    warmstart low{3, 2, cstat, odd_rows, nullptr};
    ASSERT_EQ(WriteWarmstart("low", &low), 0);
    ASSERT_EQ(ReadWarmstart("low", &back), 0);
    EXPECT_EQ(std::string(back->rstat, 2), "10");
    KSlp_release_warmstart(&back);
    // A NUL column status stands for no status at all, so the writer refuses it and returns 1. The
    // stderr it prints is drained without being checked.
    char unmarked[] = {'0', 0, '1'};
    warmstart bad{3, 2, unmarked, rstat, nullptr};
    CaptureStderr();
    EXPECT_EQ(WriteWarmstart("bad", &bad), 1);
    GetCapturedStderr();
}

TEST_F(LpBasis, TagsOfOtherSolversAreIgnored) {
    const Bytes_ body = {0, 0, 0, 1, 0, 0, 0, 1, 0x60, 0, 0, 0, 0};  // column '1', row '1'
    struct Case {
        std::string name;
        Bytes_ tag;
        bool taken;
        std::string err;
    };
    // The own tag and the CPL5 tag are both read. Any other tag gives back 0 with no warm start
    // and a warning that names the tag.
    const std::vector<Case> cases = {
        {"own", {'Q', 'S', 'O', 0}, true, ""},
        {"CPL5", {'C', 'P', 'L', '5'}, true, ""},
        {"other", {'X', 'Y', 'Z', 0}, false, "warmstart for another solver (XYZ) ignored\n"},
        {"own name run on", {'Q', 'S', 'O', 'X'}, false, "warmstart for another solver (QSOX) ignored\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes_ file = c.tag;
        file.insert(file.end(), body.begin(), body.end());
        WriteBytes("tagged", file);
        warmstart* w = nullptr;
        CaptureStderr();
        EXPECT_EQ(ReadWarmstart("tagged", &w), 0);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        ASSERT_EQ(w != nullptr, c.taken);
        if (w) {
            EXPECT_EQ(std::string(w->cstat, 1) + std::string(w->rstat, 1), "11");
            KSlp_release_warmstart(&w);
        }
    }
}

TEST_F(LpBasis, DamagedFilesAreRefusedBeforeAllocating) {
    const Bytes_ tag = {'Q', 'S', 'O', 0};
    // Prefixes the own tag so that each damaged case fails only in the part that follows it.
    auto with_tag = [&](const Bytes_& rest) {
        Bytes_ b = tag;
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    };
    struct Case {
        std::string name;
        Bytes_ file;
        int rc;
        std::string err;  // the cause named, before anything is allocated for the counts
    };
    // Only prefixes of the messages are listed; the check below needs just the cause named
    // somewhere in stderr.
    const std::string statuses = "warmstart statuses need", norms = "warmstart row norms need",
                      negative = "warmstart with";
    // An empty message matches any output. A file that ends right after the tag, or after one
    // count, gives rc 0 and no warm start, while an empty file gives rc 1.
    const std::vector<Case> cases = {
        {"empty file", {}, 1, ""},
        {"tag only", tag, 0, ""},
        {"one count only", with_tag({0, 0, 0, 3}), 0, ""},
        {"negative column count", with_tag({0xff, 0xff, 0xff, 0xfe, 0, 0, 0, 1, 0, 0, 0, 0, 0}), 1, negative},
        {"negative row count", with_tag({0, 0, 0, 1, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}), 1, negative},
        {"huge column count", with_tag({0x7f, 0xff, 0xff, 0xff, 0, 0, 0, 1, 0, 0, 0, 0, 0}), 1, statuses},
        {"huge row count", with_tag({0, 0, 0, 1, 0x7f, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0}), 1, statuses},
        {"statuses cut short", with_tag({0, 0, 0, 40, 0, 0, 0, 0, 0, 0}), 1, statuses},
        {"flag missing", with_tag({0, 0, 0, 1, 0, 0, 0, 1, 0x60}), 1, statuses},
        {"row norms promised, not there", with_tag({0, 0, 0, 1, 0, 0, 0, 2, 0x60, 0, 0, 0, 1, 0}), 1, norms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes("damaged", c.file);
        // Whatever was held before is given up, also when nothing comes back.
        char cs[] = {'1'}, rs[] = {'1'};
        warmstart* w = nullptr;
        lp_basis_info info{1, 1, cs, rs};
        // w holds a built warm start before each read, so the read must give it up even when it
        // returns nothing.
        ASSERT_EQ(KSlp_build_warmstart(&w, &info), 0);
        CaptureStderr();
        EXPECT_EQ(ReadWarmstart("damaged", &w), c.rc);
        std::string err = GetCapturedStderr();
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        // A count near INT_MAX must be refused by the size check before any allocation is tried,
        // so no out-of-memory message may appear.
        EXPECT_EQ(err.find("emory"), std::string::npos) << err;
        EXPECT_EQ(w, nullptr);
    }
}

TEST_F(LpBasis, LoadingRefusesWarmStartsThatDoNotFit) {
    TspLp m(kPoints, kSeed);
    ASSERT_EQ(m.CutLoop(4).rc, 0);
    warmstart* old = nullptr;
    // Kept before the extra row is added, so its row count is one short of the grown LP.
    ASSERT_EQ(KSlp_get_warmstart(m.lp(), &old), 0);
    // One more row: the edges leaving the set {0, 1}.
    TspRow row;
    for (int j = 0; j < m.Cols(); ++j)
        if ((m.Col(j).a <= 1) != (m.Col(j).b <= 1)) row.entries.push_back({j, 1.0});
    ASSERT_EQ(m.AddRows({row}), 0);
    // A re-solve gives a basis that fits the new row. This basis is the one that every refused
    // load below must leave untouched.
    ASSERT_EQ(m.Solve(1).rc, 0);
    lp_basis_info* before = nullptr;
    ASSERT_EQ(KSlp_get_info(m.lp(), &before), 0);

    // The counts are right but one status array is missing; the load treats that the same as
    // having no warm start.
    warmstart no_rows{old->ccount, old->rcount, old->cstat, nullptr, nullptr};
    warmstart no_cols{old->ccount, old->rcount, nullptr, old->rstat, nullptr};
    struct Case {
        std::string name;
        const warmstart* w;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"none", nullptr, "WARNING: no basis in call to load_warmstart\n"},
        {"row statuses missing", &no_rows, "WARNING: no basis in call to load_warmstart\n"},
        {"column statuses missing", &no_cols, "WARNING: no basis in call to load_warmstart\n"},
        {"kept before rows were added", old, "WARNING: warmstart of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureStderr();
        // A refused load still returns 0: it prints a warning and the LP goes on with its current
        // basis.
        EXPECT_EQ(KSlp_load_warmstart(m.lp(), c.w), 0);
        EXPECT_EQ(GetCapturedStderr().substr(0, c.err.size()), c.err);
        lp_basis_info* after = nullptr;
        ASSERT_EQ(KSlp_get_info(m.lp(), &after), 0);
        EXPECT_EQ(Statuses(after), Statuses(before));
        KSlp_release_info(&after);
    }

    // Statuses of the right counts that are no basis are the library's to refuse.
    lp_basis_info* info = nullptr;
    // Every column is marked basic and every row tight. The counts fit, but there are far more
    // basic members than rows, so the layer passes it on and the engine rejects it.
    ASSERT_EQ(KSlp_create_info(&info, m.Rows(), m.Cols()), 0);
    for (int j = 0; j < m.Cols(); ++j) KSlp_info_mark_col_basic(info, j);
    for (int i = 0; i < m.Rows(); ++i) KSlp_info_mark_row_tight(info, i);
    warmstart* all_basic = nullptr;
    ASSERT_EQ(KSlp_build_warmstart(&all_basic, info), 0);
    CaptureStderr();
    EXPECT_NE(KSlp_load_warmstart(m.lp(), all_basic), 0);
    std::string err = GetCapturedStderr();
    // The engine's own complaint comes first; the last 25 characters are exactly the layer's
    // closing line.
    EXPECT_EQ(err.substr(err.size() - 25), "QSload_basis_array failed");
    KSlp_release_warmstart(&all_basic);
    KSlp_release_info(&info);
    KSlp_release_info(&before);
    KSlp_release_warmstart(&old);
    // A zero-iteration solve still succeeds, so the failed load did not disturb the optimal basis.
    EXPECT_EQ(m.Opt(1, 0), 0) << "the LP keeps its optimal basis";
}

TEST_F(LpBasis, BuildingFromAnEmptySnapshotIsRefused) {
    char c[] = {'1'};
    struct Case {
        lp_basis_info info;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{0, 1, c, c}, "No columns in KSlp_info\n"},
        {{1, 0, c, c}, "No rows in KSlp_info\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        warmstart* w = nullptr;
        CaptureStderr();
        EXPECT_EQ(KSlp_build_warmstart(&w, &k.info), 1);
        EXPECT_EQ(GetCapturedStderr(), k.message);
        EXPECT_EQ(w, nullptr);
    }
}

TEST_F(LpBasis, WarmStartOfAHandleWithoutAProblemFailsAndIsReleasedByTheCaller) {
    lp_handle* lp = nullptr;
    // The handle has no problem loaded, so the warm start has no norms to copy and the layer tries
    // to recompute them.
    ASSERT_EQ(KSlp_init(&lp), 0);
    warmstart* w = nullptr;
    CaptureStdout();
    CaptureStderr();
    EXPECT_NE(KSlp_get_warmstart(lp, &w), 0);
    EXPECT_EQ(GetCapturedStdout(), "recomputing rownorms ...\n");
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("QScompute_row_norms failed\n"), std::string::npos) << err;
    // The failed call still hands back an allocated warm start with zero counts, and the caller
    // must release it.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ccount, 0);
    EXPECT_EQ(w->rcount, 0);
    KSlp_release_warmstart(&w);
    KSlp_release(&lp);
}

TEST_F(LpBasis, EveryAllocationFailureIsReportedAndCleanedUp) {
    TspLp m(kPoints, kSeed);
    ASSERT_EQ(m.CutLoop(2).rc, 0);
    warmstart* kept = nullptr;
    // Taken and written while allocation works, so that the read case below has a real file to
    // read.
    ASSERT_EQ(KSlp_get_warmstart(m.lp(), &kept), 0);
    ASSERT_EQ(WriteWarmstart("kept", kept), 0);
    lp_basis_info* snapshot = nullptr;
    ASSERT_EQ(KSlp_get_info(m.lp(), &snapshot), 0);
    // Opened beforehand: the file's own record is not what is tested.
    KS_SFILE* in = KSutil_sopen("kept", "r");
    ASSERT_NE(in, nullptr);

    struct Case {
        std::string name;
        std::function<int()> call;
        std::function<void()> release;
        bool keeps_partial;  // the caller releases what was built
    };
    // These are shared by every case, so after each attempt they are either null or released
    // before the next case runs.
    lp_basis_info* info = nullptr;
    warmstart* w = nullptr;
    const std::vector<Case> cases = {
        {"get_info", [&] { return KSlp_get_info(m.lp(), &info); }, [&] { KSlp_release_info(&info); }, false},
        {"create_info", [&] { return KSlp_create_info(&info, 3, 4); }, [&] { KSlp_release_info(&info); }, false},
        {"build_warmstart", [&] { return KSlp_build_warmstart(&w, snapshot); },
         [&] { KSlp_release_warmstart(&w); }, false},
        {"get_warmstart", [&] { return KSlp_get_warmstart(m.lp(), &w); }, [&] { KSlp_release_warmstart(&w); },
         true},
        {"sread_warmstart",
         [&] {
             // Each attempt reads the same open file from its start; without the rewind the second
             // attempt would find the file already read to its end.
             EXPECT_EQ(KSutil_sfile_rewind(in), 0);
             return KSlp_sread_warmstart(in, &w);
         },
         [&] { KSlp_release_warmstart(&w); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int failures = 0;
        // Limits k = 0, 1, 2, ... let allocation number k fail in turn until the call succeeds.
        // This reaches every allocation the call makes in the order it makes them.
        for (int k = 0;; ++k) {
            ASSERT_LT(k, 10) << "more allocations than expected";
            int rc;
            CaptureStderr();
            {
                FailAllocAfter fail(k);
                rc = c.call();
            }
            std::string err = GetCapturedStderr();
            if (rc == 0) break;
            ++failures;
            EXPECT_EQ(rc, 1);
            // The partial match "emory" accepts both "Out of memory" and "out of memory".
            EXPECT_NE(err.find("emory in KSlp_"), std::string::npos) << err;
            if (!c.keeps_partial) {
                EXPECT_TRUE(info == nullptr && w == nullptr);
            }
            c.release();
        }
        // At least one allocation must have failed, or the loop tested nothing. The release after
        // it frees the successful result.
        EXPECT_GT(failures, 0);
        c.release();
    }
    KSutil_sclose(in);
    KSlp_release_info(&snapshot);
    KSlp_release_warmstart(&kept);
}

}  // namespace

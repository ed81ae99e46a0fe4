/*
 * Tests the script dialect's pattern matcher. A table of cases checks its grammar: braces capture,
 * parentheses only group, and | binds tighter than a sequence. The table also covers backtracking,
 * earliest-start searching, byte classes and the patterns it refuses to parse. RegexMatch reports
 * success and fills a vector with one string per brace, numbered by opening brace. CompiledPattern
 * is checked for validity and group count. The last test matches a million-byte line on a thread
 * with a 256 KB stack.
 */
#include "scripting/script_v2/regex_match.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

using TSPScript::CompiledPattern;
using TSPScript::RegexMatch;

namespace {

struct DialectCase {
    const char* name;
    std::string pattern;
    std::string text;
    bool matches;
    // Expected captures in opening-brace order; empty whenever the match fails.
    std::vector<std::string> groups;
};

TEST(RegexMatch, DialectCases) {
    // A single byte with the high bit set, used to see how classes treat bytes outside ASCII.
    const std::string hi = "\xE9";
    const DialectCase cases[] = {
        // | binds tighter than a sequence: a, then b or c, then d.
        {"alternation between two bytes", "{ab|cd}", "acd", true, {"acd"}},
        {"alternation is not between sequences", "{ab|cd}", "ab", false, {}},
        {"alternation is not between sequences 2", "{ab|cd}", "cd", false, {}},
        {"parenthesised alternatives", "{(ab)|(cd)}", "xcd", true, {"cd"}},
        {"first alternative wins", "{(a)|(ab)}b", "ab", true, {"a"}},
        {"class escapes", "{[0-9\\.\\-]+}", "x-1.5y", true, {"-1.5"}},
        {"tab in a class", "a{[\\t]+}b", "a\t\tb", true, {"\t\t"}},
        {"escaped dollar", "{\\$[a-z]+}", "$ab", true, {"$ab"}},
        {"negated class takes high bytes", "{[^ ]+}", "x" + hi + "y z", true, {"x" + hi + "y"}},
        {"listed class refuses high bytes", "{[a-z]+}", hi + hi, false, {}},
        {"high byte ends a listed run", "{[a-z]+}\n", "ab" + hi + "\n", false, {}},
        {"class never matches the end", "a[^b]", "a", false, {}},
        {"greedy gives back one byte", "{[a-z]+}{[a-z]}!", "abcd!", true, {"abc", "d"}},
        {"star may take nothing", "a{b*}c", "ac", true, {""}},
        {"group repetition gives back", "{(ab)+}{ab}", "ababab", true, {"abab", "ab"}},
        {"earliest start wins over longer", "{[a-c]+}", "xa yabc", true, {"a"}},
        {"not anchored at the start", "dim", "xdim", true, {}},
        {"case sensitive", "dim", "DIM", false, {}},
        {"captures numbered by opening brace", "{a{b}}{c}", "abc", true, {"ab", "b", "c"}},
        {"group outside the match is empty", "{(x)|({y})}", "x", true, {"x", ""}},
        {"empty text never matches", "a*", "", false, {}},
        {"unclosed class does not parse", "[abc", "a", false, {}},
        {"unclosed brace does not parse", "{abc", "abc", false, {}},
        {"stray closer does not parse", "ab)", "ab)", false, {}},
        {"leading repetition does not parse", "+a", "a", false, {}},
        {"repeated empty item does not parse", "(a*)*", "aa", false, {}},
        {"any-character is not in the dialect", "a.c", "abc", false, {}},
        {"trailing backslash does not parse", "a\\", "a", false, {}},
    };
    for (const DialectCase& c : cases) {
        // Starting with a "stale" entry shows that RegexMatch replaces the vector's contents, and
        // leaves it empty on failure, rather than appending.
        std::vector<std::string> groups{"stale"};
        EXPECT_EQ(RegexMatch(c.text, c.pattern, groups), c.matches) << c.name;
        EXPECT_EQ(groups, c.groups) << c.name;
    }
}

TEST(RegexMatch, PatternThatDoesNotParseReportsIt) {
    EXPECT_FALSE(CompiledPattern("[a").IsValid());
    // One brace and one parenthesised group give a count of 1, so only braces are counted.
    CompiledPattern ok("{a}(b)");
    EXPECT_TRUE(ok.IsValid());
    EXPECT_EQ(ok.GroupCount(), 1);
}

// A million-byte line is matched without recursion: a thread with a 256 KB stack suffices.
TEST(RegexMatch, LongLineOnSmallStack) {
    struct Job {
        bool matched = false;
        std::vector<std::string> groups;
        // Starts true, so the check fails unless the second match actually ran and returned false.
        bool unfit = true;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 262144 bytes, far less than the million-byte input, so a match that used stack per byte
    // would not fit.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t t;
    auto body = [](void* arg) -> void* {
        auto* j = static_cast<Job*>(arg);
        std::string number(1000000, '7');
        // Only the outer brace captures, so a successful match yields exactly one group holding
        // the number.
        CompiledPattern p("msgbox([ \t]+){([0-9\\.\\-]+)|(\"([^\"]*)\")}\n");
        j->matched = p.Match("msgbox " + number + "\n", j->groups);
        std::vector<std::string> g;
        // The "x" before the newline fits neither alternative, so this match must fail after
        // scanning the whole run.
        j->unfit = p.Match("msgbox " + number + "x\n", g);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&t, &attr, body, &job), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(job.matched);
    ASSERT_EQ(job.groups.size(), 1u);
    EXPECT_EQ(job.groups[0].size(), 1000000u);
    EXPECT_FALSE(job.unfit);
}

}  // namespace

#pragma once
// The small pattern dialect that recognises script lines: literal bytes, classes, braces that
// capture, parentheses that only group, greedy + and *, and a | that binds tighter than a
// sequence. Matching searches from every start position and takes the first match in
// backtracking order. The engine keeps its choice points on the heap, so a line of any length
// needs no more stack than a short one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TSPScript {

class CompiledPattern {
public:
    // A pattern that does not parse compiles to one that matches nothing.
    explicit CompiledPattern(std::string_view pattern);

    bool IsValid() const { return m_valid; }
    int GroupCount() const { return m_groups; }
    // Searches text; on a match fills groups with every capture's text in group order.
    bool Match(std::string_view text, std::vector<std::string>& groups) const;

    enum class Op : std::uint8_t {
        kByte,    // one byte equal to arg
        kClass,   // one byte in class arg
        kRun,     // a greedy run of at least arg2 bytes of item arg (byte or class), given back one at a time
        kSplit,   // try next first, then target
        kJump,    // continue at target
        kSave,    // capture slot arg takes the position
        kMatch,
    };
    struct Inst {
        Op op;
        bool classItem = false;  // kRun: the repeated item is class arg, else byte arg
        int arg = 0;
        int arg2 = 0;
        int target = 0;
    };

private:
    struct Class {
        bool negated = false;
        bool member[128] = {};
    };
    bool ItemMatches(bool classItem, int arg, unsigned char c) const;

    std::vector<Inst> m_code;
    std::vector<Class> m_classes;
    std::string m_prefix;  // literal bytes every match starts with, to find start positions fast
    int m_groups = 0;
    bool m_valid = false;
    friend class PatternCompiler;
};

// Matches text against pattern; groups receives the captured texts (emptied first).
bool RegexMatch(std::string text, std::string pattern, std::vector<std::string>& groups);

}  // namespace TSPScript

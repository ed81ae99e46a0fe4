/*
 * Compiles the scripts' small pattern dialect into a list of instructions and runs them by
 * backtracking. PatternCompiler parses the pattern into a Node tree by recursive descent. Emit
 * then flattens the tree into CompiledPattern's code, its byte classes and a literal prefix. Any
 * syntax error leaves the pattern invalid and empty. Match tries each start in turn, skipping
 * ahead to the prefix when there is one, and keeps one explicit stack of choice points and capture
 * restores. It returns the captures of the first start that reaches kMatch, and the match need not
 * reach the text's end.
 */
#include "scripting/script_v2/regex_match.h"

#include <memory>

namespace TSPScript {

namespace {

// One parsed construct. The tree lives only while a pattern compiles, and Emit then flattens it
// into instructions.
struct Node {
    enum Kind { kByte, kClass, kGroup, kAlt, kRep } kind = kByte;
    int arg = 0;        // byte value, class index, capture number (-1: none) or minimum count
    std::vector<Node> children;  // group: the sequence; alt: the alternatives; rep: the item
};

// Whether n can match without consuming a byte. A group can when all its parts can, an alternation
// when any branch can, so an empty group gives true and "()*" is refused by ParseRepetition.
bool CanBeEmpty(const Node& n) {
    switch (n.kind) {
        case Node::kByte:
        case Node::kClass: return false;
        case Node::kRep: return n.arg == 0 || CanBeEmpty(n.children[0]);
        case Node::kAlt:
            for (const Node& c : n.children)
                if (CanBeEmpty(c)) return true;
            return false;
        case Node::kGroup:
            for (const Node& c : n.children)
                if (!CanBeEmpty(c)) return false;
            return true;
    }
    return true;
}

}  // namespace

// Recursive descent over the pattern; the depth is the pattern's nesting, never the text's length.
class PatternCompiler {
public:
    // Writes straight into out by appending to its code, classes and prefix, so out must start
    // empty.
    PatternCompiler(std::string_view p, CompiledPattern& out) : m_p(p), m_out(out) {}

    // Parses the whole pattern before emitting anything, so a syntax error leaves no code; only
    // classes pushed during parsing remain, and the constructor clears those.
    bool Compile() {
        std::vector<Node> seq;
        if (!ParseSequence(seq, '\0')) return false;
        if (m_pos != m_p.size()) return false;
        for (const Node& n : seq) Emit(n);
        m_out.m_code.push_back({CompiledPattern::Op::kMatch});
        m_out.m_groups = m_captures;
        // The prefix is the run of literal bytes every match must begin with. For example, "ab{c}"
        // emits kByte a, kByte b, kSave, so the prefix is "ab"; a leading group, class or
        // alternation leaves it empty.
        for (const CompiledPattern::Inst& in : m_out.m_code) {
            if (in.op != CompiledPattern::Op::kByte) break;
            m_out.m_prefix.push_back(static_cast<char>(in.arg));
        }
        return true;
    }

private:
    bool AtEnd() const { return m_pos >= m_p.size(); }

    // Reads items until close or the pattern's end. At top level (close is NUL) it must reach the
    // end; inside a group it must stop on close, so an unclosed "{ab" fails.
    bool ParseSequence(std::vector<Node>& seq, char close) {
        while (!AtEnd() && m_p[m_pos] != close) {
            Node item;
            if (!ParseAlternation(item)) return false;
            seq.push_back(std::move(item));
        }
        return close == '\0' ? AtEnd() : !AtEnd();
    }

    // Alternation binds tighter than concatenation: each sequence item is one alternation of
    // repeated atoms, so "ab|cd" means a, then b or c, then d. Alternatives longer than one byte
    // need their own groups, as in "(ab)|(cd)".
    bool ParseAlternation(Node& out) {
        Node first;
        if (!ParseRepetition(first)) return false;
        if (AtEnd() || m_p[m_pos] != '|') {
            out = std::move(first);
            return true;
        }
        out.kind = Node::kAlt;
        out.children.push_back(std::move(first));
        // A trailing or doubled '|' fails in ParseAtom, so every branch matches something.
        while (!AtEnd() && m_p[m_pos] == '|') {
            ++m_pos;
            Node next;
            if (!ParseRepetition(next)) return false;
            out.children.push_back(std::move(next));
        }
        return true;
    }

    bool ParseRepetition(Node& out) {
        Node atom;
        if (!ParseAtom(atom)) return false;
        if (!AtEnd() && (m_p[m_pos] == '+' || m_p[m_pos] == '*')) {
            // A repeated item that can match nothing would loop without consuming.
            if (CanBeEmpty(atom)) return false;
            out.kind = Node::kRep;
            // arg is the minimum count: 1 for '+', 0 for '*'.
            out.arg = m_p[m_pos] == '+' ? 1 : 0;
            ++m_pos;
            out.children.push_back(std::move(atom));
            // A second suffix, as in "a+*" or "a**", is refused.
            if (!AtEnd() && (m_p[m_pos] == '+' || m_p[m_pos] == '*')) return false;
            return true;
        }
        out = std::move(atom);
        return true;
    }

    bool ParseAtom(Node& out) {
        if (AtEnd()) return false;
        unsigned char c = static_cast<unsigned char>(m_p[m_pos++]);
        switch (c) {
            case '\\':
                if (AtEnd()) return false;
                c = static_cast<unsigned char>(m_p[m_pos++]);
                out.kind = Node::kByte;
                // Only \t is translated. Any other escaped byte stands for itself, so \n is the
                // letter n and \+ a literal plus.
                out.arg = c == 't' ? '\t' : c;
                return true;
            case '[': return ParseClass(out);
            case '{':
            case '(': {
                out.kind = Node::kGroup;
                // Capture numbers are given at the opening brace, so outer groups number before
                // inner ones: in "{a{b}}" group 0 is "ab" and group 1 is "b".
                out.arg = c == '{' ? m_captures++ : -1;
                if (!ParseSequence(out.children, c == '{' ? '}' : ')')) return false;
                ++m_pos;  // the closing brace or parenthesis
                return true;
            }
            // Constructs of other dialects that this one does not have.
            case '}':
            case ')':
            case ']':
            case '|':
            case '+':
            case '*':
            case '?':
            case '.':
            case '^':
            case '$': return false;
            // Every byte not listed above is a literal.
            default:
                out.kind = Node::kByte;
                out.arg = c;
                return true;
        }
    }

    // Reads one class member with the same escapes as ParseAtom, so \] and \- can be listed. It
    // fails when the pattern ends first.
    bool ClassByte(unsigned char* c) {
        if (AtEnd()) return false;
        *c = static_cast<unsigned char>(m_p[m_pos++]);
        if (*c != '\\') return true;
        if (AtEnd()) return false;
        *c = static_cast<unsigned char>(m_p[m_pos++]);
        if (*c == 't') *c = '\t';
        return true;
    }

    bool ParseClass(Node& out) {
        CompiledPattern::Class cls;
        // '^' negates only right after '['.
        if (!AtEnd() && m_p[m_pos] == '^') {
            cls.negated = true;
            ++m_pos;
        }
        for (;;) {
            if (AtEnd()) return false;
            // A ']' right after '[' ends the class at once: "[]" matches no byte and "[^]" matches
            // any byte.
            if (m_p[m_pos] == ']') {
                ++m_pos;
                break;
            }
            unsigned char lo = 0;
            if (!ClassByte(&lo)) return false;
            unsigned char hi = lo;
            // A '-' forms a range only when something other than ']' follows, so in "[a-]" the
            // dash is a member. A reversed range such as "z-a" fails.
            if (m_pos + 1 < m_p.size() && m_p[m_pos] == '-' && m_p[m_pos + 1] != ']') {
                ++m_pos;
                if (!ClassByte(&hi)) return false;
                if (hi < lo) return false;
            }
            // Bytes of 128 and above belong to no listed class.
            for (unsigned v = lo; v <= hi && v < 128; ++v) cls.member[v] = true;
        }
        out.kind = Node::kClass;
        // The node refers to its class by its index in m_classes.
        out.arg = static_cast<int>(m_out.m_classes.size());
        m_out.m_classes.push_back(cls);
        return true;
    }

    int Here() const { return static_cast<int>(m_out.m_code.size()); }
    // Returns the new instruction's index, so Emit can patch its jump targets once the code after
    // it exists.
    int Add(CompiledPattern::Inst in) {
        m_out.m_code.push_back(in);
        return Here() - 1;
    }

    void Emit(const Node& n) {
        using Op = CompiledPattern::Op;
        switch (n.kind) {
            case Node::kByte: Add({Op::kByte, false, n.arg}); break;
            case Node::kClass: Add({Op::kClass, true, n.arg}); break;
            case Node::kGroup:
                // A capture numbered k writes slot 2k at its start and slot 2k+1 at its end.
                if (n.arg >= 0) Add({Op::kSave, false, 2 * n.arg});
                for (const Node& c : n.children) Emit(c);
                if (n.arg >= 0) Add({Op::kSave, false, 2 * n.arg + 1});
                break;
            // Each branch but the last gets a split that tries it first (arg) and falls to the
            // next branch (target), followed by a jump past the whole alternation, so earlier
            // branches are preferred. For "a|b|c" the code is: split, a, jump, split, b, jump, c.
            case Node::kAlt: {
                std::vector<int> jumps;
                for (std::size_t i = 0; i + 1 < n.children.size(); ++i) {
                    int split = Add({Op::kSplit});
                    m_out.m_code[split].arg = Here();
                    Emit(n.children[i]);
                    jumps.push_back(Add({Op::kJump}));
                    m_out.m_code[split].target = Here();
                }
                Emit(n.children.back());
                for (int j : jumps) m_out.m_code[j].target = Here();
                break;
            }
            case Node::kRep: {
                const Node& item = n.children[0];
                // A repeated single byte or class becomes one kRun, which consumes greedily and
                // gives back one byte at a time instead of pushing a choice point per byte.
                if (item.kind == Node::kByte || item.kind == Node::kClass) {
                    Add({Op::kRun, item.kind == Node::kClass, item.arg, n.arg});
                } else if (n.arg == 1) {
                    int loop = Here();
                    Emit(item);
                    int split = Add({Op::kSplit});
                    m_out.m_code[split].arg = loop;
                    m_out.m_code[split].target = Here();
                } else {
                    int split = Add({Op::kSplit});
                    m_out.m_code[split].arg = Here();
                    Emit(item);
                    Add({Op::kJump, false, 0, 0, split});
                    m_out.m_code[split].target = Here();
                }
                break;
            }
        }
    }

    std::string_view m_p;
    CompiledPattern& m_out;
    // Read position in m_p.
    std::size_t m_pos = 0;
    // Capturing groups opened so far, which is also the next group's number.
    int m_captures = 0;
};

CompiledPattern::CompiledPattern(std::string_view pattern) {
    m_valid = PatternCompiler(pattern, *this).Compile();
    // An invalid pattern keeps no code, classes or prefix and has zero groups, so Match rejects it
    // at once.
    if (!m_valid) {
        m_code.clear();
        m_classes.clear();
        m_prefix.clear();
        m_groups = 0;
    }
}

// A byte item compares c to arg; a class item looks c up in class arg. A byte of 128 or more
// belongs only to a negated class.
bool CompiledPattern::ItemMatches(bool classItem, int arg, unsigned char c) const {
    if (!classItem) return c == arg;
    const Class& cls = m_classes[static_cast<std::size_t>(arg)];
    if (c >= 128) return cls.negated;
    return cls.member[c] != cls.negated;
}

namespace {

// A choice point, or the old value of a capture slot to put back when backtracking passes it.
struct Backtrack {
    enum Kind : std::uint8_t { kThread, kRestore, kGiveBack } kind;
    int pc;          // thread, give-back: where to go on
    std::size_t a;   // thread: position; restore: slot; give-back: the least position
    std::size_t b;   // restore: old value; give-back: the present position
};

// Marks a capture slot that has not been written.
constexpr std::size_t kUnset = static_cast<std::size_t>(-1);

}  // namespace

// Tries starts from left to right and keeps the first where the code reaches kMatch, taking
// choices in the order the code prefers. On success groups gets one string per capture; on failure
// it stays empty.
bool CompiledPattern::Match(std::string_view text, std::vector<std::string>& groups) const {
    groups.clear();
    if (!m_valid) return false;
    const std::size_t n = text.size();
    std::vector<std::size_t> slots;
    std::vector<Backtrack> stack;
    std::size_t start = 0;
    // Starts run from 0 to n-1, so an empty text gives false even for a pattern that could match
    // nothing.
    while (start < n) {
        if (!m_prefix.empty()) {
            // Skips to the next place the literal prefix occurs, since no match can start anywhere
            // else; if none is left, there is no match.
            start = text.find(m_prefix, start);
            if (start == std::string_view::npos) return false;
        }
        // Each start begins with fresh slots and an empty stack.
        slots.assign(2 * static_cast<std::size_t>(m_groups), kUnset);
        stack.clear();
        int pc = 0;
        std::size_t sp = start;
        bool matched = false;
        for (;;) {
            const Inst& in = m_code[static_cast<std::size_t>(pc)];
            bool fail = false;
            switch (in.op) {
                case Op::kByte:
                case Op::kClass:
                    if (sp < n && ItemMatches(in.op == Op::kClass, in.arg, static_cast<unsigned char>(text[sp]))) {
                        ++sp;
                        ++pc;
                    } else {
                        fail = true;
                    }
                    break;
                case Op::kRun: {
                    std::size_t end = sp;
                    while (end < n && ItemMatches(in.classItem, in.arg, static_cast<unsigned char>(text[end]))) ++end;
                    // least is where the run must reach: the start plus the minimum count, 0 or 1.
                    std::size_t least = sp + static_cast<std::size_t>(in.arg2);
                    if (end < least) {
                        fail = true;
                        break;
                    }
                    // One give-back entry stands for every shorter run. With "a*" over "aaa" from
                    // 0, end is 3, and later failures retry at 2, 1 and 0; the entry is dropped on
                    // reaching least.
                    if (end > least) stack.push_back({Backtrack::kGiveBack, pc + 1, least, end});
                    sp = end;
                    ++pc;
                    break;
                }
                case Op::kSplit:
                    // Goes on with arg and records target, at the current position, to try on
                    // failure.
                    stack.push_back({Backtrack::kThread, in.target, sp, 0});
                    pc = in.arg;
                    break;
                case Op::kJump: pc = in.target; break;
                case Op::kSave:
                    // Pushes the slot's old value so that a later failure undoes this capture.
                    stack.push_back({Backtrack::kRestore, 0, static_cast<std::size_t>(in.arg),
                                     slots[static_cast<std::size_t>(in.arg)]});
                    slots[static_cast<std::size_t>(in.arg)] = sp;
                    ++pc;
                    break;
                // Ends at once; the rest of the text is not required to match.
                case Op::kMatch: matched = true; break;
            }
            if (matched) break;
            if (!fail) continue;
            // Back to the latest choice point, putting captures back on the way.
            bool resumed = false;
            while (!stack.empty() && !resumed) {
                Backtrack& top = stack.back();
                switch (top.kind) {
                    case Backtrack::kRestore:
                        slots[top.a] = top.b;
                        stack.pop_back();
                        break;
                    case Backtrack::kThread:
                        pc = top.pc;
                        sp = top.a;
                        stack.pop_back();
                        resumed = true;
                        break;
                    case Backtrack::kGiveBack:
                        pc = top.pc;
                        // Resumes one byte shorter. The entry stays for further retries until b
                        // meets a.
                        sp = --top.b;
                        if (top.b == top.a) stack.pop_back();
                        resumed = true;
                        break;
                }
            }
            // Nothing is left to try, so this start fails and the next one is tried.
            if (!resumed) break;
        }
        if (matched) {
            groups.reserve(static_cast<std::size_t>(m_groups));
            for (int g = 0; g < m_groups; ++g) {
                std::size_t b = slots[2 * static_cast<std::size_t>(g)];
                std::size_t e = slots[2 * static_cast<std::size_t>(g) + 1];
                // Group g spans slots 2g and 2g+1; a group left unset gives an empty string.
                groups.emplace_back(b == kUnset || e == kUnset ? std::string() : std::string(text.substr(b, e - b)));
            }
            return true;
        }
        ++start;
    }
    return false;
}

// Compiles pattern anew on every call and returns Match's result; an invalid pattern gives false
// with groups empty.
bool RegexMatch(std::string text, std::string pattern, std::vector<std::string>& groups) {
    groups.clear();
    CompiledPattern compiled(pattern);
    return compiled.Match(text, groups);
}

}  // namespace TSPScript

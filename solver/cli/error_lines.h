#pragma once
// The error lines of one solve as ovix_solve tells them: each distinct line once with its count.

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The engine's error lines of one solve, each distinct line once with its count, in the order
// they first came. A long failing run can write many lines that differ only in their figures: the
// first kMaxDistinct are kept, the rest only counted, and over-long lines are cut.
class ErrorLines {
public:
    static constexpr std::size_t kMaxDistinct = 1000;
    static constexpr std::size_t kMaxLength = 400;

    void Add(const char* buf, size_t size) {
        pending_.append(buf, size);
        size_t nl;
        while ((nl = pending_.find('\n')) != std::string::npos) {
            Count(pending_.substr(0, nl));
            pending_.erase(0, nl + 1);
        }
        // A line without an end, however long, is kept only up to what is shown of it.
        if (pending_.size() > kMaxLength + 1) pending_.resize(kMaxLength + 1);
    }
    void Finish() {
        if (!pending_.empty()) Count(pending_);
        pending_.clear();
    }
    const std::vector<std::pair<std::string, long long>>& Distinct() const { return lines_; }
    long long Others() const { return others_; }
    bool Empty() const { return lines_.empty() && others_ == 0; }

private:
    void Count(std::string line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kMaxLength) line = line.substr(0, kMaxLength) + "...";
        auto it = index_.find(line);
        if (it != index_.end()) {
            lines_[it->second].second++;
        } else if (lines_.size() < kMaxDistinct) {
            index_.emplace(line, lines_.size());
            lines_.emplace_back(line, 1);
        } else {
            others_++;
        }
    }
    std::string pending_;
    std::map<std::string, size_t> index_;
    std::vector<std::pair<std::string, long long>> lines_;
    long long others_ = 0;
};

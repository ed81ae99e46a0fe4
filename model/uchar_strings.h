#pragma once
// Containers of heap byte strings (paths of point numbers ended by 255) for the breadth-first
// and depth-first path searches. Each string is owned by the container while it is held, so
// whatever is left when a search stops early is freed with the container.

#include <deque>
#include <memory>
#include <queue>
#include <stack>

using UCharString = std::unique_ptr<unsigned char[]>;

class UCharStringQueue : public std::queue<UCharString, std::deque<UCharString>> {
public:
    virtual ~UCharStringQueue() = default;
};

class UCharStringStack : public std::stack<UCharString, std::deque<UCharString>> {
public:
    virtual ~UCharStringStack() = default;
};

#pragma once
// Runs a function on a thread with a small stack, to show that a walk as deep as the graph
// keeps its depth on the heap.

#include <pthread.h>

#include <cstddef>
#include <functional>

// Returns false when the thread could not be started; the function ran to its end otherwise.
inline bool run_on_small_stack(size_t stack_bytes, const std::function<void()>& fn)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    if (pthread_attr_setstacksize(&attr, stack_bytes) != 0) {
        pthread_attr_destroy(&attr);
        return false;
    }
    std::function<void()> call = fn;
    pthread_t th;
    int rc = pthread_create(
        &th, &attr,
        [](void* arg) -> void* {
            (*static_cast<std::function<void()>*>(arg))();
            return nullptr;
        },
        &call);
    pthread_attr_destroy(&attr);
    if (rc != 0) return false;
    pthread_join(th, nullptr);
    return true;
}

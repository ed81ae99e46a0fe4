#include "app/queued_call.h"

#include <QThread>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace {

std::mutex g_posting;

// Sets the waiter's flag when the call is done with, run or dropped: the closure that holds it
// is destroyed either way.
struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
    std::exception_ptr error;
};

class FinishOnDestroy {
public:
    explicit FinishOnDestroy(Waiter& w) : m_waiter(&w) {}
    FinishOnDestroy(const FinishOnDestroy&) = delete;
    FinishOnDestroy& operator=(const FinishOnDestroy&) = delete;
    ~FinishOnDestroy() {
        // Notified under the lock, so the waiter cannot go away before the notification is done.
        std::lock_guard<std::mutex> lock(m_waiter->mutex);
        m_waiter->finished = true;
        m_waiter->cv.notify_one();
    }
    Waiter& waiter() const { return *m_waiter; }

private:
    Waiter* m_waiter;
};

}  // namespace

void PostToThreadOf(QObject* receiver, std::function<void()> f) {
    if (QThread::currentThread() == receiver->thread()) {
        f();
        return;
    }
    // Held while Qt builds and posts the call, and taken by the receiver before it runs it.
    std::lock_guard<std::mutex> lock(g_posting);
    QMetaObject::invokeMethod(receiver, [f = std::move(f)] {
        { std::lock_guard<std::mutex> seen(g_posting); }
        f();
    }, Qt::QueuedConnection);
}

void CallOnThreadOf(QObject* receiver, const std::function<void()>& f) {
    if (QThread::currentThread() == receiver->thread()) {
        f();
        return;
    }
    Waiter waiter;
    auto finish = std::make_shared<FinishOnDestroy>(waiter);
    PostToThreadOf(receiver, [&f, finish = std::move(finish)]() mutable {
        try {
            f();
        } catch (...) {
            finish->waiter().error = std::current_exception();
        }
        finish.reset();  // wakes the caller
    });
    std::unique_lock<std::mutex> lock(waiter.mutex);
    waiter.cv.wait(lock, [&] { return waiter.finished; });
    if (waiter.error) std::rethrow_exception(waiter.error);
}

#pragma once
// Calls onto a QObject's thread from another thread, queued through its event loop.
//
// Qt is not built with ThreadSanitizer, so the order that its queued and blocking queued calls
// give (the call's data written by the poster before the receiver reads it, and back) is
// invisible to the race detector, which then reports every such hand-over as a race. These
// calls add that order in a form it sees: the call is posted under a mutex that the receiver
// takes before it runs it, and a waiting caller waits on a condition variable.

#include <QObject>
#include <functional>

// Runs f on receiver's thread: at once when called there, else queued without waiting.
void PostToThreadOf(QObject* receiver, std::function<void()> f);

// Runs f on receiver's thread and waits for it: at once when called there. Should the call be
// dropped (the receiver destroyed first), the caller stops waiting without f having run.
void CallOnThreadOf(QObject* receiver, const std::function<void()>& f);

#pragma once
// Lets the interface thread catch up: queued events handled and deferred deletions done.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

inline void Settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

#include "platform/qt/WorkAside.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <exception>
#include <memory>

void workAside(const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    // A thread of the toolkit's own: laying out text there may start the
    // toolkit's timers.
    const std::unique_ptr<QThread> aside(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        // Wakes the loop below, which may be waiting for events.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    }));
    aside->start();
    while (!done) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    aside->wait();
    if (failure) std::rethrow_exception(failure);
}

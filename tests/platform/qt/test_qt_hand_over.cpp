#include "platform/qt/TQtUiHandOver.h"
#include "engine/TSimRealTimeSourceDouble.h"
#include "engine/TVclErgoDriver.h"
#include "platform/base/Errors.h"
#include "signal/TBufferedSignal.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The interface tests' main() made the application.
QCoreApplication& application()
{
    return *QCoreApplication::instance();
}

// Ends a loop that would otherwise hang the suite when a step is never served.
void guardLoop(QEventLoop& loop)
{
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
}

}  // namespace

TEST(QtHandOver, stepIsServedInsideANestedEventLoop)
{
    application();
    TQtUiHandOver handOver;
    QEventLoop outer;
    guardLoop(outer);
    bool ranInNested = false;
    bool inNested = false;
    std::thread worker;
    QTimer::singleShot(0, &outer, [&] {
        // A modal dialog opened by an earlier step: the next hand-over must
        // be served by its loop, not wait for the outer one.
        QEventLoop nested;
        guardLoop(nested);
        worker = std::thread([&] {
            handOver.runOnUiThread([&] {
                ranInNested = inNested;
                nested.quit();
            });
        });
        inNested = true;
        nested.exec();
        inNested = false;
        outer.quit();
    });
    EXPECT_EQ(outer.exec(), 0);
    worker.join();
    EXPECT_TRUE(ranInNested);
}

TEST(QtHandOver, exceptionCrossesBackToTheWorker)
{
    application();
    TQtUiHandOver handOver;
    QEventLoop loop;
    guardLoop(loop);
    std::string caught;
    std::thread worker([&] {
        try {
            handOver.runOnUiThread([] { throw EAppError("step failed"); });
        } catch (const EAppError& e) {
            caught = e.what();
        }
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    EXPECT_EQ(loop.exec(), 0);
    worker.join();
    EXPECT_EQ(caught, "step failed");
}

TEST(QtHandOver, stopWhileAStepIsPendingServesItWithoutAnEventLoop)
{
    application();
    TQtUiHandOver handOver;
    std::atomic<bool> queued{false};
    std::atomic<bool> ended{false};
    int served = 0;
    std::thread worker([&] {
        queued = true;
        handOver.runOnUiThread([&] { ++served; });
        ended = true;
        handOver.wake();
    });
    while (!queued) std::this_thread::yield();
    std::this_thread::sleep_for(10ms);  // the step is now waiting in the queue
    handOver.serveUntil([&] { return ended.load(); });
    worker.join();
    EXPECT_EQ(served, 1);
    // The wake-up event posted for the step finds nothing left to do.
    QCoreApplication::processEvents();
    EXPECT_EQ(served, 1);
}

namespace {

class TCountingObserver : public IErgoDriverObserver {
public:
    void onData(TErgoDriver*) override { ++blocks; }
    void onStopped(TErgoDriver*) override { ++stops; }
    void onError(TErgoDriver*, const char*) override { ++errors; }
    int blocks = 0;
    int stops = 0;
    int errors = 0;
};

}  // namespace

TEST(QtHandOver, acquisitionRunsThroughTheEventLoopAndStopsFromInsideIt)
{
    application();
    TTempDir dir;
    std::string bytes(13 * 8 * 50, '\0');  // 50 frames of 0.0 mV
    writeFileBytes(dir.file("demo.ecg"), bytes);
    TQtUiHandOver handOver;
    TSimRealTimeSourceDouble source(dir.file("demo.ecg").c_str(), 13, 250, 2.0, 2, 10, 0);
    source.setPacing(20);
    TBufferedSignal<short> signal(1024, 20480, 13, 250);
    TCountingObserver observer;
    TVclErgoDriver driver(&source, &signal, handOver);
    driver.observers.push_back(&observer);

    QEventLoop loop;
    guardLoop(loop);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Stopping from a handler of the loop, while the worker may be in
        // the middle of a hand-over: stop serves it.
        if (signal.getSampleCount() >= 500) {
            driver.stop();
            loop.quit();
        }
    });
    poll.start(1);
    driver.start();
    EXPECT_EQ(loop.exec(), 0);
    EXPECT_GE(signal.getSampleCount(), 500);
    EXPECT_GT(observer.blocks, 0);
    EXPECT_EQ(observer.stops, 0);
    EXPECT_EQ(observer.errors, 0);
}

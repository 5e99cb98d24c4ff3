/*
 * Tests a hand-over in which a worker thread's runOnUiThread queues a step and blocks until
 * another thread runs it through pump, pumpUntil or serveUntil. An exception thrown by the step is
 * thrown again in the worker. A step asked from the test's own thread runs at once, leaving pump
 * nothing to serve. serveUntil keeps serving until its predicate holds, and the worker calls wake
 * after setting the flag that the predicate reads.
 */
#include "platform/threading/TPumpedUiHandOver.h"
#include "platform/base/Errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

TEST(PumpedHandOver, workerWaitsUntilTheStepRanOnThePumpingThread)
{
    TPumpedUiHandOver handOver;
    std::atomic<bool> returned{false};
    // Starts true so that the check below also fails if the step never ran.
    bool returnedBeforeTheStep = true;
    std::thread::id ranOn;
    std::thread worker([&] {
        handOver.runOnUiThread([&] {
            ranOn = std::this_thread::get_id();
            returnedBeforeTheStep = returned.load();
        });
        returned = true;
    });
    EXPECT_TRUE(handOver.pumpUntil([&] { return returned.load(); }, 5s));
    EXPECT_FALSE(returnedBeforeTheStep) << "the worker must block until the step has been served";
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(PumpedHandOver, exceptionOfTheStepIsThrownAgainInTheWorker)
{
    TPumpedUiHandOver handOver;
    std::string caught;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        try {
            handOver.runOnUiThread([] { throw ETextError("error opening file"); });
        } catch (const ETextError& e) {
            caught = e.what();
        }
        finished = true;
    });
    EXPECT_TRUE(handOver.pumpUntil([&] { return finished.load(); }, 5s));
    worker.join();
    EXPECT_EQ(caught, "error opening file");
}

TEST(PumpedHandOver, stepsFromTheUiThreadRunAtOnce)
{
    TPumpedUiHandOver handOver;
    int runs = 0;
    handOver.runOnUiThread([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(handOver.pump(), 0);
}

TEST(PumpedHandOver, serveUntilKeepsServingAWorkerThatIsBeingJoined)
{
    // The shape of stopping an acquisition: the worker still has hand-overs
    // to make after it was asked to end, and the joining thread serves them.
    TPumpedUiHandOver handOver;
    std::atomic<bool> ended{false};
    int served = 0;
    std::thread worker([&] {
        // Each of the five hand-overs blocks until it is served, so served reaches 5 only if
        // serveUntil keeps serving until ended is set.
        for (int i = 0; i < 5; ++i) handOver.runOnUiThread([&] { ++served; });
        ended = true;
        handOver.wake();
    });
    handOver.serveUntil([&] { return ended.load(); });
    worker.join();
    EXPECT_EQ(served, 5);
}

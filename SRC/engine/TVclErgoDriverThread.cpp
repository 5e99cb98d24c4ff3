/*
 * Runs acquisition on its own thread: it starts the source, polls until more than a twentieth of a
 * second of whole frames is queued, reads up to one second of them, zeroes the cleared leads and
 * has the user-interface thread append the block, then run OnData. terminate wakes the poll's
 * sleep; waitFor serves hand-overs until the body is finished, then joins.
 */
#include "engine/TVclErgoDriverThread.h"

#include "engine/TSource.h"
#include "platform/base/Errors.h"
#include "platform/i18n/Translation.h"
#include "signal/TSignal.h"

#include <algorithm>
#include <cstring>

TVclErgoDriverThread::TVclErgoDriverThread(TSource* source, TSignal* signal,
                                           const std::vector<std::atomic<unsigned char>>* clearLeads,
                                           IUiHandOver& handOver)
    : source(source), signal(signal), clearLeads(clearLeads), uiHandOver(handOver)
{
}

TVclErgoDriverThread::~TVclErgoDriverThread()
{
    if (!thread.joinable()) return;
    terminate();
    waitFor();
}

void TVclErgoDriverThread::resume()
{
    if (thread.joinable()) return;
    thread = std::thread([this] {
        execute();
        // Set before the wake so serveUntil's check sees it and waitFor stops serving.
        finished = true;
        uiHandOver.wake();
    });
}

void TVclErgoDriverThread::terminate()
{
    {
        // Set under the sleep lock so a sleepFor between its check and its wait cannot miss the
        // notification.
        std::lock_guard guard(sleepLock);
        terminated = true;
    }
    sleepWake.notify_all();
}

void TVclErgoDriverThread::waitFor()
{
    if (!thread.joinable()) return;
    // A plain join could hang while the body waits for the user-interface thread to run a
    // hand-over.
    uiHandOver.serveUntil([this] { return finished.load(); });
    thread.join();
}

void TVclErgoDriverThread::appendBlock()
{
    signal->appendData(buffer.data(), static_cast<unsigned>(bytesRead));
}

void TVclErgoDriverThread::handOver(const THandler& step)
{
    if (step) uiHandOver.runOnUiThread(step);
}

void TVclErgoDriverThread::sleepFor(std::chrono::milliseconds duration)
{
    std::unique_lock lock(sleepLock);
    sleepWake.wait_for(lock, duration, [this] { return terminated.load(); });
}

void TVclErgoDriverThread::execute()
{
    const int sampleBytes = signal->getSampleBits() / 8;
    const int frameBytes = signal->getChannelCount() * signal->getSampleBits() / 8;
    const int rate = signal->getSamplingRate();
    // The loop waits for more than rate / 20 frames: at 500 samples per second, at least 26.
    const int minFrames = rate / 20;
    buffer.assign(static_cast<size_t>(rate) * static_cast<size_t>(frameBytes), 0);
    bool failed = false;
    bool threw = false;
    try {
        source->start();
        while (!terminated && source->isOk() && !failed) {
            // With frameBytes of zero nothing is ever read; the loop only polls.
            int frames = frameBytes > 0 ? source->getAvailable() / frameBytes : 0;
            if (frames <= minFrames) {
                sleepFor(std::chrono::milliseconds(10));
                continue;
            }
            // At most one second per pass, the buffer's size.
            frames = std::min(frames, rate);
            const int wanted = frames * frameBytes;
            std::memset(buffer.data(), 0, static_cast<size_t>(wanted));
            bytesRead = source->read(buffer.data(), wanted);
            // A short read ends the loop as a failure and brings OnStopped.
            if (bytesRead < 0 || bytesRead < wanted) {
                failed = true;
                break;
            }
            for (int c = 0; c < signal->getChannelCount(); ++c) {
                // A nonzero flag mutes that lead: its sample is zeroed in every frame of the
                // block.
                if ((*clearLeads)[static_cast<size_t>(c)].load(std::memory_order_relaxed) == 0) continue;
                for (int j = 0; j < frames; ++j) {
                    std::memset(buffer.data() + j * frameBytes + c * sampleBytes, 0, static_cast<size_t>(sampleBytes));
                }
            }
            uiHandOver.runOnUiThread([this] { appendBlock(); });
            handOver(OnData);
        }
        // Not when the loop ended on terminate alone.
        if (!source->isOk() || failed) handOver(OnStopped);
        source->stop();
    } catch (const ETextError&) {
        // A plain-text failure of a model class is not the class library's
        // exception: it gets the general text.
        errorText = i18n::translate("Error no especificado de la aplicación");
        threw = true;
    } catch (const std::exception& e) {
        errorText = std::string("Error: ") + e.what();
        threw = true;
    } catch (...) {
        errorText = i18n::translate("Error no especificado de la aplicación");
        threw = true;
    }
    if (threw) {
        // Nobody reads the source after an error: stop its producer, or it
        // keeps filling its queue until the session ends.
        try {
            source->stop();
        } catch (...) {
        }
        try {
            handOver(OnError);
        } catch (...) {
            // An observer that fails while being told of a failure has
            // nobody left to tell.
        }
    }
    buffer.clear();
    buffer.shrink_to_fit();
}

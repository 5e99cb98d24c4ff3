/*
 * Serves the running test as one read-only signal and beat list: what the study's recording
 * already holds is read from it, and later samples come from the manager's backlog of refused
 * writes or its live signal. TTestSignal copies the study signal's layout once and takes its
 * length from the manager at each follow(), so reads past the last follow() give 0. TTestBeatList
 * puts the manager's unwritten beats after the stored ones and throws on every change.
 */
#include "engine/TErgoManagerTestRecording.h"

#include "engine/TErgoRecording.h"
#include "platform/base/Errors.h"
#include "signal/TBufferedSignal.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"

#include <algorithm>
#include <memory>

// --- TTestSignal -------------------------------------------------------------

TErgoManager::TTestSignal::TTestSignal(const TErgoManager& owner) : manager(owner)
{
    const TSignal* recorded = manager.study->signal;
    channelCount = recorded->getChannelCount();
    samplingRate = recorded->getSamplingRate();
    sampleBits = recorded->getSampleBits();
    setResolution(recorded->getResolution());
    setGain(recorded->getGainMin(), recorded->getGainMax());
    for (int c = 0; c < channelCount; ++c) {
        auto channel = std::make_unique<TChannel>(this, c);
        channel->setName(recorded->getChannel(c)->getName());
        setChannel(c, std::move(channel));
    }
}

TErgoManager::TTestSignal::~TTestSignal()
{
    releaseBlocks();
}

void TErgoManager::TTestSignal::follow()
{
    // An end before the start gives 0 rather than a negative length, so every read then returns 0.
    sampleCount = std::max(0, manager.endSample - manager.startSample);
}

int TErgoManager::TTestSignal::unwrittenSample(int channel, int liveIndex) const
{
    // What a refused write left behind is in the backlog, and what came
    // after the last refusal is still in the live ring.
    const int channels = manager.signal->getChannelCount();
    if (channel >= channels) return 0;
    // heldFrames is interleaved by channel, and heldFront frames at its head are already consumed.
    // E.g. 3 channels, 30 entries, heldFront 4: 6 frames for live indices heldStart to heldStart +
    // 5, and heldStart + 2 reads entry (4 + 2) * 3 + channel.
    const int held = static_cast<int>(manager.heldFrames.size()) / channels - manager.heldFront;
    if (liveIndex >= manager.heldStart && liveIndex < manager.heldStart + held) {
        const size_t frame = static_cast<size_t>(manager.heldFront + liveIndex - manager.heldStart);
        return manager.heldFrames[frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
    }
    return manager.signal->getSample(channel, liveIndex);
}

int TErgoManager::TTestSignal::getSample(int channel, int index)
{
    if (index < 0 || index >= sampleCount || channel < 0 || channel >= channelCount) return 0;
    TSignal* recorded = manager.study->signal;
    // Later indices are counted from the test's start sample to become live indices.
    if (index < recorded->getSampleCount()) return recorded->getSample(channel, index);
    return unwrittenSample(channel, manager.startSample + index);
}

void TErgoManager::TTestSignal::getSamples(int channel, int first, int count, double* out)
{
    if (count <= 0) return;
    // The recorded stretch in one read, as the recording serves it.
    TSignal* recorded = manager.study->signal;
    // Counts the indices from max(first, 0) up to the least of first + count, the recorded count
    // and the test length. E.g. first -2, count 10, 5 recorded, length 8: out[0..1] are zeroed,
    // indices 0 to 4 go to out[2..6] in one read, and 5 to 7 are filled by the loop below.
    const int fromFile = std::min(first + count, std::min(recorded->getSampleCount(), sampleCount)) - std::max(first, 0);
    int i = 0;
    if (fromFile > 0 && channel >= 0 && channel < channelCount) {
        for (; first + i < 0; ++i) out[i] = 0.0;
        recorded->getSamples(channel, first + i, fromFile, out + i);
        i += fromFile;
    }
    // The rest, and every sample of an out-of-range channel, goes through getSample, which gives 0
    // outside the test.
    for (; i < count; ++i) out[i] = getSample(channel, first + i);
}

// --- TTestBeatList -----------------------------------------------------------

int TErgoManager::TTestBeatList::getCount()
{
    return manager.study->beats->getCount() + static_cast<int>(manager.unwrittenBeats.size());
}

bool TErgoManager::TTestBeatList::getBeat(int id, TBeat& out)
{
    if (id < 0) return false;
    const int stored = manager.study->beats->getCount();
    // Ids past the stored beats index the manager's unwritten beats in order.
    if (id < stored) return manager.study->beats->getBeat(id, out);
    const size_t waiting = static_cast<size_t>(id - stored);
    if (waiting >= manager.unwrittenBeats.size()) return false;
    out = manager.unwrittenBeats[waiting];
    return true;
}

int TErgoManager::TTestBeatList::addBeat(const TBeat&)
{
    throw ETextError("TErgoManager::TTestBeatList::addBeat : read only");
}

void TErgoManager::TTestBeatList::updateBeat(const TBeat&)
{
    throw ETextError("TErgoManager::TTestBeatList::updateBeat : read only");
}

void TErgoManager::TTestBeatList::markDeleted(int)
{
    throw ETextError("TErgoManager::TTestBeatList::markDeleted : read only");
}

void TErgoManager::TTestBeatList::markRestored(int)
{
    throw ETextError("TErgoManager::TTestBeatList::markRestored : read only");
}

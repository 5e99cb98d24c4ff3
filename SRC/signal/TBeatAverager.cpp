/*
 * Keeps the beats of the last windowSeconds and rebuilds every average from scratch on each
 * addition: it picks a reference lead, keeps the beats with a regular RR, and adds each one's
 * mean-removed windows with weight 1/count. The windows deque runs alongside the beats deque and
 * caches each beat's cut windows, so a beat whose samples cannot change is not read from the
 * signal again.
 */
#include "signal/TBeatAverager.h"

#include "signal/TBufferedSignal.h"
#include "signal/TSignal.h"

#include <algorithm>
#include <cstdint>

namespace {

bool hasUprightR(const TBeat& beat, int lead) {
    return beat.hasLeadValue(lead, TBeat::lvR) && beat.getLeadValue(lead, TBeat::lvQRSPolarity) == 1.0;
}

}  // namespace

TBeatAverager::TBeatAverager(TSignal* signal_, TBeatList* beats_, double windowSeconds_)
    : windowSeconds(windowSeconds_),
      signal(signal_),
      beatList(beats_),
      length(averagedBeatLength(signal_->getSamplingRate())),
      triggerIndex(static_cast<int>(0.3 * signal_->getSamplingRate())) {
    averages.reserve(16);
    for (int i = 0; i < 16; ++i) averages.emplace_back(length);
    // Only short and double rings forget old samples; for any other signal ringSize stays 0, and
    // oldestHeld then accepts every start.
    if (auto* ring = dynamic_cast<TBufferedSignal<short>*>(signal)) ringSize = ring->getBufferSize();
    if (auto* ring = dynamic_cast<TBufferedSignal<double>*>(signal)) ringSize = ring->getBufferSize();
    reset();
}

TBeatAverager::~TBeatAverager() = default;

void TBeatAverager::reset() {
    beats.clear();
    windows.clear();
    beatCount = 0;
    for (int i = 0; i < signal->getChannelCount(); ++i) {
        for (int k = 0; k < length; ++k) averages[i].data[k] = 0.0;
    }
}

bool TBeatAverager::addBeat(const TBeat& beat) {
    beats.push_back(beat);
    windows.emplace_back();
    // With a 10 s window, a new beat at 25.0 s drops a beat at 15.0 s (difference 10) but keeps
    // one at 15.1 s; windows is popped alike so both deques stay aligned.
    while (!beats.empty() && beat.time - beats.front().time >= windowSeconds) {
        beats.pop_front();
        windows.pop_front();
    }
    return computeAverages();
}

Vector TBeatAverager::getAverage(int lead) const { return averages[lead]; }

Vector TBeatAverager::getWindow(int lead, int start) const {
    Vector w(length);
    signal->getSamples(lead, start, length, w.data);
    w.subtract(w.mean());
    return w;
}

bool TBeatAverager::computeAverages() {
    const int channels = signal->getChannelCount();
    for (int i = 0; i < channels; ++i) {
        for (int k = 0; k < length; ++k) averages[i].data[k] = 0.0;
    }

    // The reference is the lead that shows an upright R wave most often, so
    // that every lead is cut on the same, well-defined instant.
    int bestCount = -1;
    for (int i = 0; i < channels; ++i) {
        int count = 0;
        for (const TBeat& b : beats) {
            if (hasUprightR(b, i)) ++count;
        }
        // Strictly greater, so a tie goes to the lowest lead, and when no lead shows an upright R,
        // lead 0 is taken.
        if (count > bestCount) {
            bestCount = count;
            referenceLead = i;
        }
    }

    std::vector<std::size_t> qualifying;
    for (std::size_t n = 0; n < beats.size(); ++n) {
        const TBeat& b = beats[n];
        if (!hasUprightR(b, referenceLead)) continue;
        const double rr = b.getValue(TBeat::bvRR);
        const double meanRR = b.getValue(TBeat::bvMeanRR);
        // An unset RR or mean RR reads -1, so it fails these tests. RR 0.8 s over a mean of 0.75 s
        // gives 1.07 and counts; RR 0.6 s over 0.8 s gives 0.75 and is left out.
        if (!(rr > 0.2 && rr < 2.0)) continue;
        const double ratio = (rr > 0.0 && meanRR > 0.0) ? rr / meanRR : 0.0;
        if (!(ratio > 0.85 && ratio < 1.2)) continue;
        qualifying.push_back(n);
    }
    beatCount = static_cast<int>(qualifying.size());
    if (beatCount == 0) return false;

    // The same sums as adding w x window lead by lead, beat by beat.
    const double w = 1.0 / beatCount;
    for (std::size_t n : qualifying) {
        const double r = beats[n].getLeadValue(referenceLead, TBeat::lvR);
        // An R at 10.5 s at 500 Hz cuts from sample 5100, so the R wave falls on trigger index 150
        // of a 400-sample average.
        const double* cut = windowsOf(windows[n], static_cast<int>((r - 0.3) * signal->getSamplingRate()));
        for (int i = 0; i < channels; ++i) {
            const double* window = cut + static_cast<std::size_t>(i) * length;
            double* average = averages[i].data;
            for (int k = 0; k < length; ++k) average[k] += w * window[k];
        }
    }
    return true;
}

long long TBeatAverager::oldestHeld(long long count) const {
    return ringSize > 0 ? count - ringSize : static_cast<long long>(INT32_MIN);
}

const double* TBeatAverager::windowsOf(TWindows& cache, int start) {
    const long long count = signal->getSampleCount();
    // Reused only when the cache was cut complete, at the same start, and the ring still holds
    // that start: a ring of 5000 with 12000 samples counted holds from 7000 on.
    const bool stillValid = cache.cutAt >= 0 && cache.start == start && start >= oldestHeld(count);
    if (stillValid) return cache.values.data();
    const int channels = signal->getChannelCount();
    cache.values.resize(static_cast<std::size_t>(channels) * length);
    for (int i = 0; i < channels; ++i) {
        const Vector window = getWindow(i, start);
        std::copy(window.data, window.data + length, cache.values.data() + static_cast<std::size_t>(i) * length);
    }
    cache.start = start;
    // Only a window whose samples had all arrived can be reused.
    cache.cutAt = static_cast<long long>(start) + length <= count ? count : -1;
    return cache.values.data();
}

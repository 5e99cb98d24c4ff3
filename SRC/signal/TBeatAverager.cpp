#include "signal/TBeatAverager.h"

#include "signal/TSignal.h"

namespace {

bool hasUprightR(const TBeat& beat, int lead) {
    return beat.hasLeadValue(lead, TBeat::lvR) && beat.getLeadValue(lead, TBeat::lvQRSPolarity) == 1.0;
}

}  // namespace

TBeatAverager::TBeatAverager(TSignal* signal_, TBeatList* beats_, double windowSeconds_)
    : windowSeconds(windowSeconds_),
      signal(signal_),
      beatList(beats_),
      length(static_cast<int>(0.8 * signal_->getSamplingRate())),
      triggerIndex(static_cast<int>(0.3 * signal_->getSamplingRate())) {
    averages.reserve(16);
    for (int i = 0; i < 16; ++i) averages.emplace_back(length);
    reset();
}

TBeatAverager::~TBeatAverager() = default;

void TBeatAverager::reset() {
    beats.clear();
    beatCount = 0;
    for (int i = 0; i < signal->getChannelCount(); ++i) {
        for (int k = 0; k < length; ++k) averages[i].data[k] = 0.0;
    }
}

bool TBeatAverager::addBeat(const TBeat& beat) {
    beats.push_back(beat);
    while (!beats.empty() && beat.time - beats.front().time >= windowSeconds) beats.pop_front();
    return computeAverages();
}

Vector TBeatAverager::getAverage(int lead) const { return averages[lead]; }

Vector TBeatAverager::getWindow(const TBeat& beat, int lead, double r) const {
    (void)beat;
    Vector w(length);
    signal->getSamples(lead, static_cast<int>((r - 0.3) * signal->getSamplingRate()), length, w.data);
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
        if (count > bestCount) {
            bestCount = count;
            referenceLead = i;
        }
    }

    std::vector<const TBeat*> qualifying;
    for (const TBeat& b : beats) {
        if (!hasUprightR(b, referenceLead)) continue;
        const double rr = b.getValue(TBeat::bvRR);
        const double meanRR = b.getValue(TBeat::bvMeanRR);
        if (!(rr > 0.2 && rr < 2.0)) continue;
        const double ratio = (rr > 0.0 && meanRR > 0.0) ? rr / meanRR : 0.0;
        if (!(ratio > 0.85 && ratio < 1.2)) continue;
        qualifying.push_back(&b);
    }
    beatCount = static_cast<int>(qualifying.size());
    if (beatCount == 0) return false;

    const double w = 1.0 / beatCount;
    for (const TBeat* b : qualifying) {
        const double r = b->getLeadValue(referenceLead, TBeat::lvR);
        for (int i = 0; i < channels; ++i) averages[i] += w * getWindow(*b, i, r);
    }
    return true;
}

/*
 * Keeps one cluster's running description of its beats and the set of their ids. That description
 * is a per-lead normalised template, the QRS widths, the mean RR and RR ratio, and a polarity
 * pattern fixed by the first beat. Beats are tested against it through polarity checks, RR
 * distances and template correlation. addBeat folds a beat in with a weight that starts at 1 and
 * halves at each beat. merge combines two clusters in proportion to their beat counts, and
 * distance scores a possible merge, returning -1 when any limit rules it out.
 */
#include "signal/TBeatCluster.h"

#include <algorithm>
#include <cmath>

#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TSignal.h"
#include "signal/TWaveletTransform.h"

namespace {
constexpr int scaleIndex = 2;
constexpr double mergeRRLimit = 0.1;
constexpr double mergeRatioLimit = 0.04;
constexpr double mergeCorrelation = 0.8;
} // namespace

TBeatCluster::TBeatCluster(int32_t id, TWaveletTransform* transform, double before, double after)
    : id(id), signal(transform->getScale(scaleIndex)), windowBefore(before)
{
    samplingRate = signal->getSamplingRate();
    // Window length in samples; at 250 Hz with 0.1 s before and 0.2 s after, this gives 75
    // samples.
    windowLength = static_cast<int32_t>(samplingRate * (before + after));
    leadCount = std::min(signal->getChannelCount(), maxLeads);
    // Templates are sized from a zero window downsampled the same way as in getBeatWindow, so both
    // have the same length.
    const Vector shape = downsample(downsample(Vector(windowLength)));
    templates.reserve(leadCount);
    for (int32_t lead = 0; lead < leadCount; ++lead)
        templates.emplace_back(shape.size);
}

int32_t TBeatCluster::polarityOf(const TBeat& beat, int32_t lead)
{
    return static_cast<int32_t>(beat.getLeadValue(lead, TBeat::lvQRSPolarity));
}

double TBeatCluster::rrRatioOf(const TBeat& beat)
{
    const double meanRR = beat.getValue(TBeat::bvMeanRR);
    return meanRR > 0 ? beat.getValue(TBeat::bvRR) / meanRR : 0.0;
}

double TBeatCluster::getQRSWidth(int32_t lead) const
{
    return lead >= 0 && lead < leadCount ? qrsWidths[lead] : 0.0;
}

int32_t TBeatCluster::getPolarity(int32_t lead) const
{
    return lead >= 0 && lead < leadCount ? polarities[lead] : 0;
}

bool TBeatCluster::hasPolarity(int32_t lead) const
{
    return lead >= 0 && lead < leadCount && polarityPresent[lead];
}

Vector TBeatCluster::getBeatWindow(const TBeat& beat, int32_t lead) const
{
    Vector window(windowLength);
    const double fiducial = beat.getLeadValue(lead, TBeat::lvFiducial);
    // The fiducial is in seconds. At 250 Hz, a fiducial at 2.0 s with 0.1 s before gives start
    // sample 475.
    const int start = static_cast<int>((fiducial - windowBefore) * samplingRate);
    signal->getSamples(lead, start, windowLength, window.data);
    return downsample(downsample(window));
}

bool TBeatCluster::matchesPolarityPattern(const TBeat& beat) const
{
    for (int32_t lead = 0; lead < leadCount; ++lead)
        if ((polarityOf(beat, lead) != 0) != polarityPresent[lead])
            return false;
    return true;
}

bool TBeatCluster::agreesInPolarity(const TBeat& beat) const
{
    bool anyShared = false;
    for (int32_t lead = 0; lead < leadCount; ++lead) {
        const int32_t p = polarityOf(beat, lead);
        if (polarities[lead] == 0 || p == 0)
            continue;
        if (p != polarities[lead])
            return false;
        anyShared = true;
    }
    // The sign must match on every lead where both have a polarity, and at least one such lead is
    // needed, so no shared lead means no agreement.
    return anyShared;
}

double TBeatCluster::correlation(const Vector& normalizedWindow, int32_t lead) const
{
    return convolve(normalizedWindow.reversed(), templates[lead]).max();
}

double TBeatCluster::correlation(const TBeat& beat, int32_t lead) const
{
    Vector x = getBeatWindow(beat, lead);
    x.normalize();
    return correlation(x, lead);
}

double TBeatCluster::rrDistance(const TBeat& beat) const
{
    return std::fabs(meanRR - beat.getValue(TBeat::bvRR));
}

double TBeatCluster::rrRatioDistance(const TBeat& beat) const
{
    return std::fabs(meanRRRatio - rrRatioOf(beat));
}

bool TBeatCluster::addBeat(const TBeat& beat)
{
    std::vector<Vector> windows;
    windows.reserve(leadCount);
    for (int32_t lead = 0; lead < leadCount; ++lead) {
        windows.push_back(getBeatWindow(beat, lead));
        windows.back().normalize();
    }
    return addBeat(beat, windows);
}

bool TBeatCluster::addBeat(const TBeat& beat, const std::vector<Vector>& normalizedWindows)
{
    // The first beat fixes the polarity pattern, and later beats never change it.
    if (count == 0) {
        for (int32_t lead = 0; lead < leadCount; ++lead) {
            polarities[lead] = polarityOf(beat, lead);
            polarityPresent[lead] = polarities[lead] != 0;
        }
    }
    ++count;
    // The weight runs 1, 0.5, 0.25 and so on: the first beat replaces the template outright, and
    // after three beats the shares are about 0.375, 0.375 and 0.25.
    const double w = weight;
    for (int32_t lead = 0; lead < leadCount; ++lead) {
        Vector& t = templates[lead];
        const Vector& x = normalizedWindows[lead];
        for (int i = 0; i < t.size; ++i)
            t.data[i] = (1 - w) * t.data[i] + w * x.data[i];
        t.normalize();
        // A beat without a measured width leaves that lead's width unchanged, but the weight still
        // halves.
        if (beat.hasLeadValue(lead, TBeat::lvQRSWidth))
            qrsWidths[lead] = w * beat.getLeadValue(lead, TBeat::lvQRSWidth) + (1 - w) * qrsWidths[lead];
    }
    const double ratio = rrRatioOf(beat);
    meanRR = (1 - w) * meanRR + w * beat.getValue(TBeat::bvRR);
    meanRRRatio = (1 - w) * meanRRRatio + w * ratio;
    weight = w * 0.5;
    // Returns false for an id already present; the count and the means are updated either way.
    return beatIds.insert(beat.id).second;
}

void TBeatCluster::merge(const TBeatCluster& other)
{
    // Weights follow the counts, so 30 and 10 beats give 0.75 and 0.25. The weight and the
    // polarities stay those of this cluster.
    const double total = double(count) + other.count;
    const double a = total > 0 ? count / total : 0.0;
    const double b = total > 0 ? other.count / total : 0.0;
    for (int32_t lead = 0; lead < leadCount; ++lead) {
        Vector& t = templates[lead];
        // Leads beyond the other cluster's lead count keep this cluster's template.
        if (lead < other.leadCount) {
            const Vector& o = other.templates[lead];
            for (int i = 0; i < t.size; ++i)
                t.data[i] = a * t.data[i] + b * o.data[i];
        }
        t.normalize();
        qrsWidths[lead] = a * qrsWidths[lead] + b * other.getQRSWidth(lead);
    }
    meanRR = a * meanRR + b * other.meanRR;
    meanRRRatio = a * meanRRRatio + b * other.meanRRRatio;
    count += other.count;
    beatIds.insert(other.beatIds.begin(), other.beatIds.end());
}

double TBeatCluster::distance(const TBeatCluster& other) const
{
    // Returns -1 for "cannot merge"; polarity must be equal on every lead.
    for (int32_t lead = 0; lead < leadCount; ++lead)
        if (polarities[lead] != other.getPolarity(lead))
            return -1.0;

    const double rrA = meanRR, rrB = other.meanRR;
    // Clusters with one mean RR below 1.5 s and the other above 2.0 s are never merged.
    if ((rrB < 1.5 && rrA > 2.0) || (rrB > 2.0 && rrA < 1.5))
        return -1.0;
    const double d1 = std::fabs(rrA - rrB);
    if (d1 > mergeRRLimit)
        return -1.0;
    const double term1 = d1 >= mergeRRLimit ? 1.0 : d1 / mergeRRLimit;

    const double ratioA = meanRRRatio, ratioB = other.meanRRRatio;
    if ((ratioB < 0.8 && ratioA > 0.95) || (ratioB > 0.95 && ratioA < 0.8))
        return -1.0;
    const double d2 = std::fabs(ratioA - ratioB);
    if (d2 > mergeRatioLimit)
        return -1.0;
    const double term2 = d2 >= mergeRatioLimit ? 1.0 : d2 / mergeRatioLimit;

    double leadTerms = 0.0;
    for (int32_t lead = 0; lead < leadCount; ++lead) {
        double t = 0.0;
        if (polarityPresent[lead]) {
            const double c = convolve(templates[lead], other.templates[lead].reversed()).max();
            if (c < mergeCorrelation)
                return -1.0;
            t = c > mergeCorrelation ? (1 - c) / (1 - mergeCorrelation) : 1.0;
        }
        leadTerms += t * t;
    }
    // Each term is scaled so that reaching its limit gives 1. RR 0.05 s apart (0.25), ratios 0.02
    // apart (0.25) and one lead at correlation 0.9 (0.25) give 0.75. Leads without polarity add 0
    // but still count in the divisor.
    return term1 * term1 + term2 * term2 + (leadCount > 0 ? leadTerms / leadCount : 0.0);
}

void TBeatCluster::addBeatsToClass(TBeatClass* beatClass) const
{
    // The set yields ids in ascending order.
    for (int32_t beatId : beatIds)
        beatClass->addBeat(beatId);
}

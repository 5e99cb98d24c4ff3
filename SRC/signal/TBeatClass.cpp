/*
 * Builds a morphology class over a shared beat list from running sums: addBeat, removeBeat and
 * merge update the sums and the beats' class ids, and the getters divide by the beat count on
 * demand. A class rebuilt from stored sums gets its ids through setBeatIds, which leaves the
 * per-lead width counts for countWidths to recount lazily from the beat list, unless
 * setQRSWidthCount supplies them.
 */
#include "signal/TBeatClass.h"

#include <algorithm>
#include <iterator>

#include "signal/TBeatClassification.h"

namespace {
// Windows run from 0.1 s before to 0.4 s after each lead's fiducial point: 250 samples at 500 Hz.
constexpr double windowBefore = 0.1;
constexpr double windowAfter = 0.4;
} // namespace

TBeatClass::TBeatClass(int32_t id, TSignal* signal, TBeatList* beats)
    : id(id), signal(signal), beats(beats)
{
    // Leads beyond 16 are ignored; without a signal the class has no leads and a template length
    // of zero.
    channelCount = signal ? std::min(signal->getChannelCount(), maxLeads) : 0;
    samplingRate = signal ? signal->getSamplingRate() : 0;
    templateLength = static_cast<int32_t>(samplingRate * (windowBefore + windowAfter));
    templates.reserve(channelCount);
    for (int32_t lead = 0; lead < channelCount; ++lead)
        templates.emplace_back(templateLength);
}

void TBeatClass::setLabel(int32_t type, const char* subtype)
{
    basicType = type;
    subtypeLabel = subtype ? subtype : "";
    const char* basic = TBeatClassification::getBasicTypeLabel(type);
    label = basic ? basic : "";
    if (!subtypeLabel.empty())
        label += "/" + subtypeLabel;
}

Vector TBeatClass::getBeatWindow(const TBeat& beat, int32_t lead) const
{
    Vector window(templateLength);
    const double fiducial = beat.getLeadValue(lead, TBeat::lvFiducial);
    // A fiducial at 2.0 s at 500 Hz starts the window at sample 950.
    const int start = static_cast<int>((fiducial - windowBefore) * samplingRate);
    signal->getSamples(lead, start, templateLength, window.data);
    window.subtract(window.mean());
    return window;
}

void TBeatClass::applyBeat(const TBeat& beat, double sign)
{
    for (int32_t lead = 0; lead < channelCount; ++lead) {
        Vector window = getBeatWindow(beat, lead);
        // Normalised before summing, so every beat weighs the same in the template whatever its
        // amplitude.
        window.normalize();
        if (sign > 0)
            templates[lead] += window;
        else
            templates[lead] -= window;
        const int32_t polarity =
            static_cast<int32_t>(beat.getLeadValue(lead, TBeat::lvQRSPolarity));
        qrsPolaritySums[lead] += sign > 0 ? polarity : -polarity;
        // Only beats with a measured width enter the width sum and count, so beats without one do
        // not pull the mean down.
        if (beat.hasLeadValue(lead, TBeat::lvQRSWidth)) {
            qrsWidthSums[lead] += sign * beat.getLeadValue(lead, TBeat::lvQRSWidth);
            qrsWidthCounts[lead] += sign > 0 ? 1 : -1;
        }
    }
    const double rr = beat.getValue(TBeat::bvRR);
    const double meanRR = beat.getValue(TBeat::bvMeanRR);
    rrSum += sign * rr;
    rrDifferenceSum += sign * (rr - meanRR);
}

void TBeatClass::countWidths() const
{
    if (widthsCounted)
        return;
    // A class built beat by beat starts counted and skips this step; only setBeatIds clears the
    // mark.
    widthsCounted = true;
    std::fill(std::begin(qrsWidthCounts), std::end(qrsWidthCounts), 0);
    TBeat beat;
    for (int32_t beatId : beatIds) {
        if (!beats->getBeat(beatId, beat))
            continue;
        for (int32_t lead = 0; lead < channelCount; ++lead)
            qrsWidthCounts[lead] += beat.hasLeadValue(lead, TBeat::lvQRSWidth) ? 1 : 0;
    }
}

void TBeatClass::addBeat(int32_t beatId)
{
    // Counted before the id is added, so the recount leaves this beat out and applyBeat adds it
    // exactly once.
    countWidths();
    // The id is kept even when the list lacks the beat, so it counts in every mean without adding
    // to the sums.
    beatIds.push_back(beatId);
    TBeat beat;
    if (!beats->getBeat(beatId, beat))
        return; // callers pass ids of the list; nothing to add up otherwise
    applyBeat(beat, +1.0);
    beat.classId = id;
    beats->updateBeat(beat);
}

void TBeatClass::removeBeat(int32_t beatId)
{
    auto it = std::find(beatIds.begin(), beatIds.end(), beatId);
    if (it == beatIds.end())
        return;
    // Counted while the id is still present, so applyBeat takes the beat's width out of a count
    // that holds it.
    countWidths();
    beatIds.erase(it);
    TBeat beat;
    if (beats->getBeat(beatId, beat))
        applyBeat(beat, -1.0);
}

bool TBeatClass::getBeat(int32_t i, TBeat& out) const
{
    if (i < 0 || i >= getBeatCount())
        return false;
    return beats->getBeat(beatIds[i], out);
}

int32_t TBeatClass::getBeatIds(int32_t* out) const
{
    std::copy(beatIds.begin(), beatIds.end(), out);
    return getBeatCount();
}

void TBeatClass::merge(TBeatClass& other)
{
    countWidths();
    other.countWidths();
    TBeat beat;
    for (int32_t i = 0; i < other.getBeatCount(); ++i) {
        // The other class keeps its ids and sums; its beats now carry this class's id in the list.
        beatIds.push_back(other.beatIds[i]);
        if (!other.getBeat(i, beat))
            continue; // the sums below still carry it
        beat.classId = id;
        beats->updateBeat(beat);
    }
    for (int32_t lead = 0; lead < channelCount; ++lead) {
        // Sums are added for each lead of this class; templates and width counts only where the
        // other class also has the lead.
        if (lead < other.channelCount)
            templates[lead] += other.templates[lead];
        qrsPolaritySums[lead] += other.qrsPolaritySums[lead];
        qrsWidthSums[lead] += other.qrsWidthSums[lead];
        if (lead < other.channelCount)
            qrsWidthCounts[lead] += other.qrsWidthCounts[lead];
    }
    rrSum += other.rrSum;
    rrDifferenceSum += other.rrDifferenceSum;
}

Vector TBeatClass::getTemplate(int32_t lead) const
{
    if (beatIds.empty() || !hasLead(lead))
        return Vector(templateLength);
    // The mean of unit-norm windows, normalised again; an empty class or an unknown lead gives a
    // zero vector of template length.
    Vector mean = (1.0 / getBeatCount()) * templates[lead];
    mean.normalize();
    return mean;
}

double TBeatClass::getMeanRR() const
{
    return beatIds.empty() ? 0.0 : rrSum / getBeatCount();
}

double TBeatClass::getMeanRRDifference() const
{
    return beatIds.empty() ? 0.0 : rrDifferenceSum / getBeatCount();
}

int32_t TBeatClass::getQRSPolarity(int32_t lead) const
{
    if (!hasLead(lead))
        return 0;
    // The sign of the summed polarities, a majority vote: three beats at +1 and one at -1 sum to 2
    // and give 1.
    return qrsPolaritySums[lead] > 0 ? 1 : (qrsPolaritySums[lead] < 0 ? -1 : 0);
}

double TBeatClass::getMeanQRSWidth(int32_t lead) const
{
    if (beatIds.empty() || !hasLead(lead))
        return 0.0;
    countWidths();
    // Widths of 0.08 s and 0.10 s among three beats, the third unmeasured, give 0.18 / 2 = 0.09 s.
    return qrsWidthCounts[lead] > 0 ? qrsWidthSums[lead] / qrsWidthCounts[lead] : 0.0;
}

int32_t TBeatClass::getQRSWidthCount(int32_t lead) const
{
    if (!hasLead(lead))
        return 0;
    countWidths();
    return qrsWidthCounts[lead];
}

void TBeatClass::updateRRSums()
{
    rrSum = 0.0;
    rrDifferenceSum = 0.0;
    TBeat beat;
    for (int32_t beatId : beatIds) {
        if (!beats->getBeat(beatId, beat))
            continue;
        const double rr = beat.getValue(TBeat::bvRR);
        rrSum += rr;
        rrDifferenceSum += rr - beat.getValue(TBeat::bvMeanRR);
    }
}

void TBeatClass::getTemplateSum(int32_t lead, double* out) const
{
    if (!hasLead(lead))
        return;
    std::copy(templates[lead].data, templates[lead].data + templateLength, out);
}

double TBeatClass::getQRSPolaritySum(int32_t lead) const
{
    return hasLead(lead) ? qrsPolaritySums[lead] : 0.0;
}

double TBeatClass::getQRSWidthSum(int32_t lead) const
{
    return hasLead(lead) ? qrsWidthSums[lead] : 0.0;
}

void TBeatClass::setBeatIds(int32_t count, const int32_t* ids)
{
    // A negative count gives no ids; clearing the mark makes the next width query recount from the
    // list.
    beatIds.assign(ids, ids + std::max(count, 0));
    widthsCounted = false;
}

void TBeatClass::setTemplateSum(int32_t lead, const double* values)
{
    if (!hasLead(lead))
        return;
    std::copy(values, values + templateLength, templates[lead].data);
}

void TBeatClass::setQRSPolaritySum(int32_t lead, int32_t value)
{
    if (hasLead(lead))
        qrsPolaritySums[lead] = value;
}

void TBeatClass::setQRSWidthSum(int32_t lead, double value)
{
    if (hasLead(lead))
        qrsWidthSums[lead] = value;
}

void TBeatClass::setQRSWidthCount(int32_t lead, int32_t count)
{
    // The first call zeroes every lead and marks the counts as given, so a later countWidths
    // leaves them alone unless setBeatIds comes afterwards; leads never set stay 0.
    if (!widthsCounted) {
        std::fill(std::begin(qrsWidthCounts), std::end(qrsWidthCounts), 0);
        widthsCounted = true;
    }
    if (hasLead(lead))
        qrsWidthCounts[lead] = count;
}

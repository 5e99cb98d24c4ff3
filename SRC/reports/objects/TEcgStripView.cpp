#include "reports/objects/TEcgStripView.h"

#include "reports/objects/GraphicPaint.h"
#include "reports/objects/ObjectFields.h"
#include "signal/TBeat.h"
#include "signal/TBeatList.h"
#include "signal/TChannel.h"
#include "signal/TSignal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::int16_t toSample(double v)
{
    // Truncated toward zero; a value beyond 16 bits is pinned rather than
    // wrapped into a spike of the opposite sign.
    if (!(v == v)) return 0;
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return static_cast<std::int16_t>(v);
}

}  // namespace

void TEcgStripView::setSignal(TSignal* signal, TBeatList* beats, TBeatClassification* classification,
                              const char* leadFlags)
{
    std::vector<int> channels;
    if (signal && leadFlags) {
        const int n = std::min(signal->getChannelCount(), static_cast<int>(maxLeads));
        for (int c = 0; c < n; ++c)
            if (leadFlags[c] != 0) channels.push_back(c);
    }
    setSignalLeads(signal, beats, classification, static_cast<int>(channels.size()), channels.data());
}

void TEcgStripView::setSignalLeads(TSignal* signal, TBeatList* beats, TBeatClassification*, int count,
                                   const int* channels)
{
    samples.clear();
    marks.clear();
    leadNames.clear();
    leadCount = 0;
    sampleCount = 0;
    if (!signal) return;

    std::vector<int> leads;
    for (int i = 0; i < count && channels && static_cast<int>(leads.size()) < maxLeads; ++i)
        if (channels[i] >= 0 && channels[i] < signal->getChannelCount()) leads.push_back(channels[i]);

    leadCount = static_cast<int>(leads.size());
    sampleCount = std::max(0, signal->timeToSample(viewTime));
    const int first = signal->timeToSample(startTime);
    samples.resize(static_cast<std::size_t>(leadCount) * static_cast<std::size_t>(sampleCount));
    std::vector<double> buffer(static_cast<std::size_t>(sampleCount));
    for (int i = 0; i < leadCount; ++i) {
        signal->getSamples(leads[i], first, sampleCount, buffer.data());
        std::int16_t* out = samples.data() + static_cast<std::size_t>(i) * sampleCount;
        for (int k = 0; k < sampleCount; ++k) out[k] = toSample(buffer[k]);
    }
    samplingRate = signal->getSamplingRate();
    resolution = signal->getResolution();
    gainMin = signal->getGainMin();
    gainMax = signal->getGainMax();
    for (int lead : leads) {
        const TChannel* channel = signal->getChannel(lead);
        std::string name = channel ? channel->getName() : "";
        if (name.size() > leadNameWidth - 1) name.resize(leadNameWidth - 1);
        leadNames.push_back(name);
    }

    if (!beats) return;
    TBeat beat;
    bool found = beats->getBeatAt(startTime, beat);
    if (!found) found = beats->getBeatAfter(startTime, beat);
    const double end = startTime + viewTime;
    while (found && end > beat.time) {
        if (beat.valid)
            marks.push_back({beat.getLeadValue(0, TBeat::lvFiducial), beat.getValue(TBeat::bvRR)});
        found = beats->getNextBeat(beat.id, beat);
    }
}

int TEcgStripView::leadMean(int lead) const
{
    if (sampleCount <= 0) return 0;
    const std::int16_t* s = leadSamples(lead);
    std::int64_t sum = 0;
    for (int k = 0; k < sampleCount; ++k) sum += s[k];
    return static_cast<int>(sum / sampleCount);
}

double TEcgStripView::heartRate() const
{
    double sum = 0;
    for (const TBeatMark& m : marks) sum += m.rr;
    if (!(sum > 0)) return 0;
    return marks.size() * 60.0 / sum;
}

int TEcgStripView::rise(int f, int g, int s, int mean, int res)
{
    const int shift = std::clamp(res, 0, 62);
    std::int64_t scaled = (static_cast<std::int64_t>(g) * (static_cast<std::int64_t>(s) - mean)) >> 8;
    // Real data keeps every product within 32 bits; the wide, pinned
    // arithmetic only stops a hostile gain from wrapping.
    scaled = std::clamp<std::int64_t>(scaled, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return paint::clampInt64((static_cast<std::int64_t>(f) * scaled) >> shift);
}

int TEcgStripView::gainFactor() const
{
    if (amplitude == 0) return 0;
    return paint::clampInt((gainMax - gainMin) * 256 / amplitude);
}

int TEcgStripView::labelStep(double m)
{
    if (m <= 1) return 1;
    if (m <= 5) return 5;
    if (m <= 10) return 10;
    if (m <= 30) return 30;
    return 60;
}

void TEcgStripView::saveStrip(TfrStream& out) const
{
    out.writeI32(leadCount);
    out.writeI32(sampleCount);
    fields::writeI16s(out, samples.data(), samples.size());
    out.writeI32(markCount());
    for (const TBeatMark& m : marks) {
        out.writeDouble(m.fiducialTime);
        out.writeDouble(m.rr);
        fields::writeZeros(out, 8);
    }
    out.writeI32(samplingRate);
    out.writeI32(resolution);
    out.writeDouble(gainMin);
    out.writeDouble(gainMax);
    for (int i = 0; i < leadCount; ++i)
        out.writeFixedText(i < static_cast<int>(leadNames.size()) ? leadNames[i] : std::string(), leadNameWidth);
}

void TEcgStripView::loadStrip(TfrStream& in)
{
    leadCount = fields::readCount(in, maxLeads, 0);
    sampleCount = fields::readCount(in, std::numeric_limits<int>::max(), 0);
    fields::require(in, static_cast<std::uint64_t>(leadCount) * static_cast<std::uint64_t>(sampleCount), 2);
    samples.resize(static_cast<std::size_t>(leadCount) * static_cast<std::size_t>(sampleCount));
    fields::readI16s(in, samples.data(), samples.size());
    const int markCount = fields::readCount(in, std::numeric_limits<int>::max(), markBytes);
    marks.resize(static_cast<std::size_t>(markCount));
    for (TBeatMark& m : marks) {
        m.fiducialTime = in.readDouble();
        m.rr = in.readDouble();
        fields::skip(in, 8);
    }
    samplingRate = in.readI32();
    resolution = in.readI32();
    gainMin = in.readDouble();
    gainMax = in.readDouble();
    fields::require(in, static_cast<std::uint64_t>(leadCount), leadNameWidth);
    leadNames.resize(static_cast<std::size_t>(leadCount));
    for (std::string& name : leadNames) name = in.readFixedText(leadNameWidth);
}

void TEcgStripView::assignStrip(const TEcgStripView& s)
{
    leadCount = s.leadCount;
    sampleCount = s.sampleCount;
    samples = s.samples;
    marks = s.marks;
    samplingRate = s.samplingRate;
    resolution = s.resolution;
    gainMin = s.gainMin;
    gainMax = s.gainMax;
    leadNames = s.leadNames;
    startTime = s.startTime;
    viewTime = s.viewTime;
    baselineOffset = s.baselineOffset;
    amplitude = s.amplitude;
    signalStart = s.signalStart;
}

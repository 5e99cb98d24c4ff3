/*
 * Fills an ECG strip's copied window from a signal and beat list, and streams, copies and scales
 * that copy. setSignal turns per-channel flag bytes into a channel list for setSignalLeads, which
 * resets the copy and then takes the samples, scale, names and beat marks. setRateWindow must come
 * before setSignal, because setSignal counts that window's beats. saveStrip and loadStrip handle
 * the fixed stream head. The recorded range and the rate window travel only through assignStrip.
 * TInk turns the drawn traces into blocked pixel columns so texts can be placed clear of them.
 */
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
    // NaN fails the v == v test above and becomes 0. For example, 40000.7 pins to 32767 and -12.9
    // truncates to -12.
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return static_cast<std::int16_t>(v);
}

// 60 x beats / sum of their RR; 0 when that sum is not above zero.
double rateOf(const std::vector<TEcgStripView::TBeatMark>& marks)
{
    double sum = 0;
    for (const TEcgStripView::TBeatMark& m : marks) sum += m.rr;
    if (!(sum > 0)) return 0;
    // For example, three beats whose RR sum to 2.4 s give 3 x 60 / 2.4 = 75. An empty list sums to
    // 0 and gives 0.
    return marks.size() * 60.0 / sum;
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
    // Every copied field is reset first, so a null signal leaves an empty strip rather than the
    // previous window.
    samples.clear();
    marks.clear();
    leadNames.clear();
    leadCount = 0;
    sampleCount = 0;
    recordedFrom = 0;
    recordedTo = std::numeric_limits<int>::max();
    windowRate = 0;
    if (!signal) return;

    std::vector<int> leads;
    // Channel numbers the signal lacks are dropped, at most maxLeads are kept in the caller's
    // order, and duplicates stay.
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
    // For example, with first = -100, sampleCount 2500 and 2000 recorded samples, recordedFrom is
    // 100 and recordedEnd is 2100, so recordedTo is 2100. Both stay within [0, sampleCount], and
    // recordedTo is never below recordedFrom.
    const std::int64_t recordedEnd = std::int64_t{signal->getSampleCount()} - first;
    recordedFrom = static_cast<int>(std::clamp<std::int64_t>(-std::int64_t{first}, 0, sampleCount));
    recordedTo = static_cast<int>(std::clamp<std::int64_t>(recordedEnd, recordedFrom, sampleCount));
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
    marks = beatMarks(*beats, startTime, viewTime);
    if (rateWindowSeconds > 0) windowRate = rateOf(beatMarks(*beats, rateWindowStart, rateWindowSeconds));
}

std::vector<TEcgStripView::TBeatMark> TEcgStripView::beatMarks(TBeatList& beats, double start, double seconds)
{
    std::vector<TBeatMark> found;
    TBeat beat;
    // The walk starts at the beat at start, or else the first beat after it. It stops at the first
    // beat at or past start + seconds. Invalid beats are not marked but are still stepped over
    // with getNextBeat.
    bool more = beats.getBeatAt(start, beat);
    if (!more) more = beats.getBeatAfter(start, beat);
    const double end = start + seconds;
    while (more && end > beat.time) {
        if (beat.valid)
            found.push_back({beat.getLeadValue(0, TBeat::lvFiducial), beat.getValue(TBeat::bvRR)});
        more = beats.getNextBeat(beat.id, beat);
    }
    return found;
}

std::vector<labelplace::TSpan> TEcgStripView::TInk::columnsWithin(int left, int top, int bottom, int pad) const
{
    std::vector<labelplace::TSpan> spans;
    const auto add = [&](int x1, int x2) {
        // Columns become relative to left and widen by pad on each side, and the +1 makes the
        // right end exclusive. For example, ink at x 50..52 with left 40 and pad 2 gives [8, 15).
        spans.push_back({paint::clampInt64(std::int64_t{x1} - left - pad), paint::clampInt64(std::int64_t{x2} - left + 1 + pad)});
    };
    const auto meets = [&](int y1, int y2) {
        return std::min(y1, y2) <= std::int64_t{bottom} + pad && std::max(y1, y2) >= std::int64_t{top} - pad;
    };
    for (const QPolygon& run : runs) {
        for (qsizetype i = 1; i < run.size(); ++i) {
            const QPoint& a = run[i - 1];
            const QPoint& b = run[i];
            if (meets(a.y(), b.y())) add(std::min(a.x(), b.x()), std::max(a.x(), b.x()));
        }
    }
    for (const QRect& box : boxes)
        if (meets(box.top(), box.bottom())) add(box.left(), box.right());
    std::sort(spans.begin(), spans.end(),
              [](const labelplace::TSpan& a, const labelplace::TSpan& b) { return a.from < b.from; });
    std::vector<labelplace::TSpan> merged;
    for (const labelplace::TSpan& span : spans) {
        // After sorting by start, touching or overlapping spans merge, so [8, 15) and [15, 20)
        // become [8, 20).
        if (!merged.empty() && span.from <= merged.back().to)
            merged.back().to = std::max(merged.back().to, span.to);
        else
            merged.push_back(span);
    }
    return merged;
}

std::optional<QPoint> TEcgStripView::TInk::clearPlace(int left, int preferredLeft, int preferredTop, QSize size,
                                                     int lo, int hi, int highest, int lowest, int step, int pad) const
{
    const auto tryRow = [&](int top) -> std::optional<QPoint> {
        const std::vector<labelplace::TSpan> spans = columnsWithin(left, top, top + size.height() - 1, pad);
        if (const auto x = labelplace::clearOf(preferredLeft, size.width(), lo, hi, spans)) return QPoint(*x, top);
        return std::nullopt;
    };
    step = std::max(step, 1);
    // Rows are tried at distance 0, then step, 2 x step and so on, the row above before the row
    // below. For example, preferredTop 100, step 4 and rows [90, 110] try 100, 96, 104, 92, 108.
    // The 64-bit d keeps preferredTop + d from overflowing.
    for (std::int64_t d = 0; preferredTop - d >= highest || preferredTop + d <= lowest; d += step) {
        if (preferredTop - d >= highest && preferredTop - d <= lowest)
            if (const auto place = tryRow(static_cast<int>(preferredTop - d))) return place;
        if (d > 0 && preferredTop + d <= lowest && preferredTop + d >= highest)
            if (const auto place = tryRow(static_cast<int>(preferredTop + d))) return place;
    }
    return std::nullopt;
}

int TEcgStripView::leadMean(int lead) const
{
    // The recorded samples only: the zeros standing for no recording would
    // pull the baseline off the trace.
    const int from = std::clamp(recordedFrom, 0, sampleCount);
    const int to = std::clamp(recordedTo, from, sampleCount);
    if (to <= from) return 0;
    const std::int16_t* s = leadSamples(lead);
    std::int64_t sum = 0;
    for (int k = from; k < to; ++k) sum += s[k];
    // The integer division truncates toward zero: a sum of -7 over 2 samples gives -3.
    return static_cast<int>(sum / (to - from));
}

double TEcgStripView::heartRate() const
{
    return rateWindowSeconds > 0 ? windowRate : rateOf(marks);
}

int TEcgStripView::rise(int f, int g, int s, int mean, int res)
{
    // The shift is held to [0, 62] so an out-of-range resolution cannot give an undefined shift.
    // For example, g 512, s - mean 100, f 4 and resolution 2 give (512 x 100) >> 8 = 200, then (4
    // x 200) >> 2 = 200 pixels.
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
    // For example, gainMin -5, gainMax 5 and amplitude 1 give 10 x 256 = 2560. A zero amplitude
    // returns 0 instead of dividing.
    return paint::clampInt((gainMax - gainMin) * 256 / amplitude);
}

int TEcgStripView::labelStep(double m)
{
    // This picks the smallest of 1, 5, 10 and 30 seconds that is at least m: 7 s gives 10, and
    // anything above 30 gives 60.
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
    // Each mark takes markBytes (24): two doubles and 8 zero bytes, which loadStrip skips.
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
    // The lead and sample counts are read with item size 0, so only their range is checked here.
    // Their sample bytes are checked next as a 64-bit product, which cannot overflow with at most
    // 16 leads.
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
    // Unlike the stream, this copy also carries the window times, amplitude, baseline, recorded
    // range and rate window.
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
    recordedFrom = s.recordedFrom;
    recordedTo = s.recordedTo;
    rateWindowStart = s.rateWindowStart;
    rateWindowSeconds = s.rateWindowSeconds;
    windowRate = s.windowRate;
}

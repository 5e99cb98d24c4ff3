/*
 * Keeps one lead of the recording as 16-bit samples and draws it as a stack of lines, each
 * labelled with its clock time. setSignal fills the samples from a TSignal. samplesPerLine and
 * recordedLines turn the page length into samples per line and the number of lines that hold data;
 * the labels in CustomDraw and drawTrace both use them. drawTrace plots every sample when a line
 * has fewer samples than the box has pixels across, and otherwise a per-pixel minimum/maximum
 * envelope from computeEnvelope. The streamed fields carry the whole page, so a loaded copy draws
 * without the signal.
 */
#include "reports/objects/TfrFullDisclosureView.h"

#include "reports/objects/GraphicPaint.h"
#include "reports/objects/ObjectFields.h"
#include "signal/TSignal.h"

#include <QLine>
#include <QPolygon>
#include <QRect>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>

void TfrFullDisclosureView::setSignal(TSignal* signal, int lead)
{
    // Cleared first, so a missing signal or one without channels leaves an object with no samples.
    samples.clear();
    leadCount = 0;
    sampleCount = 0;
    if (!signal || signal->getChannelCount() <= 0) return;
    lead = std::clamp(lead, 0, signal->getChannelCount() - 1);
    leadCount = 1;
    // Only what was recorded: the zeros past the end would print as flat,
    // labelled lines that read as asystole.
    const int first = signal->timeToSample(startTime);
    const int recorded = std::max(0, signal->getSampleCount() - std::max(0, first));
    // Example: if timeToSample gives 240000 for 40 lines of 30 s but only 100000 samples follow
    // first, sampleCount is 100000.
    sampleCount = std::clamp(signal->timeToSample(lineCount * secondsPerLine), 0, recorded);
    std::vector<double> buffer(static_cast<std::size_t>(sampleCount));
    signal->getSamples(lead, first, sampleCount, buffer.data());
    samples.resize(buffer.size());
    for (std::size_t k = 0; k < buffer.size(); ++k) {
        const double v = buffer[k];
        // Values beyond the int16 range saturate at 32767 or -32768, and NaN, the only value
        // unequal to itself, becomes 0.
        samples[k] = static_cast<std::int16_t>(v >= 32767.0 ? 32767 : (v <= -32768.0 ? -32768 : (v == v ? v : 0)));
    }
    samplingRate = signal->getSamplingRate();
    resolution = signal->getResolution();
    gainMin = signal->getGainMin();
    gainMax = signal->getGainMax();
}

void TfrFullDisclosureView::computeEnvelope(const short* s, int count, int columns, short* mins, short* maxs)
{
    // Each column needs at least one sample; otherwise mins and maxs are left untouched.
    if (count <= 0 || columns <= 0 || count < columns) return;
    const int a = count / columns;
    const int r = count % columns;
    // Reads about 16 samples per column at most: a = 16 reads every sample, a = 100 every seventh,
    // since (99 >> 4) + 1 = 7.
    const int stride = ((a - 1) >> 4) + 1;
    int i = 0;
    int end = 0;
    int carry = 0;
    short current = s[0];
    for (int c = 0; c < columns; ++c) {
        end += a;
        // Spreads the remainder: with count 10 and columns 4, a and r are 2, the ends fall at 2,
        // 5, 7 and 10, and the columns take 2, 3, 2 and 3 samples.
        carry += r;
        if (carry >= columns) {
            carry -= columns;
            ++end;
        }
        // Starting from the last value read before makes neighbouring columns overlap, so the
        // vertical strokes join.
        short lo = current;
        short hi = current;
        while (i < end && i < count) {
            const short v = s[i];
            if (v > hi)
                hi = v;
            else if (v < lo)
                lo = v;
            current = v;
            i += stride;
        }
        mins[c] = lo;
        maxs[c] = hi;
        // The next column resumes at this column's last sample.
        i = end - 1;
    }
}

int TfrFullDisclosureView::samplesPerLine() const
{
    if (lineCount <= 0) return 0;
    // The page's length sets the scale, whatever part of it was recorded.
    int page = sampleCount;
    if (samplingRate > 0 && std::isfinite(secondsPerLine))
        page = std::max(page, paint::clampInt(samplingRate * (lineCount * secondsPerLine) + 0.5));
    return page / lineCount;
}

int TfrFullDisclosureView::recordedLines() const
{
    const int perLine = samplesPerLine();
    if (perLine <= 0 || leadCount <= 0) return 0;
    // Rounds up: 13000 samples at 6000 per line fill 3 lines; 64 bits keep sampleCount + perLine -
    // 1 from overflowing.
    return static_cast<int>(std::min<std::int64_t>(lineCount, (static_cast<std::int64_t>(sampleCount) + perLine - 1) / perLine));
}

void TfrFullDisclosureView::drawTrace(QPainter& painter)
{
    if (lineCount <= 0 || leadCount <= 0 || sampleCount <= 0 || dx <= 0 || dy <= 0) return;
    const int perLine = samplesPerLine();
    if (perLine <= 0) return;
    const double lineHeight = static_cast<double>(dy) / lineCount;
    const int h = paint::clampInt(lineHeight / leadCount);
    // rise maps a count c to c × h × amplitude / 2^resolution. Example: resolution 12, h 20 and
    // amplitude 2.5 give gain 12800 and shift 20, and c = 4096 rises 4096 × 12800 >> 20 = 50
    // pixels.
    const std::int64_t gain = paint::clampInt(h * 256.0 * amplitude);
    const int shift = std::clamp(resolution + 8, 0, 62);
    // More lines than pixel rows would only overdraw; they also bound the
    // work a hostile line count can ask for.
    const int lines = std::min(recordedLines(), dy + 1);
    // The last recorded line may stop part way: it keeps the page's scale.
    auto lineSamples = [&](int i) { return std::min(perLine, sampleCount - i * perLine); };
    painter.setPen(paint::pen(Qt::black, dot));
    auto rise = [&](std::int64_t c) {
        // With gain below 2^31, clamping c to ±2^31 keeps the product within 64 bits.
        return paint::pinCoord((std::clamp<std::int64_t>(c, -(1LL << 31), 1LL << 31) * gain) >> shift);
    };

    // More pixels than samples per line: every sample becomes a point of a polyline.
    if (dx > perLine) {
        const double step = static_cast<double>(dx) / perLine;
        QPolygon trace;
        for (int i = 0; i < lines; ++i) {
            const int first = i * perLine;
            const int count = lineSamples(i);
            for (int lead = 0; lead < leadCount; ++lead) {
                const std::int16_t* s = leadSamples(lead);
                std::int64_t sum = 0;
                for (int k = 0; k < count; ++k) sum += s[first + k];
                // count is at least one here, because i is below recordedLines.
                const std::int64_t mean = sum / count;
                // Each lead gets a band of h pixels in the line, its baseline at the band's
                // middle.
                const int baseline = y0 + paint::clampInt(i * lineHeight) + h / 2 + lead * h;
                // The polyline runs on to the next line's first sample so it reaches the right
                // edge; the recording's last sample caps it.
                const int end = std::min(first + perLine, sampleCount - 1);
                double position = 0;
                trace.resize(0);
                trace << QPoint(x0, baseline - rise(s[first] - mean));
                for (int k = first + 1; k <= end; ++k) {
                    position += step;
                    trace << QPoint(x0 + paint::clampInt(position), baseline - rise(s[k] - mean));
                }
                painter.drawPolyline(trace);
            }
        }
        return;
    }

    std::vector<short> mins(static_cast<std::size_t>(dx));
    std::vector<short> maxs(static_cast<std::size_t>(dx));
    QVector<QLine> strokes;
    strokes.reserve(dx);
    // A column whose samples share one row is a point of the trace, a dot
    // square like the pen's width.
    QVector<QRect> dots;
    for (int i = 0; i < lines; ++i) {
        const int count = lineSamples(i);
        // A short last line gets columns in proportion: dx 1000, perLine 6000 and 1000 samples
        // give 166 columns. Since dx is at most perLine here, columns never exceed count, as
        // computeEnvelope requires.
        const int columns = count == perLine ? dx : static_cast<int>(static_cast<std::int64_t>(dx) * count / perLine);
        if (columns <= 0) continue;
        for (int lead = 0; lead < leadCount; ++lead) {
            computeEnvelope(leadSamples(lead) + static_cast<std::size_t>(i) * perLine, count, columns, mins.data(),
                            maxs.data());
            std::int64_t sum = 0;
            // The line's level is the mean of the column mid-points, so the trace centres on its
            // baseline.
            for (int c = 0; c < columns; ++c) sum += (mins[c] + maxs[c]) >> 1;
            const std::int64_t level = sum / columns;
            const int baseline = y0 + paint::clampInt(i * lineHeight) + h / 2 + lead * h;
            strokes.resize(0);
            dots.resize(0);
            for (int c = 0; c < columns; ++c) {
                const int top = baseline - rise(maxs[c] - level);
                const int bottom = baseline - rise(mins[c] - level);
                // A column with no height would be a zero-length stroke, so it is collected as a
                // filled square instead.
                if (top == bottom)
                    dots << QRect(x0 + c - dot / 2, top - dot / 2, dot, dot);
                else
                    strokes << QLine(x0 + c, top, x0 + c, bottom);
            }
            painter.drawLines(strokes);
            if (!dots.isEmpty()) {
                // The pen is kept and put back, and the brush reset, so the next lead's strokes
                // draw as before.
                const QPen pen = painter.pen();
                painter.setPen(Qt::NoPen);
                painter.setBrush(pen.color());
                painter.drawRects(dots);
                painter.setBrush(Qt::NoBrush);
                painter.setPen(pen);
            }
        }
    }
}

void TfrFullDisclosureView::CustomDraw(QPainter& painter)
{
    useFont(painter, false, Qt::black);
    // The white background is filled before the size check, under the labels and the trace.
    paint::fillBox(painter, x0, y0, x0 + dx, y0 + dy, Qt::white);
    if (dx <= 0 || dy <= 0) return;

    useFont(painter, true, QColor(0xC0, 0xC0, 0xC0));
    painter.setBrush(Qt::NoBrush);
    if (signalStart > 0)
        paint::text(painter, x0 + paint::clampInt(1.3 * paint::textWidth(painter, QStringLiteral("00:00:00"))), y0,
                    paint::shortDate(signalStart + startTime / 86400));
    const double t0 = paint::clockSeconds(signalStart, startTime);
    if (lineCount > 0 && std::isfinite(t0) && std::fabs(t0) < 1e15 && std::isfinite(secondsPerLine)) {
        const double lineHeight = static_cast<double>(dy) / lineCount;
        long long k = paint::firstLabelSecond(t0, 10);
        // A line the recording does not reach gets no label either.
        const int lines = std::min(recordedLines(), dy + 1);
        for (int i = 0; i < lines; ++i) {
            paint::text(painter, x0 + 5, y0 + paint::clampInt(i * lineHeight), paint::clockText(k));
            // Each line's label is secondsPerLine after the one above; the clamp keeps k within
            // long long.
            k = static_cast<long long>(std::clamp(k + secondsPerLine, -1e15, 1e15));
        }
    }

    try {
        // A failure while plotting goes to paint::drawingFailed; the labels are already drawn.
        drawTrace(painter);
    } catch (const std::exception&) {
        paint::drawingFailed();
    }
}

void TfrFullDisclosureView::saveFields(TfrStream& out) const
{
    // Written in the order loadFields reads them; samples hold one lead after another, sampleCount
    // values each.
    out.writeI32(leadCount);
    out.writeI32(sampleCount);
    fields::writeI16s(out, samples.data(), samples.size());
    out.writeI32(samplingRate);
    out.writeI32(resolution);
    out.writeDouble(gainMin);
    out.writeDouble(gainMax);
    out.writeDouble(startTime);
    out.writeDouble(secondsPerLine);
    out.writeI32(lineCount);
    out.writeDouble(amplitude);
    out.writeDouble(signalStart);
}

void TfrFullDisclosureView::loadFields(TfrStream& in)
{
    // Counts are bounded as they are read: at most maxLeads leads and int's maximum samples.
    leadCount = fields::readCount(in, maxLeads, 0);
    sampleCount = fields::readCount(in, std::numeric_limits<int>::max(), 0);
    // The product is formed in 64 bits so it cannot overflow before fields::require sees it, ahead
    // of the resize.
    fields::require(in, static_cast<std::uint64_t>(leadCount) * static_cast<std::uint64_t>(sampleCount), 2);
    samples.resize(static_cast<std::size_t>(leadCount) * static_cast<std::size_t>(sampleCount));
    fields::readI16s(in, samples.data(), samples.size());
    samplingRate = in.readI32();
    resolution = in.readI32();
    gainMin = in.readDouble();
    gainMax = in.readDouble();
    startTime = in.readDouble();
    secondsPerLine = in.readDouble();
    lineCount = in.readI32();
    amplitude = in.readDouble();
    signalStart = in.readDouble();
}

void TfrFullDisclosureView::assignFields(const TfrCustomGraphicView& source)
{
    // The static_cast relies on TfrCustomGraphicView::assign, which calls assignFields only when
    // both class names match.
    const auto& s = static_cast<const TfrFullDisclosureView&>(source);
    leadCount = s.leadCount;
    sampleCount = s.sampleCount;
    samples = s.samples;
    samplingRate = s.samplingRate;
    resolution = s.resolution;
    gainMin = s.gainMin;
    gainMax = s.gainMax;
    startTime = s.startTime;
    secondsPerLine = s.secondsPerLine;
    lineCount = s.lineCount;
    amplitude = s.amplitude;
    signalStart = s.signalStart;
}

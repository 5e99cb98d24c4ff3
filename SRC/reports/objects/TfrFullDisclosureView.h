#pragma once
// A full-disclosure page: one lead of the recording as a stack of lines of
// secondsPerLine each, every line labelled with its start time. The vertical
// scale follows the line height (amplitude line heights for the whole
// count range), not millimetres per millivolt.
#include "reports/objects/TfrCustomGraphicView.h"

#include <cstdint>
#include <vector>

class TSignal;

class TfrFullDisclosureView : public TfrCustomGraphicView {
public:
    static constexpr int maxLeads = 16;

    QString className() const override { return QStringLiteral("TfrFullDisclosureView"); }

    void setStartTime(double seconds) { startTime = seconds; }
    // Lines shorter than 10 s are ignored.
    void setSecondsPerLine(double seconds)
    {
        if (seconds >= 10) secondsPerLine = seconds;
    }
    void setLineCount(int lines)
    {
        if (lines >= 1) lineCount = lines;
    }
    void setAmplitude(double factor) { amplitude = factor; }
    void setSignalStart(double dateTime) { signalStart = dateTime; }
    // Copies lineCount x secondsPerLine seconds of one channel from
    // startTime, or less where the recording ends sooner: sampleCount is
    // what the recording holds of the page. A lead the signal does not have
    // (a report file made for another unit) is pinned to the nearest real
    // channel.
    void setSignal(TSignal* signal, int lead);

    // Samples of a whole line at the page's scale (secondsPerLine at the
    // sampling rate; sampleCount / lineCount for a stream without a rate).
    int samplesPerLine() const;
    // Lines that hold recorded samples; only these are labelled and drawn.
    int recordedLines() const;

    // Per-column minimum and maximum of `count` samples over `columns`
    // columns, spreading the remainder; adjacent columns share their border
    // sample so the trace has no gaps.
    static void computeEnvelope(const short* samples, int count, int columns, short* mins, short* maxs);

    const std::int16_t* leadSamples(int lead) const
    {
        return samples.data() + static_cast<std::size_t>(lead) * static_cast<std::size_t>(sampleCount);
    }

    int leadCount = 0;
    int sampleCount = 0;
    std::vector<std::int16_t> samples;
    int samplingRate = 0;
    int resolution = 0;
    double gainMin = 0;
    double gainMax = 0;
    double startTime = 0;
    double secondsPerLine = 30.0;
    int lineCount = 40;
    double amplitude = 2.5;
    double signalStart = 0;

protected:
    void CustomDraw(QPainter& painter) override;
    void saveFields(TfrStream& out) const override;
    void loadFields(TfrStream& in) override;
    void assignFields(const TfrCustomGraphicView& source) override;
    std::unique_ptr<TfrCustomGraphicView> makeEmpty() const override { return std::make_unique<TfrFullDisclosureView>(); }

private:
    void drawTrace(QPainter& painter);
};

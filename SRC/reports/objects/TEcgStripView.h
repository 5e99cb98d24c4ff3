#pragma once
// What the printed ECG strip and the ECG report's excerpt share: a copied
// window of several leads with their names, the beat marks of the window,
// the signal's scale, and the paper arithmetic that puts 1 mV at 0.4 s of
// paper (10 mm/mV at 25 mm/s).
#include "displays/LabelPlacement.h"
#include "reports/objects/TfrCustomGraphicView.h"

#include <QPolygon>
#include <QRect>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

class TBeatList;
class TBeatClassification;
class TSignal;

class TEcgStripView : public TfrCustomGraphicView {
public:
    static constexpr int maxLeads = 16;
    static constexpr std::size_t leadNameWidth = 32;
    static constexpr std::size_t markBytes = 24;

    struct TBeatMark {
        double fiducialTime = 0;  // s from the recording start, lead 0
        double rr = 0;            // s
    };

    // Where the traces put ink, in device pixels: each recorded run's line
    // and each calibration pulse's box. The texts drawn over the paper keep
    // off it, so no wave runs through a lead name or a heart rate.
    struct TInk {
        std::vector<QPolygon> runs;
        std::vector<QRect> boxes;
        // The columns, from `left` on, where ink lies in the rows [top,
        // bottom], each widened by `pad` pixels, merged and in order.
        std::vector<labelplace::TSpan> columnsWithin(int left, int top, int bottom, int pad) const;
        // Where a text of `size` goes clear of the ink (by `pad`): its left
        // edge counted from `left`, inside [lo, hi), its top among the rows
        // [highest, lowest]. The preferred row first, walking left from
        // `preferredLeft`; then the rows `step` apart, nearest to it first.
        // None when no row has room.
        std::optional<QPoint> clearPlace(int left, int preferredLeft, int preferredTop, QSize size, int lo, int hi,
                                         int highest, int lowest, int step, int pad) const;
    };

    void setStartTime(double seconds) { startTime = seconds; }
    // Lengths below 0.1 s are ignored: the previous length stays.
    void setViewTime(double seconds)
    {
        if (seconds >= 0.1) viewTime = seconds;
    }
    void setSignalStart(double dateTime) { signalStart = dateTime; }
    // Copies [startTime, startTime + viewTime) of the given channels (in the
    // given order) and the valid beats of the window; the signal and the
    // beats are only read during the call. Channels that the signal does not
    // have are left out.
    void setSignalLeads(TSignal* signal, TBeatList* beats, TBeatClassification* classification,
                        int count, const int* channels);
    // The channels whose flag byte is non-zero, in channel order (one byte
    // per channel of the signal).
    void setSignal(TSignal* signal, TBeatList* beats, TBeatClassification* classification,
                   const char* leadFlags);

    const std::int16_t* leadSamples(int lead) const
    {
        return samples.data() + static_cast<std::size_t>(lead) * static_cast<std::size_t>(sampleCount);
    }
    int markCount() const { return static_cast<int>(marks.size()); }
    // Mean of a lead's samples, integer division as the baseline uses it.
    int leadMean(int lead) const;
    // 60 x marks / sum of RR, or 0 when the RR sum is not above zero; with
    // a rate window, the rate of the beats of that window instead.
    double heartRate() const;
    // The seconds whose heart rate the strip prints, when they are not its
    // own: a strip laid around another one gives the other's rate, so one
    // moment of the page reads one value. Set before setSignal, which
    // counts the beats of that window.
    void setRateWindow(double start, double seconds)
    {
        rateWindowStart = start;
        rateWindowSeconds = seconds;
    }

    int leadCount = 0;
    int sampleCount = 0;
    std::vector<std::int16_t> samples;  // lead by lead, sampleCount each
    std::vector<TBeatMark> marks;
    int samplingRate = 0;
    int resolution = 0;
    double gainMin = 0;
    double gainMax = 0;
    std::vector<std::string> leadNames;
    double startTime = 0;
    double viewTime = 10.0;
    double baselineOffset = 0;
    double amplitude = 1.0;
    double signalStart = 0;

    // The copied samples that hold recording, [recordedFrom, recordedTo): a
    // window reaching before the recording's start or past its end holds
    // zeros there, which the traces leave blank rather than draw as a flat
    // line (it would read as asystole). Set by setSignal and copied with the
    // object; not part of the stream, whose layout is fixed: a streamed
    // object counts every sample as recorded.
    int recordedFrom = 0;
    int recordedTo = std::numeric_limits<int>::max();
    // The rate window (see setRateWindow) and the rate of its beats; no
    // window when its length is 0. Copied with the object, not streamed.
    double rateWindowStart = 0;
    double rateWindowSeconds = 0;
    double windowRate = 0;

protected:
    // Lead count, samples, marks, scale and names: the common head of both
    // objects' streams.
    void saveStrip(TfrStream& out) const;
    void loadStrip(TfrStream& in);
    void assignStrip(const TEcgStripView& source);

    // Pixels above the baseline of a sample: (F x ((G x (s - M)) >> 8)) >>
    // resolution, computed wide and saturated.
    static int rise(int f, int g, int s, int mean, int resolution);
    // G = trunc((gainMax - gainMin) x 256 / amplitude), saturated.
    int gainFactor() const;
    // The beat marks' triangles, RR texts and heart rate are drawn by each
    // object; the time labels' step table is shared.
    static int labelStep(double minimumSeconds);
    // Whether sample k of the copy holds recording.
    bool recorded(int k) const { return k >= recordedFrom && k < recordedTo; }

private:
    // The valid beats of [start, start + seconds) as the strips mark them.
    static std::vector<TBeatMark> beatMarks(TBeatList& beats, double start, double seconds);
};

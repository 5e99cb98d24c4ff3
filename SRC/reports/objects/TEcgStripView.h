#pragma once
// What the printed ECG strip and the ECG report's excerpt share: a copied
// window of several leads with their names, the beat marks of the window,
// the signal's scale, and the paper arithmetic that puts 1 mV at 0.4 s of
// paper (10 mm/mV at 25 mm/s).
#include "reports/objects/TfrCustomGraphicView.h"

#include <cstdint>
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
    // 60 x marks / sum of RR, or 0 when the RR sum is not above zero.
    double heartRate() const;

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
};

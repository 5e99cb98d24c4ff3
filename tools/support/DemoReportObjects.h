#pragma once
// One of each drawn report object, filled from the recorded demo study as
// the reports fill them: the report-objects picture draws them on a page
// image, the PDF sample and benchmark export them through a report. The
// objects copy what they draw, so they outlive the study being open.
// Header-only: its users link the interface.
#include "engine/TErgoResultSet.h"
#include "engine/TTrend.h"
#include "platform/qt/Colors.h"
#include "reports/objects/TfrEcgView.h"
#include "reports/objects/TfrFullDisclosureView.h"
#include "reports/objects/TfrHistogramView.h"
#include "reports/objects/TfrMinMaxTrendView.h"
#include "reports/objects/TfrPlot3DView.h"
#include "reports/objects/TfrPlotView.h"
#include "reports/objects/TfrSignalView.h"
#include "reports/objects/TfrSingleBeatView.h"
#include "reports/objects/TfrTrendView.h"
#include "signal/TBeat.h"
#include "signal/TECGFilter.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace demoreport {

constexpr double kDay = 86400.0;

inline TTrend* trend(TErgoStudy& study, const std::string& name)
{
    return dynamic_cast<TTrend*>(study.results->getResult(name.c_str()));
}

// "yyyymmddhhnnss" as a TDateTime; 0 when it does not read.
inline double recordingStart(const TErgoStudy& study)
{
    const QDateTime when =
        QDateTime::fromString(QString::fromLatin1(study.recordingDateTime, 14), QStringLiteral("yyyyMMddHHmmss"));
    if (!when.isValid()) return 0;
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return epoch.msecsTo(when) / (kDay * 1000.0);
}

inline std::pair<double, double> range(TTrend* t)
{
    double lo = 1e300, hi = -1e300;
    for (int i = 0; t && i < t->getCount(); ++i) {
        lo = std::min(lo, t->getValue(i));
        hi = std::max(hi, t->getValue(i));
    }
    return {lo, hi};
}

struct TDemoReportObjects {
    explicit TDemoReportObjects(TErgoStudy& studyToDraw)
    {
        TErgoStudy* study = &studyToDraw;
        // Printed strips show the recording cleaned as configured, as the
        // report does.
        TECGFilter filter(study->signal);
        TSignal* signal = filter.getOutput();
        const double start = recordingStart(*study);
        const double duration = signal->getDuration();
        const double peak = std::max(0.0, duration * 0.6);

        // The ECG report's twelve leads in two columns of 95 mm at 25 mm/s.
        excerpt.setViewTime(95 / 25.0);
        excerpt.setStartTime(peak);
        excerpt.setSignalStart(start);
        char twelve[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
        excerpt.setSignal(signal, study->beats, nullptr, twelve);

        // An event strip of three leads, 190 mm at 25 mm/s.
        strip.setViewTime(190 / 25.0);
        strip.setStartTime(peak + 30);
        strip.setSignalStart(start);
        char three[16] = {};
        three[1] = three[7] = three[10] = 1;
        strip.setSignal(signal, study->beats, nullptr, three);

        // Five minutes of lead II, a minute per line.
        disclosure.setLineCount(5);
        disclosure.setSecondsPerLine(60);
        disclosure.setStartTime(peak - 120);
        disclosure.setSignal(signal, 1);

        rate.setTrend(0, trend(*study, "BPM_TREND"));
        rate.setTimeLimits(0, duration / kDay);
        const auto [lo, hi] = range(trend(*study, "BPM_TREND"));
        rate.setValueLimits(std::floor(lo / 20) * 20, std::ceil(hi / 20) * 20 + 10);
        rate.setNumberFormat("0");

        pressure.setTrends(0, trend(*study, "DIA_BP_TREND"), trend(*study, "SYS_BP_TREND"));
        pressure.setTimeLimits(0, duration / kDay);
        pressure.setValueLimits(0, 300);
        pressure.setScaleInterval(0, 50);
        pressure.setNumberFormat("0");

        // V5's averaged beat at rest and at the last stage, 0.8 s in 20 mm.
        TSignal* averages = study->averages;
        const int beatLength = static_cast<int>(signal->getSamplingRate() * 0.8);
        const int stages = averages && beatLength > 0 ? averages->getSampleCount() / beatLength : 0;
        std::vector<double> beat(static_cast<std::size_t>(beatLength));
        for (auto [view, stage] : {std::pair{&restBeat, 0}, std::pair{&peakBeat, std::max(0, stages - 2)}}) {
            if (stages == 0) break;
            averages->getSamples(10, stage * beatLength, beatLength, beat.data());
            view->setBeat(beat.data(), beatLength, averages->getSamplingRate(), averages->getResolution(),
                          averages->getGainMin(), averages->getGainMax(), 1.0);
        }

        // RR intervals of the valid beats.
        rr.bins.assign(20, 0);
        rr.xMin = 0.3;
        rr.xMax = 1.3;
        rr.binWidth = 0.05;
        rr.labelStep = 0.2;
        rr.color = clNavy;
        TBeat b;
        for (bool more = study->beats->getFirstBeat(b); more; more = study->beats->getNextBeat(b.id, b)) {
            const double v = b.getValue(TBeat::bvRR);
            if (b.valid && v >= rr.xMin && v < rr.xMax) ++rr.bins[static_cast<std::size_t>((v - rr.xMin) / rr.binWidth)];
        }

        // ST level of V5 against heart rate.
        TTrend* stTrend = trend(*study, "STLEVEL_TREND(10)");
        TTrend* hr = trend(*study, "BPM_TREND");
        for (int i = 0, j = 0; stTrend && hr && hr->getCount() > 0 && i < stTrend->getCount(); ++i) {
            while (j + 1 < hr->getCount() && hr->getTime(j + 1) <= stTrend->getTime(i)) ++j;
            st.xValues.push_back(hr->getValue(j));
            st.yValues.push_back(stTrend->getValue(i));
        }
        const auto [stLo, stHi] = range(stTrend);
        st.xMin = std::floor(lo / 20) * 20;
        st.xMax = std::ceil(hi / 20) * 20 + 10;
        st.xStep = 20;
        st.yMin = std::floor(std::min(stLo, -0.1) * 10) / 10;
        st.yMax = std::ceil(std::max(stHi, 0.1) * 10) / 10 + 0.05;
        st.yStep = 0.1;
        st.xFormat = "0";
        st.yFormat = "0.0";
        st.color = clMaroon;

        // V5's averaged beat stage after stage.
        const int step = 8;
        for (int k = 0; k < beatLength; k += step) waterfall.xValues.push_back(static_cast<double>(k) / signal->getSamplingRate());
        for (int s = 0; s < stages; ++s) {
            waterfall.yValues.push_back(s + 1);
            averages->getSamples(10, s * beatLength, beatLength, beat.data());
            for (int k = 0; k < beatLength; k += step) waterfall.zValues.push_back(beat[static_cast<std::size_t>(k)] * averages->getLsb());
        }
        waterfall.xMin = 0;
        waterfall.xMax = 0.8;
        waterfall.xStep = 0.2;
        waterfall.yMin = 0;
        waterfall.yMax = std::max(1, stages) + 1;
        waterfall.yStep = 2;
        waterfall.zMin = -0.5;
        waterfall.zMax = 2.0;
        waterfall.zStep = 0.5;
        waterfall.yFormat = "0";
        waterfall.color = clNavy;
    }

    TfrEcgView excerpt;
    TfrSignalView strip;
    TfrFullDisclosureView disclosure;
    TfrTrendView rate;
    TfrMinMaxTrendView pressure;
    TfrSingleBeatView restBeat, peakBeat;
    TfrHistogramView rr;
    TfrPlotView st;
    TfrPlot3DView waterfall;
};

} // namespace demoreport

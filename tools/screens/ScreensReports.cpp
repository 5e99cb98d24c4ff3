// Pictures of the printed report: one A4 page holding one of each drawn
// report object, filled from the demo study and rendered at 150 dpi, as a
// printer would receive it.
#include "TScreenRegistry.h"

#include "OpenDemoStudy.h"

#include "engine/TErgoResultSet.h"
#include "engine/TTrend.h"
#include "platform/qt/Colors.h"
#include "reports/objects/ReportObjects.h"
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

#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double kDay = 86400.0;

// Places report objects on a page image by millimetres, as the engine's
// renderer does for a printer: bounds in report units, the device's pixels
// per unit as scale.
class TPage {
public:
    TPage(double dpi) : pxPerMm(dpi / 25.4), image(static_cast<int>(210 * dpi / 25.4 + 0.5), static_cast<int>(297 * dpi / 25.4 + 0.5), QImage::Format_RGB32)
    {
        const int dpm = static_cast<int>(dpi / 0.0254 + 0.5);
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
        image.fill(Qt::white);
        painter.begin(&image);
    }

    void place(TfrView& view, double xMm, double yMm, double wMm, double hMm)
    {
        const double units = TfrCustomGraphicView::unitsPerMm;
        view.setBounds(static_cast<int>(xMm * units + 0.5), static_cast<int>(yMm * units + 0.5),
                       static_cast<int>(wMm * units + 0.5), static_cast<int>(hMm * units + 0.5));
        TfrDrawContext context;
        context.rect = QRectF(std::round(xMm * pxPerMm), std::round(yMm * pxPerMm), std::round(wMm * pxPerMm),
                              std::round(hMm * pxPerMm));
        context.scaleX = context.rect.width() / view.width();
        context.scaleY = context.rect.height() / view.height();
        context.isPrinting = true;
        view.draw(painter, context);
    }

    QImage finish()
    {
        painter.end();
        return image;
    }

private:
    double pxPerMm;
    QImage image;
    QPainter painter;
};

TTrend* trend(TErgoStudy& study, const std::string& name)
{
    return dynamic_cast<TTrend*>(study.results->getResult(name.c_str()));
}

// "yyyymmddhhnnss" as a TDateTime; 0 when it does not read.
double recordingStart(const TErgoStudy& study)
{
    const QDateTime when =
        QDateTime::fromString(QString::fromLatin1(study.recordingDateTime, 14), QStringLiteral("yyyyMMddHHmmss"));
    if (!when.isValid()) return 0;
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return epoch.msecsTo(when) / (kDay * 1000.0);
}

std::pair<double, double> range(TTrend* t)
{
    double lo = 1e300, hi = -1e300;
    for (int i = 0; t && i < t->getCount(); ++i) {
        lo = std::min(lo, t->getValue(i));
        hi = std::max(hi, t->getValue(i));
    }
    return {lo, hi};
}

QImage reportObjectsPage(TScreenContext& screens)
{
    registerReportObjects();
    TOpenDemoStudy open(screens.demo());
    TErgoStudy* study = open.get();
    if (!study) throw std::runtime_error("the demo study does not open");

    // Printed strips show the recording cleaned as configured, as the
    // report does.
    TECGFilter filter(study->signal);
    TSignal* signal = filter.getOutput();
    const double start = recordingStart(*study);
    const double duration = signal->getDuration();
    const double peak = std::max(0.0, duration * 0.6);
    TPage page(150);

    // The ECG report's twelve leads in two columns of 95 mm at 25 mm/s.
    TfrEcgView excerpt;
    excerpt.setViewTime(95 / 25.0);
    excerpt.setStartTime(peak);
    excerpt.setSignalStart(start);
    char twelve[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    excerpt.setSignal(signal, study->beats, nullptr, twelve);
    page.place(excerpt, 10, 8, 190, 92);

    // An event strip of three leads, 190 mm at 25 mm/s.
    TfrSignalView strip;
    strip.setViewTime(190 / 25.0);
    strip.setStartTime(peak + 30);
    strip.setSignalStart(start);
    char three[16] = {};
    three[1] = three[7] = three[10] = 1;
    strip.setSignal(signal, study->beats, nullptr, three);
    page.place(strip, 10, 103, 190, 45);

    // Five minutes of lead II, a minute per line.
    TfrFullDisclosureView disclosure;
    disclosure.setLineCount(5);
    disclosure.setSecondsPerLine(60);
    disclosure.setStartTime(peak - 120);
    disclosure.setSignal(signal, 1);
    page.place(disclosure, 10, 151, 190, 40);

    TfrTrendView rate;
    rate.setTrend(0, trend(*study, "BPM_TREND"));
    rate.setTimeLimits(0, duration / kDay);
    const auto [lo, hi] = range(trend(*study, "BPM_TREND"));
    rate.setValueLimits(std::floor(lo / 20) * 20, std::ceil(hi / 20) * 20 + 10);
    rate.setNumberFormat("0");
    page.place(rate, 10, 194, 93, 38);

    TfrMinMaxTrendView pressure;
    pressure.setTrends(0, trend(*study, "DIA_BP_TREND"), trend(*study, "SYS_BP_TREND"));
    pressure.setTimeLimits(0, duration / kDay);
    pressure.setValueLimits(0, 300);
    pressure.setScaleInterval(0, 50);
    pressure.setNumberFormat("0");
    page.place(pressure, 107, 194, 93, 38);

    // V5's averaged beat at rest and at the last stage, 0.8 s in 20 mm.
    TSignal* averages = study->averages;
    const int beatLength = static_cast<int>(signal->getSamplingRate() * 0.8);
    const int stages = averages && beatLength > 0 ? averages->getSampleCount() / beatLength : 0;
    std::vector<double> beat(static_cast<std::size_t>(beatLength));
    TfrSingleBeatView restBeat, peakBeat;
    for (auto [view, stage] : {std::pair{&restBeat, 0}, std::pair{&peakBeat, std::max(0, stages - 2)}}) {
        if (stages == 0) break;
        averages->getSamples(10, stage * beatLength, beatLength, beat.data());
        view->setBeat(beat.data(), beatLength, averages->getSamplingRate(), averages->getResolution(),
                      averages->getGainMin(), averages->getGainMax(), 1.0);
    }
    page.place(restBeat, 10, 236, 20, 28);
    page.place(peakBeat, 32, 236, 20, 28);

    // RR intervals of the valid beats.
    TfrHistogramView rr;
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
    page.place(rr, 55, 236, 46, 28);

    // ST level of V5 against heart rate.
    TfrPlotView st;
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
    page.place(st, 10, 266, 91, 25);

    // V5's averaged beat stage after stage.
    TfrPlot3DView waterfall;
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
    page.place(waterfall, 105, 236, 95, 55);

    return page.finish();
}

}  // namespace

void registerReportScreens(TScreenRegistry& registry)
{
    registry.add("report-objects", reportObjectsPage);
}

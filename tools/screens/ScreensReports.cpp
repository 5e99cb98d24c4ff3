// Pictures of the printed report: one A4 page holding one of each drawn
// report object, filled from the demo study and rendered at 150 dpi, as a
// printer would receive it.
#include "DemoReportObjects.h"
#include "TScreenRegistry.h"

#include "OpenDemoStudy.h"

#include "engine/TErgoResultSet.h"
#include "engine/TTrend.h"
#include "platform/qt/Colors.h"
#include "reports/engine/TfrPreparedPage.h"
#include "reports/engine/TfrRenderer.h"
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

// One A4 sheet of the report engine, objects placed by millimetres of
// paper (the sheet counts 2.79255 tenths of a millimetre per report unit).
class TSheet {
public:
    static double units(double mm) { return std::round(mm * 10 / kReportUnitTenthsMm); }
    // The printed length of `mm` once rounded to whole units: strips take
    // their seconds from it so they print at exactly 25 mm/s.
    static double printedMm(double mm) { return units(mm) * kReportUnitTenthsMm / 10; }

    template <typename T>
    T& place(std::unique_ptr<T> view, double xMm, double yMm, double wMm, double hMm, bool framed = false)
    {
        view->setBounds(static_cast<int>(units(xMm)), static_cast<int>(units(yMm)), static_cast<int>(units(wMm)),
                        static_cast<int>(units(hMm)));
        if (framed) view->setFrame(TfrFrame{frsAll, 1.0, clGray, frstSolid});
        T& placed = *view;
        sheet.objects.push_back(std::move(view));
        return placed;
    }

    QImage render(double dpi) { return frrender::renderSheet(sheet, dpi); }

private:
    TfrPreparedPage sheet;
};

template <typename T>
std::unique_ptr<T> copyOf(const T& view)
{
    auto copy = std::make_unique<T>();
    copy->assign(view);
    return copy;
}

QImage reportObjectsPage(TScreenContext& screens)
{
    TOpenDemoStudy open(screens.demo());
    TErgoStudy* study = open.get();
    if (!study) throw std::runtime_error("the demo study does not open");
    const demoreport::TDemoReportObjects objects(*study);
    TSheet page;

    // The strips take their seconds from the printed width, so they print at
    // exactly 25 mm/s on the sheet's whole report units.
    auto& excerpt = page.place(copyOf(objects.excerpt), 10, 8, 190, 92);
    excerpt.setViewTime(TSheet::printedMm(190) / 2 / 25);
    auto& strip = page.place(copyOf(objects.strip), 10, 103, 190, 45);
    strip.setViewTime(TSheet::printedMm(190) / 25);
    page.place(copyOf(objects.disclosure), 10, 151, 190, 40, true);
    page.place(copyOf(objects.rate), 10, 194, 93, 38, true);
    page.place(copyOf(objects.pressure), 107, 194, 93, 38, true);
    page.place(copyOf(objects.restBeat), 10, 236, 20, 28);
    page.place(copyOf(objects.peakBeat), 32, 236, 20, 28);
    page.place(copyOf(objects.rr), 55, 236, 46, 28, true);
    page.place(copyOf(objects.st), 10, 266, 91, 25, true);
    page.place(copyOf(objects.waterfall), 105, 236, 95, 55, true);
    return page.render(150);
}

}  // namespace

void registerReportScreens(TScreenRegistry& registry)
{
    registry.add("report-objects", reportObjectsPage);
}

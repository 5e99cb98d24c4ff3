// Pictures of the printed report: one A4 page holding one of each drawn
// report object, filled from the demo study and rendered at 150 dpi, as a
// printer would receive it.
#include "DemoReportObjects.h"
#include "TScreenRegistry.h"

#include "engine/TErgoResultSet.h"
#include "engine/TTrend.h"
#include "platform/config/TIniConfiguration.h"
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
#include "study/TVclErgoDatabase.h"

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

QImage reportObjectsPage(TScreenContext& screens)
{
    registerReportObjects();
    const TDemoStudy& demo = screens.demo();
    TVclErgoDatabase db(demo.databaseFolder,
                        std::make_unique<TIniConfiguration>(std::filesystem::path(demo.configFolder) / "DB.ini"));
    TErgoStudy* study = db.openStudy(demo.studyId);
    if (!study) throw std::runtime_error("the demo study does not open");
    struct TClose {
        TVclErgoDatabase& db;
        TErgoStudy* study;
        ~TClose() { db.closeStudy(study); }
    } close{db, study};

    demoreport::TDemoReportObjects o(*study);
    TPage page(150);
    page.place(o.excerpt, 10, 8, 190, 92);
    page.place(o.strip, 10, 103, 190, 45);
    page.place(o.disclosure, 10, 151, 190, 40);
    page.place(o.rate, 10, 194, 93, 38);
    page.place(o.pressure, 107, 194, 93, 38);
    page.place(o.restBeat, 10, 236, 20, 28);
    page.place(o.peakBeat, 32, 236, 20, 28);
    page.place(o.rr, 55, 236, 46, 28);
    page.place(o.st, 10, 266, 91, 25);
    page.place(o.waterfall, 105, 236, 95, 55);
    return page.finish();
}

}  // namespace

void registerReportScreens(TScreenRegistry& registry)
{
    registry.add("report-objects", reportObjectsPage);
}

#include "reports/engine/TfrPrinting.h"

#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "reports/engine/TfrRenderer.h"
#include "reports/engine/TfrReport.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

namespace frprint {
namespace {

QPageLayout layoutOf(const TfrPreparedPage& sheet)
{
    // The sheet's size already has its orientation; the printer is told the
    // orientation too, so it feeds the paper the right way round.
    const bool landscape = sheet.paperWidth > sheet.paperHeight;
    const QSizeF portrait(std::min(sheet.paperWidth, sheet.paperHeight) / 10.0, std::max(sheet.paperWidth, sheet.paperHeight) / 10.0);
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void tellNoPrinter(QWidget* owner)
{
    messages::warn(owner, qtr("No hay ninguna impresora instalada."));
}

}  // namespace

bool printerInstalled() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

bool printSheets(const TfrReport& report, QPrinter& printer, int from, int to)
{
    const int count = report.preparedPageCount();
    if (count == 0) return false;
    from = std::clamp(from, 0, count - 1);
    to = to < 0 ? count - 1 : std::clamp(to, from, count - 1);
    printer.setFullPage(true);
    printer.setDocName(report.title());
    printer.setPageLayout(layoutOf(report.preparedPage(from)));
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = from; i <= to; ++i) {
        TfrPreparedPage& sheet = report.preparedPage(i);
        if (i > from) {
            printer.setPageLayout(layoutOf(sheet));
            printer.newPage();
        }
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
        frrender::drawSheet(painter, sheet, QRectF(QPointF(0, 0), paper.size()), true);
    }
    return painter.end();
}

bool printWithDialog(const TfrReport& report, QWidget* parent)
{
    if (!printerInstalled()) {
        tellNoPrinter(parent);
        return false;
    }
    if (report.preparedPageCount() == 0) return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setFromTo(1, report.preparedPageCount());
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, report.preparedPageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialogs::run(dialog) != QDialog::Accepted) return false;
    int from = 0;
    int to = -1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage() - 1;
        to = printer.toPage() - 1;
    }
    return printSheets(report, printer, from, to);
}

bool printDirect(const TfrReport& report)
{
    if (!printerInstalled()) {
        tellNoPrinter(nullptr);
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    return printSheets(report, printer);
}

}  // namespace frprint

#include "reports/engine/TfrPrinting.h"

#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "reports/engine/TfrPrintDialog.h"
#include "reports/engine/TfrRenderer.h"
#include "reports/engine/TfrReport.h"

#include <QDir>
#include <QPageLayout>
#include <QPageRanges>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace frprint {
namespace {

// The resolution the sheets are written at: far finer than the report's
// 1/3.6 mm unit, so no line or letter moves on paper.
constexpr int kSheetDpi = 1200;

QPageLayout layoutOf(const TfrPreparedPage& sheet)
{
    // The sheet's size already has its orientation; the printer is told the
    // orientation too, so it feeds the paper the right way round.
    const bool landscape = sheet.paperWidth > sheet.paperHeight;
    const QSizeF portrait(std::min(sheet.paperWidth, sheet.paperHeight) / 10.0, std::max(sheet.paperWidth, sheet.paperHeight) / 10.0);
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Where the sheet's report units lie on the device: 3.6 units to the
// millimetre, as the drawn objects count their millimetres and the saved
// PDF places them, from the paper's corner. Spread over the whole paper in
// the page's own units (752 to the A4 width) the sheets printed half a
// percent too large: the 5 mm grid at 5.027 mm, 25 mm/s at 25.13. The
// device's logical resolution is what its painter draws in.
QRectF unitsOn(const TfrPreparedPage& sheet, const QPaintDevice& device)
{
    const double perUnitX = device.logicalDpiX() / 25.4 / kReportUnitsPerMm;
    const double perUnitY = device.logicalDpiY() / 25.4 / kReportUnitsPerMm;
    return QRectF(0, 0, sheet.widthUnits() * perUnitX, sheet.heightUnits() * perUnitY);
}

// What the print dialog chose beyond printer, pages and copies, for the
// print service. The pages are never among them: the PDF holds the chosen
// pages only, and the print service would pick from them again.
QList<QPair<QByteArray, QByteArray>> dialogOptions(const TfrPrintDialog& dialog, const TfrPreparedPage& first)
{
    QList<QPair<QByteArray, QByteArray>> options;
    options.emplaceBack("media", layoutOf(first).pageSize().key().toUtf8());
    switch (dialog.sides()) {
    case TSides::One: options.emplaceBack("sides", "one-sided"); break;
    case TSides::LongEdge: options.emplaceBack("sides", "two-sided-long-edge"); break;
    case TSides::ShortEdge: options.emplaceBack("sides", "two-sided-short-edge"); break;
    }
    return options;
}

// Prepared sheets copied off their report, for a drawing that outlives its
// next preparation.
using TSheetCopies = std::vector<std::unique_ptr<TfrPreparedPage>>;

// Draws the sheets, in that order, each on its own paper. goOn, when given,
// is asked between the objects drawn: false stops the drawing there, and
// the answer is false.
bool drawPages(const std::vector<TfrPreparedPage*>& pages, QPagedPaintDevice& device,
               const std::function<bool()>& goOn = {})
{
    if (pages.empty()) return false;
    device.setPageLayout(layoutOf(*pages.front()));
    QPainter painter;
    if (!painter.begin(&device)) return false;
    painter.setRenderHint(QPainter::Antialiasing);
    for (size_t k = 0; k < pages.size(); ++k) {
        TfrPreparedPage& sheet = *pages[k];
        if (k > 0) {
            device.setPageLayout(layoutOf(sheet));
            device.newPage();
        }
        if (!frrender::drawSheet(painter, sheet, unitsOn(sheet, device), true, goOn)) {
            painter.end();
            return false;
        }
    }
    return painter.end();
}

std::vector<TfrPreparedPage*> pagesOf(const TfrReport& report, const std::vector<int>& sheets)
{
    std::vector<TfrPreparedPage*> pages;
    for (const int i : sheets)
        if (i >= 0 && i < report.preparedPageCount()) pages.push_back(&report.preparedPage(i));
    return pages;
}

// Writes the sheets into a new PDF file for the print system; the reply
// says why when it could not. Any thread may write: the painter draws on a
// PDF writer, never on the screen. A drawing stopped by goOn leaves no file.
printsystem::TReply writeForPrinting(const std::vector<TfrPreparedPage*>& pages, const QString& title, QString& file,
                                     const std::function<bool()>& goOn)
{
    QTemporaryFile temporary(QDir::tempPath() + QStringLiteral("/zurizarozu-print-XXXXXX.pdf"));
    temporary.setAutoRemove(false);
    printsystem::TReply reply;
    if (!temporary.open()) {
        reply.answer = printsystem::TAnswer::Failed;
        reply.detail = temporary.errorString();
        return reply;
    }
    file = temporary.fileName();
    QPdfWriter writer(&temporary);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Orvanta Zurizarozu"));
    writer.setResolution(kSheetDpi);
    const bool drawn = drawPages(pages, writer, goOn);
    temporary.close();
    if (!drawn || temporary.error() != QFileDevice::NoError) {
        reply.answer = drawn || !goOn || goOn() ? printsystem::TAnswer::Failed : printsystem::TAnswer::StillDrawing;
        reply.detail = temporary.errorString();
        QFile::remove(file);
        file.clear();
    }
    return reply;
}

// The sheets copied as they are now, and what writes them into the job's
// PDF on the print system's thread: drawing a report takes a second or
// more, which neither the live screen nor the interface waits for, and the
// report may be prepared again meanwhile.
std::function<printsystem::TReply(QString&, const std::function<bool()>&)> writerOf(const std::vector<TfrPreparedPage*>& sheets, const QString& title)
{
    auto copies = std::make_shared<TSheetCopies>(TfrPreparedPage::copiesOf({sheets.begin(), sheets.end()}));
    return [copies, title](QString& file, const std::function<bool()>& goOn) {
        std::vector<TfrPreparedPage*> pages;
        for (const auto& sheet : *copies) pages.push_back(sheet.get());
        return writeForPrinting(pages, title, file, goOn);
    };
}

}  // namespace

bool drawSheets(const TfrReport& report, QPagedPaintDevice& device, const std::vector<int>& sheets)
{
    return drawPages(pagesOf(report, sheets), device);
}

bool printSheets(const TfrReport& report, QPrinter& printer, int from, int to)
{
    const int count = report.preparedPageCount();
    if (count == 0) return false;
    from = std::clamp(from, 0, count - 1);
    to = to < 0 ? count - 1 : std::clamp(to, from, count - 1);
    std::vector<int> sheets;
    for (int i = from; i <= to; ++i) sheets.push_back(i);
    printer.setFullPage(true);
    printer.setDocName(report.title());
    return drawSheets(report, printer, sheets);
}

std::vector<int> pagesAskedFor(const QString& list, TPageSet set, int count)
{
    std::vector<int> sheets;
    QList<QPageRanges::Range> ranges{{1, count}};
    if (!list.trimmed().isEmpty()) {
        // Sorted, each page once: "5,4,5" prints 4 and 5.
        ranges = QPageRanges::fromString(list.trimmed()).toRangeList();
    }
    for (const QPageRanges::Range& range : ranges) {
        for (int page = std::max(1, range.from); page <= std::min(count, range.to); ++page) {
            // Odd and even are the report's own page numbers, never the
            // places of the pages in what prints.
            if ((set == TPageSet::Odd && page % 2 == 0) || (set == TPageSet::Even && page % 2 != 0)) continue;
            if (std::find(sheets.begin(), sheets.end(), page - 1) == sheets.end()) sheets.push_back(page - 1);
        }
    }
    return sheets;
}

QString pagesBeyond(const QString& list, int count)
{
    if (list.trimmed().isEmpty()) return {};
    QStringList beyond;
    for (const QPageRanges::Range& range : QPageRanges::fromString(list.trimmed()).toRangeList()) {
        if (range.to <= count) continue;
        const int from = std::max(range.from, count + 1);
        beyond << (from == range.to ? QString::number(from) : QStringLiteral("%1-%2").arg(from).arg(range.to));
    }
    return beyond.join(QLatin1Char(','));
}

bool printWithDialog(const TfrReport& report, QWidget* parent, const QString& title)
{
    const int count = report.preparedPageCount();
    if (count == 0) return false;
    // The dialog opens at once and the printers fill it when the print
    // system lists them: a print service that hangs, or a print thread
    // still busy with a job, would otherwise hold the whole program.
    TfrPrintDialog dialog(parent, count);
    QPointer<TfrPrintDialog> open(&dialog);
    const auto ask = [open] {
        printsystem::askPrinters(
            [open](const printsystem::TReply& listed, const QStringList& printers, const QStringList& stopped) {
                if (open) open->showPrinters(listed, printers, stopped);
            });
    };
    QObject::connect(&dialog, &TfrPrintDialog::listWanted, &dialog, ask);
    ask();
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &dialog, &TfrPrintDialog::listNeverCame);
    limit.start(printsystem::kAnswerLimitMs);
    if (dialogs::run(dialog) != QDialog::Accepted) return false;
    const std::vector<int> sheets = dialog.sheets();
    if (sheets.empty()) return false;
    printsystem::TJob job;
    job.printer = dialog.printer();
    job.title = title.isEmpty() ? report.title() : title;
    job.copies = dialog.copies();
    job.collate = dialog.collate();
    job.options = dialogOptions(dialog, report.preparedPage(sheets.front()));
    QPointer<QWidget> owner(parent);
    const auto tell = [owner](const printsystem::TReply& reply) {
        if (reply.answer == printsystem::TAnswer::Done) return;
        messages::warn(owner.data(), printsystem::failureText(printsystem::TPaper::Report, reply));
    };
    job.write = writerOf(pagesOf(report, sheets), job.title);
    printsystem::hand(std::move(job), tell);
    return true;
}

void printDirect(const TfrReport& report, const std::vector<int>& sheets, const QString& title,
                 std::function<void(const printsystem::TReply&)> done)
{
    const std::vector<TfrPreparedPage*> pages = pagesOf(report, sheets);
    printsystem::TJob job;
    job.title = title;
    if (!pages.empty()) job.options.emplaceBack("media", layoutOf(*pages.front()).pageSize().key().toUtf8());
    job.write = writerOf(pages, title);
    printsystem::hand(std::move(job), std::move(done));
}

}  // namespace frprint

/*
 * Holds a report's template pages, the owner's datasets and callbacks, and the sheets laid out
 * from them. Loading clears the pages and the sheets, then fills the pages from JSON.
 * prepareReport lets a preparer fill the sheet list and empties it if anything throws.
 * exportSheets walks the given sheets in order through a filter's document, page, data and text
 * hooks. releaseLayouts reaches every rich-text object, whether on the template's pages or on the
 * sheets.
 */
#include "reports/engine/TfrReport.h"

#include "platform/base/Errors.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrPreparer.h"
#include "reports/engine/TfrRichView.h"
#include "reports/engine/TfrTemplateLoader.h"

#include <QFile>

TfrReport::TfrReport() = default;
TfrReport::~TfrReport() = default;

void TfrReport::loadFromFile(const QString& path)
{
    QFile file(path);
    // Fails before anything is cleared, so a file that cannot be opened leaves the current
    // template in place.
    if (!file.open(QIODevice::ReadOnly)) throw ETextError("TfrReport::loadFromFile : error opening file " + path.toStdString());
    loadFromJson(file.readAll());
}

void TfrReport::loadFromJson(const QByteArray& json)
{
    // Clearing also drops the sheets, so no sheet laid out from the old template outlives it.
    clear();
    TfrTemplateLoader::load(json, *this);
}

void TfrReport::clear()
{
    sheets.clear();
    pageList.clear();
}

TfrPage* TfrReport::page(int index) const
{
    if (index < 0 || index >= pageCount()) return nullptr;
    return pageList[static_cast<std::size_t>(index)].get();
}

TfrPage* TfrReport::addPage(std::unique_ptr<TfrPage> page)
{
    pageList.push_back(std::move(page));
    return pageList.back().get();
}

void TfrReport::deletePage(int index)
{
    if (index < 0 || index >= pageCount()) return;
    // The pages after it each move down by one index.
    pageList.erase(pageList.begin() + index);
}

TfrView* TfrReport::findObject(const QString& name) const
{
    // Pages are searched in order, and the first page that has a match wins.
    for (const auto& page : pageList)
        if (TfrView* view = page->findObject(name)) return view;
    return nullptr;
}

int TfrReport::pageOf(const TfrView* view) const
{
    for (int i = 0; i < pageCount(); ++i) {
        // Matched by pointer identity, never by name.
        for (const auto& band : pageList[static_cast<std::size_t>(i)]->bands())
            if (band.get() == view) return i;
        for (const auto& object : pageList[static_cast<std::size_t>(i)]->objects())
            if (object.get() == view) return i;
    }
    return -1;
}

void TfrReport::addDataset(TfrUserDataset* dataset)
{
    // A null dataset is ignored. Names are stored lower-cased, so "Orders" and then "orders" keeps
    // only the second. The report never deletes the datasets.
    if (dataset) datasets[dataset->name().toLower()] = dataset;
}

TfrUserDataset* TfrReport::dataset(const QString& name) const
{
    const auto it = datasets.find(name.toLower());
    return it == datasets.end() ? nullptr : it->second;
}

QDateTime TfrReport::printTime() const
{
    // Without a fixed moment each call reads the clock again, so two calls can differ.
    return fixedPrintTime.isValid() ? fixedPrintTime : QDateTime::currentDateTime();
}

void TfrReport::prepareReport()
{
    try {
        TfrPreparer(*this, sheets).run();
    } catch (...) {
        // Any sheets laid out before the failure are dropped, then the exception goes on to the
        // caller.
        sheets.clear();
        throw;
    }
}

void TfrReport::exportTo(TfrExportFilter& filter) const
{
    std::vector<const TfrPreparedPage*> all;
    for (const auto& sheet : sheets) all.push_back(sheet.get());
    // Only pointers are passed; the sheets stay owned by the report.
    exportSheets(reportTitle, all, filter);
}

void TfrReport::exportSheets(const QString& title, const std::vector<const TfrPreparedPage*>& sheets,
                             TfrExportFilter& filter)
{
    const int count = static_cast<int>(sheets.size());
    filter.onBeginDoc(title, count);
    for (int i = 0; i < count; ++i) {
        const TfrPreparedPage& sheet = *sheets[static_cast<std::size_t>(i)];
        TfrExportPage info;
        // The index is the sheet's place in the list given, not in the report.
        info.index = i;
        info.paperWidth = sheet.paperWidth;
        info.paperHeight = sheet.paperHeight;
        info.widthUnits = sheet.widthUnits();
        info.heightUnits = sheet.heightUnits();
        info.landscape = sheet.landscape;
        filter.onBeginPage(info);
        for (const auto& view : sheet.objects) {
            if (!view->isVisible()) continue;
            filter.onData(view->x(), view->y(), *view);
            // A memo also sends one text per laid-out line at its position plus the line's offset,
            // cut to whole units: a memo at x 10 with a line at x 2.7 gives 12.
            if (const auto* memo = dynamic_cast<const TfrMemoView*>(view.get())) {
                for (const TfrTextLine& line : memo->layout())
                    filter.onText(static_cast<int>(memo->x() + line.x), static_cast<int>(memo->y() + line.y), line.text, *memo);
            }
        }
        filter.onEndPage();
    }
    filter.onEndDoc();
}

void TfrReport::releaseLayouts(QThread* drawing) const
{
    const auto release = [drawing](const std::vector<std::unique_ptr<TfrView>>& objects) {
        for (const auto& view : objects)
            if (const auto* text = dynamic_cast<const TfrRichView*>(view.get())) text->releaseLayout(drawing);
    };
    // Both the template's objects and the sheets' copies are covered, and drawing is passed on to
    // each text.
    for (const auto& page : pageList) release(page->objects());
    for (const auto& sheet : sheets) release(sheet->objects);
}

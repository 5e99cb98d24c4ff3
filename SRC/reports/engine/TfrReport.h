#pragma once
// A report: a template (title and ordered pages of bands and objects), the
// owner's callbacks and datasets, and, once prepared, its sheets.
//
// Templates are declarative files (see TfrTemplateLoader) kept in Qt
// resources and loaded fresh for every report, because building a report
// changes its template (objects hidden, resized and added, pages deleted).
// Preparing lays the template out into sheets and may run any number of
// times; each run starts from scratch and leaves the template as it was.
//
// Callbacks, all on the thread that prepares:
// - get-value (name, value): the text of a [name] variable. A handler that
//   leaves value untouched (invalid) lets the engine's own variables speak:
//   [DATE] (the date of preparation, short format), [TIME], [PAGE#] (the
//   sheet's number in the report, from 1); any other name prints empty.
// - enter-rect (view): called with the copy of every object of a band (or
//   of a page without bands) just before it is measured and printed, hidden
//   objects included; the handler may fill it, resize it, show or hide it.
#include "reports/engine/TfrExportFilter.h"
#include "reports/engine/TfrPage.h"
#include "reports/engine/TfrPreparedPage.h"
#include "reports/engine/TfrUserDataset.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QThread;

class TfrReport {
public:
    using TGetValue = std::function<void(const QString& name, QVariant& value)>;
    using TEnterRect = std::function<void(TfrView& view)>;

    TfrReport();
    ~TfrReport();
    TfrReport(const TfrReport&) = delete;
    TfrReport& operator=(const TfrReport&) = delete;

    const QString& title() const { return reportTitle; }
    void setTitle(const QString& title) { reportTitle = title; }

    // Replaces the template by the one in the file (a resource path such as
    // ":/reports/ergo.json" or a file on disk) or in the bytes. Fails with
    // ETextError on a file that cannot be read or a malformed template, and
    // with EClassNotFound on an object class nobody registered.
    void loadFromFile(const QString& path);
    void loadFromJson(const QByteArray& json);

    int pageCount() const { return static_cast<int>(pageList.size()); }
    TfrPage* page(int index) const;
    TfrPage* addPage(std::unique_ptr<TfrPage> page = std::make_unique<TfrPage>());
    // Removes the page at index (0-based); an index out of range does nothing.
    void deletePage(int index);
    void clear();

    // The first band or object of that name on any page, compared without
    // regard to case; nullptr when none.
    TfrView* findObject(const QString& name) const;
    // The page that holds view (band or object); -1 when none does.
    int pageOf(const TfrView* view) const;

    // The datasets are the owner's; a band names the one it iterates.
    void addDataset(TfrUserDataset* dataset);
    TfrUserDataset* dataset(const QString& name) const;

    void setOnGetValue(TGetValue handler) { getValue = std::move(handler); }
    void setOnEnterRect(TEnterRect handler) { enterRect = std::move(handler); }
    const TGetValue& onGetValue() const { return getValue; }
    const TEnterRect& onEnterRect() const { return enterRect; }

    // Lays the template out into sheets, replacing those of an earlier run.
    // An exception of a handler leaves the report without sheets.
    void prepareReport();
    // The moment [DATE] and [TIME] print; the time of preparation unless set.
    void setPrintTime(const QDateTime& moment) { fixedPrintTime = moment; }
    QDateTime printTime() const;

    // Lets every laid-out text of the template and the sheets go: a report
    // prepared on a thread that ends calls it there, as the layouts hold
    // that thread's fonts. Given the thread that draws the sheets next, each
    // text's document goes to it without its layout (see
    // TfrRichView::releaseLayout).
    void releaseLayouts(QThread* drawing = nullptr) const;

    int preparedPageCount() const { return static_cast<int>(sheets.size()); }
    TfrPreparedPage& preparedPage(int index) const { return *sheets.at(static_cast<std::size_t>(index)); }

    // Drives the filter over the prepared sheets (see TfrExportFilter).
    void exportTo(TfrExportFilter& filter) const;
    // The same over the sheets given, as a document of that title.
    static void exportSheets(const QString& title, const std::vector<const TfrPreparedPage*>& sheets,
                             TfrExportFilter& filter);

private:
    QString reportTitle;
    std::vector<std::unique_ptr<TfrPage>> pageList;
    std::map<QString, TfrUserDataset*> datasets;
    TGetValue getValue;
    TEnterRect enterRect;
    QDateTime fixedPrintTime;
    std::vector<std::unique_ptr<TfrPreparedPage>> sheets;
};

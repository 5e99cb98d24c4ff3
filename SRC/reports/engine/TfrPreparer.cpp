#include "reports/engine/TfrPreparer.h"

#include "platform/base/Errors.h"
#include "platform/qt/QtDates.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrRichView.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// A dataset that never reports its end would prepare forever; this many
// records of one band is far beyond any report of a study.
constexpr int kMaxRecords = 100000;

// Engine variables are filled in when the object is placed on its sheet
// (only then is its page number known); until then they wait behind these
// private-use marks.
const QChar kOpen(0xE000);
const QChar kClose(0xE001);

// The smallest type a text is shrunk to so that it prints whole in its box:
// a 49-character identifier in the narrowest box of the templates.
constexpr double kSmallestFittedPoints = 3.0;

bool isEngineVariable(const QString& name)
{
    return name.compare(QLatin1String("PAGE#"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("TIME"), Qt::CaseInsensitive) == 0;
}

QString expand(const QString& text, const TfrReport::TGetValue& getValue)
{
    if (!text.contains(QLatin1Char('['))) return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('['), i);
        if (open < 0) break;
        const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) break;
        out += QStringView(text).mid(i, open - i);
        const QString name = text.mid(open + 1, close - open - 1).trimmed();
        QVariant value;
        if (getValue) getValue(name, value);
        QString shown;
        if (value.isValid()) shown = value.toString();
        else if (isEngineVariable(name)) shown = kOpen + name.toUpper() + kClose;
        i = close + 1;
        if (shown.isEmpty()) {
            // A field with nothing to say takes one of the blanks around it
            // along: "Paciente: [name] [surname]" of a patient without a
            // first name reads "Paciente: Stripo", not with a double blank.
            const bool blankAfter = i < text.size() && text.at(i) == QLatin1Char(' ');
            const bool lineEndsAfter = i >= text.size() || text.at(i) == QLatin1Char('\n');
            const bool lineStarts = out.isEmpty() || out.endsWith(QLatin1Char('\n'));
            if (out.endsWith(QLatin1Char(' ')) && (blankAfter || lineEndsAfter)) out.chop(1);
            else if (blankAfter && lineStarts) ++i;
        }
        out += shown;
    }
    out += QStringView(text).mid(i);
    return out;
}

bool isBody(const TfrBand& band)
{
    return band.bandType() == TfrBandType::MasterHeader || band.bandType() == TfrBandType::MasterData;
}

}  // namespace

TfrPreparer::TfrPreparer(const TfrReport& owner, std::vector<std::unique_ptr<TfrPreparedPage>>& out)
    : report(owner), sheets(out)
{
}

void TfrPreparer::run()
{
    sheets.clear();
    const QDateTime moment = report.printTime();
    // The same short forms as every other date and time the reports print.
    dateText = formatShortDate(moment.date());
    timeText = moment.time().toString(shortTimeFormat());
    for (int i = 0; i < report.pageCount(); ++i) preparePage(i);
}

bool TfrPreparer::printsHere(const TfrBand* band) const
{
    return band && band->isVisible() && (!onFirstSheet || band->printsOnFirstSheet());
}

int TfrPreparer::bodyBottom() const
{
    const int bottom = static_cast<int>(page->heightUnits() - page->effectiveMargins().bottom);
    if (printsHere(pageFooter)) return bottom - pageFooter->height();
    return bottom;
}

void TfrPreparer::preparePage(int index)
{
    pageIndex = index;
    page = report.page(index);
    title = pageHeader = pageFooter = nullptr;
    body.clear();
    columns = TColumns{};
    for (const auto& band : page->bands()) {
        switch (band->bandType()) {
        case TfrBandType::ReportTitle: if (!title) title = band.get(); break;
        case TfrBandType::PageHeader: if (!pageHeader) pageHeader = band.get(); break;
        case TfrBandType::PageFooter: if (!pageFooter) pageFooter = band.get(); break;
        case TfrBandType::CrossHeader: if (!columns.crossHeader) columns.crossHeader = band.get(); break;
        case TfrBandType::CrossData: if (!columns.crossData) columns.crossData = band.get(); break;
        default: body.push_back(band.get());
        }
    }
    std::stable_sort(body.begin(), body.end(), [](const TfrBand* a, const TfrBand* b) { return a->y() < b->y(); });
    firstSheetOfPage = true;

    continuing.clear();
    if (page->bands().empty()) {
        startSheet();
        finishSheet();
        continueStandingTexts();
        return;
    }

    // Column groups of a cross-tab: as many columns as fit before the right
    // margin, the first group from the cross data band's own x, the others
    // from the left margin.
    TfrBand* cross = columns.crossData;
    TfrUserDataset* crossSet = cross && cross->isVisible() ? report.dataset(cross->dataset()) : nullptr;
    if (!crossSet || cross->width() <= 0) {
        columns.crossData = nullptr;
        columns.firstGroup = true;
        layoutBody(columns);
        continueStandingTexts();
        return;
    }
    int total = 0;
    for (crossSet->first(); !crossSet->eof() && total < kMaxRecords; crossSet->next()) ++total;
    if (total >= kMaxRecords) throw ETextError("TfrReport::prepareReport : dataset " + crossSet->name().toStdString() + " never ends");
    const TfrMargins margins = page->effectiveMargins();
    const int right = static_cast<int>(page->widthUnits() - margins.right);
    int first = 0;
    bool firstGroup = true;
    do {
        TColumns group = columns;
        group.dataset = crossSet;
        group.first = first;
        group.x = firstGroup ? cross->x() : margins.left;
        group.count = std::max(1, (right - group.x) / cross->width());
        group.count = std::min(group.count, std::max(0, total - first));
        group.firstGroup = firstGroup;
        layoutBody(group);
        first += std::max(1, group.count);
        firstGroup = false;
    } while (first < total);
    continueStandingTexts();
}

void TfrPreparer::continueStandingTexts()
{
    // The rest of a text that stands outside the bands goes on on sheets of
    // its own after the page's others, at the text's own left and width,
    // under the page header (one that leaves out the first sheet heads these).
    for (auto& text : continuing) {
        while (text) {
            startSheet();
            text->setY(cursor);
            // No later sheet gives the text more room than this one.
            const int room = bodyBottom() - cursor;
            std::unique_ptr<TfrRichView> rest = text->splitAfter(room, TfrRichView::TOverflow::HoldsCut);
            if (rest) rest->setY(0);
            placeObject(std::move(text));
            finishSheet();
            text = std::move(rest);
        }
    }
    continuing.clear();
}

void TfrPreparer::layoutBody(const TColumns& group)
{
    columns = group;
    titlePending = title && title->isVisible();
    repeatingHeader = nullptr;
    startSheet();

    std::vector<TfrBand*> headers;
    for (std::size_t i = 0; i < body.size(); ++i) {
        TfrBand* band = body[i];
        if (!band->isVisible()) continue;
        if (band->bandType() == TfrBandType::MasterHeader) {
            headers.push_back(band);
            continue;
        }
        TfrUserDataset* data = band->dataset().isEmpty() ? nullptr : report.dataset(band->dataset());
        std::vector<TfrBand*> block{band};
        if (data) {
            TfrBand* nextData = nullptr;
            for (std::size_t j = i + 1; j < body.size() && !nextData; ++j)
                if (body[j]->isVisible() && body[j]->bandType() == TfrBandType::MasterData) nextData = body[j];
            if (nextData && nextData->dataset().isEmpty()) {
                for (std::size_t j = i + 1; j < body.size(); ++j)
                    if (body[j]->isVisible()) block.push_back(body[j]);
                i = body.size();
            }
        }
        runData(block, data, headers);
        headers.clear();
    }
    // Headers with no data after them still print once.
    for (TfrBand* header : headers) printBand(*header);
    finishSheet();
}

void TfrPreparer::runData(const std::vector<TfrBand*>& block, TfrUserDataset* data, const std::vector<TfrBand*>& headers)
{
    auto printHeaders = [&] {
        for (TfrBand* header : headers) {
            printBand(*header);
            if (header->repeatsOnEveryPage()) repeatingHeader = header;
        }
    };
    if (!data) {
        printHeaders();
        for (TfrBand* band : block) printBand(*band);
        repeatingHeader = nullptr;
        return;
    }
    int records = 0;
    for (data->first(); !data->eof(); data->next()) {
        if (++records > kMaxRecords) throw ETextError("TfrReport::prepareReport : dataset " + data->name().toStdString() + " never ends");
        if (records == 1) printHeaders();
        for (TfrBand* band : block) printBand(*band);
    }
    repeatingHeader = nullptr;
}

void TfrPreparer::startSheet()
{
    auto next = std::make_unique<TfrPreparedPage>();
    next->paperWidth = page->sheetWidth();
    next->paperHeight = page->sheetHeight();
    next->landscape = page->landscape;
    next->templatePage = pageIndex;
    sheets.push_back(std::move(next));
    sheet = sheets.back().get();
    cursor = page->effectiveMargins().top;
    bodyEmpty = true;
    standing.clear();
    onFirstSheet = firstSheetOfPage;

    if (titlePending) {
        titlePending = false;
        TBandCopy copy = copyBand(*title, cursor);
        place(copy, cursor);
        cursor += copy.height;
    }
    if (printsHere(pageHeader)) {
        TBandCopy copy = copyBand(*pageHeader, cursor);
        place(copy, cursor);
        cursor += copy.height;
    }
    if (firstSheetOfPage && columns.firstGroup) {
        // Objects that stand outside every band: once, where designed.
        for (const auto& view : page->objects()) {
            if (view->band()) continue;
            std::unique_ptr<TfrView> copy = copyObject(*view, 0, 0);
            if (copy->isVisible()) standing.push_back(copy->bounds());
            // A growing text keeps its box here and goes on on further sheets.
            if (auto* rich = dynamic_cast<TfrRichView*>(copy.get()); rich && rich->stretches() && rich->isVisible()) {
                const int box = rich->height();
                if (std::unique_ptr<TfrRichView> rest = rich->splitAfter(box, TfrRichView::TOverflow::PassesOn)) {
                    rich->setHeight(box);
                    continuing.push_back(std::move(rest));
                }
            }
            placeObject(std::move(copy));
        }
    }
    firstSheetOfPage = false;
    if (repeatingHeader) {
        TBandCopy copy = copyBand(*repeatingHeader, cursor);
        place(copy, cursor);
        cursor += copy.height;
    }
}

void TfrPreparer::finishSheet()
{
    if (printsHere(pageFooter)) {
        const int top = static_cast<int>(page->heightUnits() - page->effectiveMargins().bottom) - pageFooter->height();
        TBandCopy copy = copyBand(*pageFooter, top);
        place(copy, top);
    }
}

int TfrPreparer::textLimit(const TfrView& view, const TBandCopy& copy) const
{
    int limit = bodyBottom() - cursor;
    const int left = view.x();
    const int right = view.x() + view.width();
    auto across = [&](const QRect& object) { return object.left() < right && left < object.left() + object.width(); };
    for (const QRect& object : standing)
        if (object.top() > cursor + view.y() && across(object)) limit = std::min(limit, object.top() - cursor);
    // Nor does it run across the lower edge of a box drawn around it.
    for (const auto& object : copy.objects) {
        const int bottom = object->y() + object->height();
        if (object.get() != &view && !object->stretches() && (object->frame().sides & frsBottom) && bottom > view.y() &&
            across(object->bounds()))
            limit = std::min(limit, bottom);
    }
    return limit;
}

namespace {

TfrRichView* growingText(TfrView& view)
{
    auto* rich = dynamic_cast<TfrRichView*>(&view);
    return rich && rich->stretches() && rich->isVisible() ? rich : nullptr;
}

// Between a text cut at the foot of a sheet and the frame around it, on
// either side of the cut.
constexpr int kContinuationGap = 4;

}  // namespace

bool TfrPreparer::fitsHere(const TfrBand& band, const TBandCopy& copy) const
{
    if (cursor + copy.height > bodyBottom()) return false;
    if (!band.canBreak()) return true;
    for (const auto& view : copy.objects)
        if (TfrRichView* rich = growingText(*view); rich && view->y() + rich->neededHeight() > textLimit(*view, copy)) return false;
    return true;
}

bool TfrPreparer::startsHere(const TBandCopy& copy) const
{
    for (const auto& view : copy.objects) {
        TfrRichView* rich = growingText(*view);
        if (!rich) continue;
        const int limit = textLimit(*view, copy) - view->y();
        if (limit > 0 && rich->heightOfLinesWithin(limit) > 0) return true;
    }
    return false;
}

void TfrPreparer::printBand(TfrBand& band)
{
    TBandCopy copy = copyBand(band, cursor);
    if (!fitsHere(band, copy) && !bodyEmpty && !(band.canBreak() && startsHere(copy))) {
        finishSheet();
        startSheet();
    }
    // Still too tall for what is left of the sheet: a band that may
    // break goes on sheet after sheet, each taking the objects that end on
    // it and the lines of its text that do; any other band prints whole and
    // runs past the footer.
    while (band.canBreak() && !fitsHere(band, copy)) {
        const int room = bodyBottom() - cursor;
        if (room <= 0) break;
        enum class TGoes { Here, On, Across };
        std::vector<std::pair<std::unique_ptr<TfrView>, TGoes>> items;
        bool textGoesOn = false;
        int cut = 0;
        std::vector<int> limits;
        for (const auto& view : copy.objects) limits.push_back(growingText(*view) ? textLimit(*view, copy) : room);
        for (std::size_t i = 0; i < copy.objects.size(); ++i) {
            std::unique_ptr<TfrView>& view = copy.objects[i];
            TfrRichView* rich = growingText(*view);
            std::unique_ptr<TfrRichView> tail;
            if (rich) {
                const int limit = limits[i];
                if (view->y() < limit && view->y() + rich->neededHeight() <= limit) {
                    // All of the text fits; its box need not reach further.
                    view->setHeight(std::min(view->height(), room - view->y()));
                } else if (view->y() < limit &&
                           (tail = rich->splitAfter(limit - view->y(), bodyEmpty ? TfrRichView::TOverflow::HoldsCut
                                                                                  : TfrRichView::TOverflow::MovesOn))) {
                    tail->setY(view->y() + view->height());
                    cut = std::max(cut, view->y() + view->height() + kContinuationGap);
                    textGoesOn = true;
                }
            }
            const int bottom = view->y() + view->height();
            TGoes goes = TGoes::On;
            if (bottom <= room) {
                goes = TGoes::Here;
                if (!view->stretches()) cut = std::max(cut, bottom);
            } else if (view->stretches() && view->y() < room) {
                goes = TGoes::Across;
            }
            items.emplace_back(std::move(view), goes);
            if (tail) items.emplace_back(std::move(tail), TGoes::On);
        }
        cut = std::min(cut, room);
        // A growing frame across the foot of the sheet closes there and opens
        // again on the next sheet when the text in it goes on; otherwise it
        // moves on whole, as any object that does not end on the sheet.
        TBandCopy part;
        std::vector<std::unique_ptr<TfrView>> rest;
        std::vector<TfrView*> reopened;
        for (auto& [view, goes] : items) {
            if (goes == TGoes::Across && textGoesOn && view->y() < cut) {
                std::unique_ptr<TfrView> below = view->clone();
                TfrFrame frame = view->frame();
                if ((frame.sides & frsLeft) && (frame.sides & frsRight)) frame.sides |= frsTop | frsBottom;
                view->setFrame(frame);
                view->setHeight(cut - view->y());
                below->setFrame(frame);
                reopened.push_back(below.get());
                rest.push_back(std::move(below));
                part.objects.push_back(std::move(view));
            } else if (goes == TGoes::Here) {
                if (textGoesOn && view->stretches() && !growingText(*view))
                    view->setHeight(std::max(view->height(), cut - view->y()));
                part.objects.push_back(std::move(view));
            } else {
                rest.push_back(std::move(view));
            }
        }
        if (part.objects.empty()) {
            copy.objects = std::move(rest);
            break;  // nothing fits: avoid splitting forever
        }
        place(part, cursor);
        // The next sheet starts with the first object left over.
        const auto isReopened = [&](const TfrView* view) {
            return std::find(reopened.begin(), reopened.end(), view) != reopened.end();
        };
        int shift = copy.height;
        for (auto& view : rest)
            if (!isReopened(view.get())) shift = std::min(shift, view->y());
        if (textGoesOn) shift = std::max(0, shift - kContinuationGap);
        copy.height -= shift;
        for (auto& view : rest) {
            if (isReopened(view.get())) continue;
            view->setY(view->y() - shift);
            // A text's rest may need a unit more than its share of the whole.
            if (textGoesOn && growingText(*view)) copy.height = std::max(copy.height, view->y() + view->height());
        }
        for (TfrView* view : reopened) {
            view->setY(0);
            view->setHeight(copy.height);
        }
        copy.objects = std::move(rest);
        finishSheet();
        startSheet();
        cursor = std::max(cursor, page->margins.top);
    }
    place(copy, cursor);
    cursor += copy.height;
    bodyEmpty = false;
}

std::unique_ptr<TfrView> TfrPreparer::copyObject(const TfrView& source, int dx, int dy)
{
    std::unique_ptr<TfrView> view = source.clone();
    view->setX(view->x() + dx);
    view->setY(view->y() + dy);
    if (report.onEnterRect()) report.onEnterRect()(*view);
    if (auto* memo = dynamic_cast<TfrMemoView*>(view.get())) {
        for (QString& line : memo->lines()) line = expand(line, report.onGetValue());
        // A value may hold line feeds (an address of two lines): they
        // become lines of their own.
        const QString joined = memo->lines().join(QLatin1Char('\n'));
        if (joined.contains(QLatin1Char('\n'))) memo->setText(joined);
    } else if (auto* rich = dynamic_cast<TfrRichView*>(view.get())) {
        if (rich->expandVariables() && rich->richText().contains('['))
            rich->loadRichText(expand(QString::fromUtf8(rich->richText()), report.onGetValue()).toUtf8());
    }
    return view;
}

TfrPreparer::TBandCopy TfrPreparer::copyBand(TfrBand& band, int top)
{
    TBandCopy copy;
    const bool master = isBody(band);
    const TfrBand* cross = master ? columns.crossData : nullptr;
    const TfrBand* crossHeader = master ? columns.crossHeader : nullptr;
    auto inColumn = [](const TfrBand* column, const TfrView& view) {
        return column && view.x() >= column->x() && view.x() < column->x() + column->width();
    };
    std::vector<const TfrView*> cells;
    for (const auto& view : page->objects()) {
        if (view->band() != &band) continue;
        if (inColumn(cross, *view)) {
            cells.push_back(view.get());
            continue;
        }
        if (cross && !columns.firstGroup) continue;  // header column and the rest: first columns only
        (void)crossHeader;
        copy.objects.push_back(copyObject(*view, 0, top - band.y()));
    }
    if (!cells.empty() && columns.dataset) {
        TfrUserDataset& data = *columns.dataset;
        data.first();
        for (int skipped = 0; skipped < columns.first && !data.eof(); ++skipped) data.next();
        for (int c = 0; c < columns.count && !data.eof(); ++c, data.next()) {
            const int shift = columns.x + c * cross->width() - cross->x();
            for (const TfrView* cell : cells) copy.objects.push_back(copyObject(*cell, shift, top - band.y()));
        }
    }

    for (auto& view : copy.objects) view->setY(view->y() - top);

    copy.height = band.height();
    if (band.stretches()) {
        int needed = band.height();
        for (const auto& view : copy.objects)
            if (view->isVisible() && view->stretches()) needed = std::max(needed, view->y() + view->neededHeight());
        copy.height = needed;
        if (needed > band.height()) {
            for (auto& view : copy.objects)
                if (view->stretches()) view->setHeight(std::max(view->height(), needed - view->y()));
        }
    }
    return copy;
}

void TfrPreparer::place(TBandCopy& copy, int top)
{
    for (auto& view : copy.objects) {
        view->setY(view->y() + top);
        placeObject(std::move(view));
    }
    copy.objects.clear();
}

void TfrPreparer::placeObject(std::unique_ptr<TfrView> view)
{
    if (!view->isVisible()) return;
    fillEngineVariables(*view);
    // What a box keeps prints whole: smaller, or on a second line inside
    // the box, rather than cut at its edge.
    if (auto* memo = dynamic_cast<TfrMemoView*>(view.get())) memo->fitInBox(kSmallestFittedPoints);
    sheet->objects.push_back(std::move(view));
}

void TfrPreparer::fillEngineVariables(TfrView& view) const
{
    auto fill = [&](QString& text) {
        if (!text.contains(kOpen)) return;
        text.replace(kOpen + QLatin1String("PAGE#") + kClose, QString::number(static_cast<int>(sheets.size())));
        text.replace(kOpen + QLatin1String("DATE") + kClose, dateText);
        text.replace(kOpen + QLatin1String("TIME") + kClose, timeText);
    };
    if (auto* memo = dynamic_cast<TfrMemoView*>(&view)) {
        for (QString& line : memo->lines()) fill(line);
    } else if (auto* rich = dynamic_cast<TfrRichView*>(&view)) {
        QString text = QString::fromUtf8(rich->richText());
        if (text.contains(kOpen)) {
            fill(text);
            rich->loadRichText(text.toUtf8());
        }
    }
}

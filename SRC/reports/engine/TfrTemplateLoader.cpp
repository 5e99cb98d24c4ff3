/*
 * Builds a report from a JSON template: the root's title, then for each page its paper,
 * orientation and margins, its bands, and its objects, each object made by class name through the
 * object registry and filled according to its type. Missing keys take defaults, while malformed
 * input (bad JSON, unknown band type, invalid colour, wrong margin count, unreadable picture,
 * unknown band name) throws ETextError through fail. Each page is added to the report only once
 * finished, so a failure leaves the title and earlier pages in it.
 */
#include "reports/engine/TfrTemplateLoader.h"

#include "platform/base/Errors.h"
#include "platform/qt/Colors.h"
#include "reports/engine/TfrLineView.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrObjectRegistry.h"
#include "reports/engine/TfrPictureView.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrRichView.h"
#include "reports/engine/TfrShapeView.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace TfrTemplateLoader {
namespace {

[[noreturn]] void fail(const QString& what)
{
    throw ETextError("TfrTemplateLoader::load : " + what.toStdString());
}

// A number is taken as an already encoded colour value; a string is parsed by QColor and must be
// valid; any other value, or a missing key, gives fallback.
int colorOf(const QJsonValue& value, int fallback)
{
    if (value.isDouble()) return value.toInt();
    if (value.isString()) {
        const QColor color(value.toString());
        if (!color.isValid()) fail(QStringLiteral("invalid colour ") + value.toString());
        return toColorValue(color);
    }
    return fallback;
}

TfrBandType bandTypeOf(const QString& text)
{
    static const std::pair<const char*, TfrBandType> kTypes[] = {
        {"reportTitle", TfrBandType::ReportTitle}, {"pageHeader", TfrBandType::PageHeader},
        {"pageFooter", TfrBandType::PageFooter},   {"masterHeader", TfrBandType::MasterHeader},
        {"masterData", TfrBandType::MasterData},   {"crossHeader", TfrBandType::CrossHeader},
        {"crossData", TfrBandType::CrossData},
    };
    // Names match case-insensitively, so "PageHeader" and "pageheader" both give PageHeader.
    for (const auto& [name, type] : kTypes)
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return type;
    fail(QStringLiteral("unknown band type ") + text);
}

TfrFrame frameOf(const QJsonObject& json)
{
    TfrFrame frame;
    // Each of the letters T, L, B and R, in any case and order, turns on its side: "tb" frames top
    // and bottom only. Other letters are ignored.
    const QString sides = json.value(QLatin1String("sides")).toString().toUpper();
    if (sides.contains(QLatin1Char('T'))) frame.sides |= frsTop;
    if (sides.contains(QLatin1Char('L'))) frame.sides |= frsLeft;
    if (sides.contains(QLatin1Char('B'))) frame.sides |= frsBottom;
    if (sides.contains(QLatin1Char('R'))) frame.sides |= frsRight;
    frame.width = json.value(QLatin1String("width")).toDouble(1.0);
    frame.color = colorOf(json.value(QLatin1String("color")), frColorBlack);
    frame.style = json.value(QLatin1String("style")).toInt(frstSolid);
    return frame;
}

TfrFont fontOf(const QJsonObject& json)
{
    TfrFont font;
    // Name and size fall back to the font's own defaults; the style flags default to off and the
    // colour to black.
    font.name = json.value(QLatin1String("name")).toString(font.name);
    font.size = json.value(QLatin1String("size")).toDouble(font.size);
    font.bold = json.value(QLatin1String("bold")).toBool();
    font.italic = json.value(QLatin1String("italic")).toBool();
    font.underline = json.value(QLatin1String("underline")).toBool();
    font.strikeOut = json.value(QLatin1String("strikeOut")).toBool();
    font.color = colorOf(json.value(QLatin1String("color")), frColorBlack);
    return font;
}

QString textOf(const QJsonValue& value)
{
    // An array of lines is joined with newlines, so ["a","b"] gives "a\nb"; elements that are not
    // strings add empty lines.
    if (value.isArray()) {
        QStringList lines;
        for (const QJsonValue& line : value.toArray()) lines << line.toString();
        return lines.join(QLatin1Char('\n'));
    }
    return value.toString();
}

void fillMemo(TfrMemoView& memo, const QJsonObject& json)
{
    memo.setText(textOf(json.value(QLatin1String("text"))));
    memo.setFont(fontOf(json.value(QLatin1String("font")).toObject()));
    // Any unrecognised alignment falls back to left, and any unrecognised vertical alignment to
    // top.
    const QString align = json.value(QLatin1String("align")).toString(QStringLiteral("left")).toLower();
    memo.setHAlign(align == QLatin1String("right")    ? TfrHAlign::Right
                   : align == QLatin1String("center") ? TfrHAlign::Center
                   : align == QLatin1String("justify") ? TfrHAlign::Justify
                                                       : TfrHAlign::Left);
    const QString valign = json.value(QLatin1String("valign")).toString(QStringLiteral("top")).toLower();
    memo.setVAlign(valign == QLatin1String("middle")   ? TfrVAlign::Middle
                   : valign == QLatin1String("bottom") ? TfrVAlign::Bottom
                                                       : TfrVAlign::Top);
    memo.setRotated(json.value(QLatin1String("rotate")).toBool());
    memo.setWordWrap(json.value(QLatin1String("wordWrap")).toBool(true));
    // Overrides the object-wide default set in objectOf: a memo without "stretch" stretches, while
    // other objects don't.
    memo.setStretches(json.value(QLatin1String("stretch")).toBool(true));
}

std::unique_ptr<TfrView> objectOf(const QJsonObject& json)
{
    // Objects without "class" are memos.
    const QString className = json.value(QLatin1String("class")).toString(QStringLiteral("TfrMemoView"));
    std::unique_ptr<TfrView> view = TfrObjectRegistry::instance().create(className);
    view->setName(json.value(QLatin1String("name")).toString());
    // Bounds come from "x", "y", "w" and "h"; for a line, "width" is the pen width instead.
    view->setBounds(json.value(QLatin1String("x")).toInt(), json.value(QLatin1String("y")).toInt(),
                    json.value(QLatin1String("w")).toInt(), json.value(QLatin1String("h")).toInt());
    view->setVisible(json.value(QLatin1String("visible")).toBool(true));
    view->setStretches(json.value(QLatin1String("stretch")).toBool(false));
    view->setFillColor(colorOf(json.value(QLatin1String("fill")), frColorNone));
    if (json.contains(QLatin1String("frame"))) view->setFrame(frameOf(json.value(QLatin1String("frame")).toObject()));

    // Only the first type that matches is filled from its own keys.
    if (auto* memo = dynamic_cast<TfrMemoView*>(view.get())) {
        fillMemo(*memo, json);
    } else if (auto* line = dynamic_cast<TfrLineView*>(view.get())) {
        const bool vertical = view->width() == 0;
        line->setLine(view->x(), view->y(), vertical ? view->height() : view->width(), vertical,
                      json.value(QLatin1String("width")).toDouble(1.0), colorOf(json.value(QLatin1String("color")), frColorBlack));
        line->setStretches(json.value(QLatin1String("stretch")).toBool(false));
    } else if (auto* picture = dynamic_cast<TfrPictureView*>(view.get())) {
        int flags = 0;
        if (json.value(QLatin1String("stretched")).toBool()) flags |= TfrPictureView::kStretched;
        if (json.value(QLatin1String("centered")).toBool()) flags |= TfrPictureView::kCentered;
        if (json.value(QLatin1String("keepAspect")).toBool()) flags |= TfrPictureView::kKeepAspect;
        picture->setFlags(flags);
        const QString file = json.value(QLatin1String("file")).toString();
        // An empty or missing file leaves the picture empty; a named file that cannot be read
        // fails the whole load.
        if (!file.isEmpty() && !picture->loadPicture(file)) fail(QStringLiteral("cannot read picture ") + file);
    } else if (auto* shape = dynamic_cast<TfrShapeView*>(view.get())) {
        // Any unrecognised shape name gives a rectangle.
        const QString kind = json.value(QLatin1String("shape")).toString(QStringLiteral("rectangle")).toLower();
        shape->setKind(kind == QLatin1String("ellipse")          ? TfrShapeView::skEllipse
                       : kind == QLatin1String("roundrectangle") ? TfrShapeView::skRoundRectangle
                       : kind == QLatin1String("triangle")       ? TfrShapeView::skTriangle
                                                                 : TfrShapeView::skRectangle);
    } else if (auto* rich = dynamic_cast<TfrRichView*>(view.get())) {
        // The text goes in as UTF-8 bytes; loadRichText keeps it as RTF when it begins like RTF,
        // else as plain text.
        rich->loadRichText(textOf(json.value(QLatin1String("text"))).toUtf8());
        rich->setExpandVariables(json.value(QLatin1String("expandVariables")).toBool(true));
    }
    return view;
}

}  // namespace

void load(const QByteArray& json, TfrReport& report)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A parse failure reports Qt's message and the byte offset where parsing stopped.
    if (document.isNull()) fail(error.errorString() + QStringLiteral(" at offset ") + QString::number(error.offset));
    if (!document.isObject()) fail(QStringLiteral("the template is not an object"));
    const QJsonObject root = document.object();
    report.setTitle(root.value(QLatin1String("title")).toString());

    // A missing "pages" key reads as an empty array, leaving a report with no pages.
    for (const QJsonValue& pageValue : root.value(QLatin1String("pages")).toArray()) {
        const QJsonObject pageJson = pageValue.toObject();
        auto page = std::make_unique<TfrPage>();
        const QJsonObject paper = pageJson.value(QLatin1String("paper")).toObject();
        page->paperWidth = paper.value(QLatin1String("width")).toInt(2100);
        page->paperHeight = paper.value(QLatin1String("height")).toInt(2970);
        page->paperCode = paper.value(QLatin1String("code")).toInt(9);
        // Checked after defaults are applied, so only an explicit zero or negative size fails.
        if (page->paperWidth <= 0 || page->paperHeight <= 0) fail(QStringLiteral("paper without size"));
        // Any orientation other than "landscape", in any case, or none at all, gives portrait.
        page->landscape = pageJson.value(QLatin1String("orientation")).toString().compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0;
        const QJsonArray margins = pageJson.value(QLatin1String("margins")).toArray();
        // Missing or empty margins keep the page's own; otherwise exactly four values are
        // required.
        if (!margins.isEmpty()) {
            if (margins.size() != 4) fail(QStringLiteral("margins need four values"));
            page->margins = {margins[0].toInt(), margins[1].toInt(), margins[2].toInt(), margins[3].toInt()};
        }
        page->ignoresMargins = pageJson.value(QLatin1String("ignoreMargins")).toBool();

        // Bands are all added before any object, so objects that name a band, or are placed by
        // their y, can find it.
        for (const QJsonValue& bandValue : pageJson.value(QLatin1String("bands")).toArray()) {
            const QJsonObject b = bandValue.toObject();
            auto band = std::make_unique<TfrBand>(bandTypeOf(b.value(QLatin1String("type")).toString()));
            band->setName(b.value(QLatin1String("name")).toString());
            band->setBounds(b.value(QLatin1String("x")).toInt(), b.value(QLatin1String("y")).toInt(),
                            b.value(QLatin1String("width")).toInt(), b.value(QLatin1String("height")).toInt());
            band->setDataset(b.value(QLatin1String("dataset")).toString());
            band->setStretches(b.value(QLatin1String("stretch")).toBool());
            band->setCanBreak(b.value(QLatin1String("canBreak")).toBool());
            band->setRepeatsOnEveryPage(b.value(QLatin1String("repeat")).toBool());
            band->setPrintsOnFirstSheet(b.value(QLatin1String("firstSheet")).toBool(true));
            band->setVisible(b.value(QLatin1String("visible")).toBool(true));
            page->addBand(std::move(band));
        }
        for (const QJsonValue& objectValue : pageJson.value(QLatin1String("objects")).toArray()) {
            const QJsonObject o = objectValue.toObject();
            std::unique_ptr<TfrView> view = objectOf(o);
            const QString bandName = o.value(QLatin1String("band")).toString();
            if (!bandName.isEmpty()) {
                // The name must belong to a band on this page; a name of some other object fails
                // just as an unknown one does.
                auto* band = dynamic_cast<TfrBand*>(page->findObject(bandName));
                if (!band) fail(QStringLiteral("no band ") + bandName);
                view->setBand(band);
            } else {
                // Without a band name, the object goes to whatever band bandAt gives for its top
                // y.
                view->setBand(page->bandAt(view->y()));
            }
            page->addObject(std::move(view));
        }
        report.addPage(std::move(page));
    }
}

}  // namespace TfrTemplateLoader

#pragma once
// The texts a prepared sheet shows when it is drawn as the preview and the
// printer draw it: every piece of text the drawing puts inside its clip and
// on the paper, top to bottom.
#include "reports/engine/TfrPreparedPage.h"
#include "reports/engine/TfrRenderer.h"
#include "reports/engine/TfrReport.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTextItem>
#include <QTextLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace previewtext {

class TTextRecorder : public QPaintEngine {
public:
    TTextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // Everything else draws nothing here.
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawLines(const QLineF*, int) override {}
    void drawRects(const QRectF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        // The baseline's start must lie inside the clip and on the paper.
        QPainter* p = painter();
        if (p->hasClipping() && !p->clipBoundingRect().contains(at)) return;
        const QPointF onPaper = p->transform().map(at);
        if (onPaper.x() < 0 || onPaper.y() < 0 || onPaper.x() > paper.width() || onPaper.y() > paper.height()) return;
        shown.emplace_back(onPaper.y(), item.text());
        // Where the piece ends: past the clip's right or lower edge the
        // device shows only part of it.
        TPiece piece;
        piece.clip = p->hasClipping() ? p->transform().mapRect(p->clipBoundingRect()) : QRectF(QPointF(0, 0), paper);
        piece.at = onPaper;
        piece.text = item.text();
        const QFontMetricsF metrics(item.font(), p->device());
        const QPointF end = p->transform().map(at + QPointF(metrics.horizontalAdvance(item.text()), 0));
        piece.cut = end.x() > piece.clip.right() + 0.5 || onPaper.y() > piece.clip.bottom() + 0.5;
        // The item's own width and height, as its text was laid out; the
        // metrics split the width among its characters.
        const double scale = p->transform().m11();
        const double whole = metrics.horizontalAdvance(item.text());
        const double share = whole > 0 ? item.width() * scale / whole : scale;
        for (qsizetype i = 0; i <= item.text().size(); ++i) piece.edges << metrics.horizontalAdvance(item.text().left(i)) * share;
        piece.font = item.font();
        piece.share = share;
        piece.em = (item.ascent() + item.descent()) / 1.117 * scale;
        piece.foot = onPaper.y() + item.descent() * p->transform().m22();
        pieces.push_back(piece);
    }

    struct TPiece {
        QRectF clip;   // the box the piece is drawn in, on the paper
        QPointF at;    // the start of its baseline
        QString text;
        bool cut = false;
        QList<double> edges;  // from `at`, where each character starts, and the end
        double em = 0;        // the font's size, on the paper
        double foot = 0;      // where the line's descent ends, on the paper
        QFont font;           // as the device draws it, and the scale to the paper
        double share = 1;
    };

    QSizeF paper;
    std::vector<std::pair<double, QString>> shown;
    std::vector<TPiece> pieces;
};

class TTextDevice : public QPaintDevice {
public:
    explicit TTextDevice(QSize size, int dotsPerInch = 96) : pixels(size), dpi(dotsPerInch) { recorder.paper = QSizeF(size); }
    QPaintEngine* paintEngine() const override { return &recorder; }

    QSize pixels;
    int dpi;
    mutable TTextRecorder recorder;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return pixels.width();
        case PdmHeight: return pixels.height();
        case PdmWidthMM: return pixels.width() * 254 / (10 * dpi);
        case PdmHeightMM: return pixels.height() * 254 / (10 * dpi);
        case PdmNumColors: return 0x7FFFFFFF;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return dpi;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }
};

// The pieces of text the sheet shows at 96 dpi, top to bottom.
inline QStringList shownTexts(TfrPreparedPage& sheet)
{
    const double pixelsPerTenth = 96.0 / 254.0;
    TTextDevice device(QSize(static_cast<int>(sheet.paperWidth * pixelsPerTenth), static_cast<int>(sheet.paperHeight * pixelsPerTenth)));
    {
        QPainter painter(&device);
        frrender::drawSheet(painter, sheet, QRectF(QPointF(0, 0), QSizeF(device.pixels)), false);
    }
    auto& shown = device.recorder.shown;
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (const auto& piece : shown) out << piece.second;
    return out;
}

// The text of each box the sheet draws, its lines in order, as the preview
// shows it at 96 dpi; `cut` lists the pieces the box shows only in part.
struct TShownBoxes {
    QStringList boxes;
    QStringList cut;
};

inline TShownBoxes shownBoxes(TfrPreparedPage& sheet)
{
    const double pixelsPerTenth = 96.0 / 254.0;
    TTextDevice device(QSize(static_cast<int>(sheet.paperWidth * pixelsPerTenth), static_cast<int>(sheet.paperHeight * pixelsPerTenth)));
    {
        QPainter painter(&device);
        frrender::drawSheet(painter, sheet, QRectF(QPointF(0, 0), QSizeF(device.pixels)), false);
    }
    std::vector<std::pair<QRectF, std::vector<TTextRecorder::TPiece>>> byBox;
    for (const TTextRecorder::TPiece& piece : device.recorder.pieces) {
        auto it = std::find_if(byBox.begin(), byBox.end(), [&](const auto& box) { return box.first == piece.clip; });
        if (it == byBox.end()) it = byBox.insert(byBox.end(), {piece.clip, {}});
        it->second.push_back(piece);
    }
    TShownBoxes out;
    for (auto& [clip, pieces] : byBox) {
        std::stable_sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) {
            return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
        });
        QStringList lines;
        for (const auto& piece : pieces) {
            lines << piece.text;
            if (piece.cut) out.cut << piece.text;
        }
        out.boxes << lines.join(QLatin1Char('\n'));
    }
    return out;
}

// The pieces of text the sheet draws at `dpi`, where they stand on the paper.
inline std::vector<TTextRecorder::TPiece> drawnPieces(TfrPreparedPage& sheet, int dpi)
{
    const double pixelsPerTenth = dpi / 254.0;
    TTextDevice device(QSize(static_cast<int>(sheet.paperWidth * pixelsPerTenth), static_cast<int>(sheet.paperHeight * pixelsPerTenth)), dpi);
    {
        QPainter painter(&device);
        frrender::drawSheet(painter, sheet, QRectF(QPointF(0, 0), QSizeF(device.pixels)), false);
    }
    return device.recorder.pieces;
}

// The characters of a piece, from its start, whose ink the device draws
// left of right (on the paper, drawn at dpi): a letter whose ink runs
// past it goes with all after it, its marks with it.
inline QString inkedLeftOf(const TTextRecorder::TPiece& piece, double right, int dpi)
{
    QImage device(1, 1, QImage::Format_RGB32);
    device.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
    device.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
    // Where the glyphs' ink ends, as the line draws them: a mark stands
    // where the face sets it, which may be past its letter's advance.
    const auto inkEnd = [&](const QString& text) {
        QTextLayout layout(text, piece.font, &device);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setNumColumns(static_cast<int>(text.size()));
        layout.endLayout();
        double end = 0;
        for (const QGlyphRun& run : line.glyphRuns()) {
            const QRawFont font = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
                end = std::max(end, positions[i].x() + font.boundingRect(glyphs[i]).right());
        }
        return piece.at.x() + end * piece.share;
    };
    QString kept = piece.text;
    while (!kept.isEmpty() && inkEnd(kept) > right + 0.5) {
        QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, kept);
        letters.toEnd();
        kept.truncate(std::max<qsizetype>(0, letters.toPreviousBoundary()));
    }
    return kept;
}

// The texts of every prepared sheet of a report, a page a string.
inline QStringList previewPages(TfrReport& report)
{
    QStringList pages;
    for (int s = 0; s < report.preparedPageCount(); ++s) pages << shownTexts(report.preparedPage(s)).join('\n');
    return pages;
}

// The lines of every page that hold the text, from where it starts, in page
// order: the preview's sheets, or the saved PDF read back.
inline QStringList linesHolding(const QStringList& pages, const QString& start)
{
    QStringList out;
    for (const QString& page : pages)
        for (const QString& line : page.split(QLatin1Char('\n'))) {
            const qsizetype at = line.indexOf(start);
            if (at >= 0) out << line.mid(at).split(QStringLiteral("  ")).first().trimmed();
        }
    return out;
}

}  // namespace previewtext

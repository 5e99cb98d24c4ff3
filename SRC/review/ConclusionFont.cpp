#include "review/ConclusionFont.h"

#include "platform/base/FontFamily.h"
#include "platform/qt/QtText.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QString plain(const QString& family)
{
    return QString::fromStdString(plainFamilyName(family.toStdString()));
}

// The writer keeps a weight from semi-bold up as bold, and sizes in half
// points.
TConclusionStyle styleOf(const QFont& font)
{
    return {font.weight() >= QFont::DemiBold, font.italic()};
}

double pointsOf(const QFont& font)
{
    double points = font.pointSizeF();
    if (points <= 0) points = QFontInfo(font).pointSizeF();
    return std::round(points * 2) / 2;
}

struct TDrawn {
    QString family;
    QString face;
    bool emboldened = false;
    bool obliqued = false;
    bool sameFace(const TDrawn& other) const
    {
        return family == other.family && face == other.face && emboldened == other.emboldened &&
               obliqued == other.obliqued;
    }
};

// The face the editor draws a style of the family in, as the font matching
// of the system chooses it (Liberation Sans Bold for "Arial" bold).
TDrawn drawnFace(const QString& family, TConclusionStyle style)
{
    QFont font(family, 12, style.bold ? QFont::Bold : QFont::Normal, style.italic);
    const QFontInfo info(font);
    TDrawn drawn{info.family(), info.styleName(), false};
    // A family without a bold face is drawn bold by thickening the regular
    // one: another look than the face's own, so a row of its own.
    if (style.bold && !drawn.face.isEmpty())
        drawn.emboldened = QFontDatabase::weight(drawn.family, drawn.face) < QFont::DemiBold;
    // Likewise italic from a family without a slanted face ("Consolas" in
    // Noto Sans Mono, WenQuanYi Zen Hei): the toolkit slants the upright one.
    if (style.italic && !drawn.face.isEmpty())
        drawn.obliqued = QFontDatabase::font(drawn.family, drawn.face, 12).style() == QFont::StyleNormal;
    return drawn;
}

// How well a style names a face: its slant and its weight are the face's.
int fit(const TDrawn& drawn, TConclusionStyle style)
{
    const QFont face = QFontDatabase::font(drawn.family, drawn.face, 12);
    const bool slanted = drawn.obliqued || face.style() != QFont::StyleNormal;
    const bool bold = drawn.emboldened || QFontDatabase::weight(drawn.family, drawn.face) >= QFont::DemiBold;
    return (slanted == style.italic ? 2 : 0) + (bold == style.bold ? 1 : 0);
}

constexpr TConclusionStyle kStyles[] = {{false, false}, {false, true}, {true, false}, {true, true}};

}  // namespace

TConclusionFace faceOfSelection(const QTextEdit& editor)
{
    const QTextDocument& document = *editor.document();
    const QTextCursor cursor = editor.textCursor();
    // A long text has thousands of runs in a few formats: each format is
    // read and matched to a face once, in the order the selection meets it.
    std::vector<QFont> fonts;
    std::vector<bool> seen;
    const auto add = [&](const QTextCharFormat& format) { fonts.push_back(format.font().resolve(document.defaultFont())); };
    if (cursor.hasSelection()) {
        const int from = cursor.selectionStart(), to = cursor.selectionEnd();
        // Only the first and the last paragraph may hold runs outside it.
        const QTextBlock firstBlock = document.findBlock(from), lastBlock = document.findBlock(to - 1);
        for (QTextBlock block = firstBlock; block.isValid(); block = block.next()) {
            const bool edge = block == firstBlock || block == lastBlock;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (edge && (fragment.position() >= to || fragment.position() + fragment.length() <= from)) continue;
                const auto index = static_cast<std::size_t>(fragment.charFormatIndex());
                if (index >= seen.size()) seen.resize(index + 1, false);
                if (seen[index]) continue;
                seen[index] = true;
                add(fragment.charFormat());
            }
            if (block == lastBlock) break;
        }
    }
    // A caret, or a selection of paragraph marks alone: the type typing goes on in.
    if (fonts.empty()) add(editor.currentCharFormat());

    TConclusionFace face;
    const auto common = [&](auto property) -> std::optional<decltype(property(fonts.front()))> {
        const auto first = property(fonts.front());
        for (const QFont& font : fonts)
            if (!(property(font) == first)) return std::nullopt;
        return first;
    };
    face.family = common([](const QFont& f) { return plain(QFontInfo(f).family()); });
    face.style = common([](const QFont& f) { return styleOf(f); });
    face.points = common([](const QFont& f) { return pointsOf(f); });
    face.underline = common([](const QFont& f) { return f.underline(); });
    face.strikeOut = common([](const QFont& f) { return f.strikeOut(); });
    face.first = fonts.front();
    return face;
}

std::vector<TStyleRow> styleRows(const QString& family)
{
    std::vector<std::pair<TDrawn, TStyleRow>> rows;
    for (const TConclusionStyle style : kStyles) {
        const TDrawn drawn = drawnFace(family, style);
        const auto same = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.first.sameFace(drawn); });
        if (same == rows.end()) {
            rows.push_back({drawn, TStyleRow{style, drawn.face, drawn.emboldened, drawn.obliqued}});
        } else if (fit(drawn, style) > fit(drawn, same->second.style)) {
            same->second.style = style;
        }
    }
    std::vector<TStyleRow> out;
    for (const auto& row : rows) out.push_back(row.second);
    return out;
}

int rowOfStyle(const std::vector<TStyleRow>& rows, const QString& family, TConclusionStyle style)
{
    const TDrawn drawn = drawnFace(family, style);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].face == drawn.face && rows[i].emboldened == drawn.emboldened && rows[i].obliqued == drawn.obliqued)
            return static_cast<int>(i);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].style == style) return static_cast<int>(i);
    return -1;
}

QString styleText(TConclusionStyle style)
{
    if (style.bold) return style.italic ? qtr("Negrita cursiva") : qtr("Negrita");
    return style.italic ? qtr("Cursiva") : qtr("Normal");
}

QString styleRowText(const TStyleRow& row)
{
    if (row.obliqued) {
        // Named as the italic of the upright face it is drawn from.
        const TConclusionStyle upright{row.style.bold, false};
        const QString name = styleRowText(TStyleRow{upright, row.face, row.emboldened, false});
        if (name == styleText(upright)) return styleText(row.style);
        return qtr("%1 cursiva").arg(name);
    }
    if (row.emboldened || row.face.isEmpty()) return styleText(row.style);
    const QString name = row.face.simplified().toLower();
    if (name == "regular" || name == "normal" || name == "roman") return qtr("Normal");
    if (name == "bold") return qtr("Negrita");
    if (name == "italic") return qtr("Cursiva");
    if (name == "bold italic") return qtr("Negrita cursiva");
    if (name == "oblique") return qtr("Oblicua");
    if (name == "bold oblique") return qtr("Negrita oblicua");
    return row.face;
}

QStringList listedFamilies()
{
    QStringList families;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family)) continue;
        const QString name = plain(family);
        if (!families.contains(name)) families << name;
    }
    families.sort(Qt::CaseInsensitive);
    return families;
}

void applyFontChange(QTextEdit& editor, const TFontChange& change)
{
    if (change.empty()) return;
    const auto changed = [&](QTextCharFormat format) {
        if (change.family) format.setFontFamilies(QStringList{*change.family});
        if (change.style) {
            format.setFontWeight(change.style->bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(change.style->italic);
        }
        if (change.points) {
            // A size given by a step ("x-large" pasted) or in pixels would
            // still rule over the points set.
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            format.clearProperty(QTextFormat::FontPixelSize);
            format.setFontPointSize(*change.points);
        }
        if (change.underline) format.setFontUnderline(*change.underline);
        if (change.strikeOut) format.setFontStrikeOut(*change.strikeOut);
        return format;
    };
    QTextCursor cursor = editor.textCursor();
    if (!cursor.hasSelection()) {
        editor.setCurrentCharFormat(changed(editor.currentCharFormat()));
        return;
    }
    QTextDocument& document = *editor.document();
    const int from = cursor.selectionStart(), to = cursor.selectionEnd();
    struct TRange {
        int start, end;
        QTextCharFormat format;
    };
    std::vector<TRange> ranges;
    std::vector<QTextBlock> emptyBlocks;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
        // An empty paragraph is as high as the type of its mark.
        if (block.length() <= 1 && block.position() >= from && block.position() < to) emptyBlocks.push_back(block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = std::max(from, fragment.position());
            const int end = std::min(to, fragment.position() + fragment.length());
            if (start < end) ranges.push_back({start, end, changed(fragment.charFormat())});
        }
    }
    QTextCursor edit(&document);
    edit.beginEditBlock();
    for (const QTextBlock& block : emptyBlocks) {
        edit.setPosition(block.position());
        edit.setBlockCharFormat(changed(block.charFormat()));
    }
    for (const TRange& range : ranges) {
        edit.setPosition(range.start);
        edit.setPosition(range.end, QTextCursor::KeepAnchor);
        edit.setCharFormat(range.format);
    }
    edit.endEditBlock();
}

/*
 * Finds the characters an italic font lacks and shows them upright while the document is edited.
 * uprightRanges walks a string by code point and merges neighbouring misses into ranges that turn
 * italic off. The highlighter applies these ranges to each italic fragment of a block, as display
 * formats only.
 */
#include "platform/qt/UprightLetters.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

QList<QTextLayout::FormatRange> uprightRanges(const QString& text, const QFont& font)
{
    QList<QTextLayout::FormatRange> ranges;
    if (!font.italic()) return ranges;
    const QFontMetricsF slanted(font);
    QTextCharFormat upright;
    upright.setFontItalic(false);
    bool previous = false;
    for (qsizetype at = 0; at < text.size();) {
        const char32_t c = text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()
                               ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1))
                               : text.at(at).unicode();
        // Length is counted in UTF-16 units, so ranges index the QString: a code point above
        // U+FFFF spans two.
        const qsizetype length = c > 0xFFFF ? 2 : 1;
        // A mark goes with its letter; a blank or a control is drawn alike
        // in either slant.
        const QChar::Category category = QChar::category(c);
        const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
                          category == QChar::Mark_Enclosing;
        // A mark at the start has no letter before it, so it stays slanted.
        const bool drawnUpright = mark ? previous : !QChar::isSpace(c) && category != QChar::Other_Format &&
                                                       category != QChar::Other_Control && !slanted.inFontUcs4(c);
        if (drawnUpright) {
            // Grows the last range only if it ends right here: misses at 3 and 4 make one range
            // {3, 2}.
            if (previous && !ranges.isEmpty() && ranges.last().start + ranges.last().length == at) ranges.last().length += length;
            else ranges.append({static_cast<int>(at), static_cast<int>(length), upright});
        }
        previous = drawnUpright;
        at += length;
    }
    return ranges;
}

TUprightLetters::TUprightLetters(QTextDocument* document) : QSyntaxHighlighter(document) {}

void TUprightLetters::highlightBlock(const QString&)
{
    const QTextBlock block = currentBlock();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || !fragment.charFormat().fontItalic()) continue;
        // Attributes the fragment leaves unset come from the document's default font, so the test
        // uses the face actually drawn.
        const QFont font = fragment.charFormat().font().resolve(document()->defaultFont());
        // Fragment positions count from the document's start, while setFormat takes offsets within
        // the block.
        const int start = fragment.position() - block.position();
        for (const QTextLayout::FormatRange& range : uprightRanges(fragment.text(), font))
            setFormat(start + range.start, range.length, range.format);
    }
}

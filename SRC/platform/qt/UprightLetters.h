#pragma once
// Letters asked for in a slant no face on the machine has for them: the
// machine has Arabic, say, only upright, and the toolkit's fallback draws
// nothing in their place. They are drawn upright, as the PDF draws them, in
// a face that has them (a letter no face has at all shows the upright face's
// empty box): in the reports and in the editor that types their texts.
#include <QList>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextLayout>

class QFont;
class QTextDocument;

// The ranges of the text drawn upright in the font. Empty for an upright
// font, and where the slant has every letter.
QList<QTextLayout::FormatRange> uprightRanges(const QString& text, const QFont& font);

// Shows a document's slantless italic letters upright while it is edited.
// Only the drawing changes: the letters keep their style in the document,
// so what is saved, copied or printed is what was typed.
class TUprightLetters : public QSyntaxHighlighter {
public:
    explicit TUprightLetters(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;
};

#pragma once
// Text measured in report units, the same on screen, printer and PDF:
// memos break their lines once, at preparation, with these metrics, and
// every device draws the lines it was given.
//
// A PDF page draws what Windows-1252 has in the standard fonts, which the
// screen's "Arial" matches (a family the system has, in the screen's own
// face), and every other character in a face of its own (DejaVu Sans, or a
// face that has the character): a line with such a character is as wide as
// the wider of the two devices draws it, so it fits its box on both.
//
// A report unit is 1/3.6 mm (the conversion the drawn objects and the PDF
// export use), so a point is 3.6 x 25.4 / 72 units. Fonts are measured
// unhinted so the widths scale with the size.
#include "platform/qt/UprightLetters.h"
#include "reports/engine/TfrFont.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <string>

namespace frtext {

inline constexpr double kUnitsPerPoint = 3.6 * 25.4 / 72.0;

struct TMetrics {
    double ascent = 0;      // report units
    double descent = 0;
    double lineHeight = 0;  // baseline to baseline
};

TMetrics metrics(const TfrFont& font);
double textWidth(const TfrFont& font, const QString& text);

// The lines of paragraphs broken to fit width report units: at blanks, or
// inside a word longer than a line. Without wordWrap every paragraph is one
// line.
QStringList wrap(const TfrFont& font, const QStringList& paragraphs, double width, bool wordWrap);

// The PDF font name of the report font: its family and style ("Arial",
// "Arial-Bold", "Liberation Serif-Italic", "Nimbus Sans Narrow-BoldItalic"),
// so the page draws it in the face the screen draws it in.
std::string pdfFontName(const TfrFont& font);
// The characters a PDF page draws for a text: a letter typed with a
// combining accent (e + U+0301) composed into its one character, as the
// standard fonts have it.
std::string pdfText(const QString& text);

// A line's characters as the screen draws them: a soft hyphen (U+00AD, as
// text pasted from a web page or a word processor holds) is nothing inside
// the line, and a "-" where the line ends at it, where the layout broke the
// word there. endsTheLine: whether the text's last character is the line's.
QString withSoftHyphensAsDrawn(QString text, bool endsTheLine);

// The direction a line reads in, on the screen, the printer and the PDF
// alike: that of its first letter that has one (a Hebrew or Arabic letter
// right to left), left to right when it has none. The line stays where the
// box's alignment puts it.
Qt::LayoutDirection lineDirection(const QString& line);
// The mark ("…") for a line cut at its end, placed where the text is cut:
// after a right-to-left letter it reads right to left as well, so it stands
// at that letter's far side, not where its run starts.
QString cutMark(const QString& cut);

// The letters of a text drawn upright in a face that has them, where the
// font's slant has no face for them (platform/qt/UprightLetters.h).
using ::uprightRanges;

// The font to draw with on a device whose logical resolution is dpiY, when
// one report unit is pixelsPerUnit device pixels.
QFont deviceFont(const TfrFont& font, double pixelsPerUnit, double dpiY);

}  // namespace frtext

#pragma once
// The type of a conclusion as its font dialog shows and changes it. A
// conclusion is stored as RTF, which keeps of each character its family (by
// plain name), its size, bold or not, italic or not, underline and
// strike-out: the dialog offers exactly these, each as the editor draws it.
//
//   faceOfSelection - what a selection (or the caret's type) holds, each
//                     property empty where its characters differ.
//   styleRows       - a family's styles as a conclusion can hold them: one
//                     row per face the editor draws for upright, italic,
//                     bold and bold italic, named by that face; a face the
//                     toolkit slants or thickens itself is a row of its own.
//   applyFontChange - each property the operator set, to every character of
//                     the selection (or to the caret's type); the rest of
//                     each character's type stays its own.
#include <QFont>
#include <QString>

#include <optional>
#include <vector>

class QTextEdit;
class QTextDocument;

// Bold and italic as the stored text keeps them.
struct TConclusionStyle {
    bool bold = false;
    bool italic = false;
    bool operator==(const TConclusionStyle&) const = default;
};

// A property is empty where the characters of a selection differ in it.
struct TConclusionFace {
    std::optional<QString> family;  // the family drawn, by its plain name
    std::optional<TConclusionStyle> style;
    std::optional<double> points;
    std::optional<bool> underline, strikeOut;
    // The first character's type (the caret's where nothing is selected):
    // what the dialog's sample shows of a property the selection mixes.
    QFont first;
};

// What the operator set in the dialog; empty is left alone.
struct TFontChange {
    std::optional<QString> family;
    std::optional<TConclusionStyle> style;
    std::optional<double> points;
    std::optional<bool> underline, strikeOut;
    bool empty() const { return !family && !style && !points && !underline && !strikeOut; }
};

TConclusionFace faceOfSelection(const QTextEdit& editor);

struct TStyleRow {
    TConclusionStyle style;  // what picking the row sets
    QString face;            // the face's own style name ("Book Oblique")
    bool emboldened = false; // drawn bold from a face that has no bold
    bool obliqued = false;   // drawn slanted from an upright face
};

// The rows of a family, upright before italic, regular before bold; a face
// the editor draws for two styles (Z003 has only "Medium Italic") is one
// row, the style whose slant is the face's.
std::vector<TStyleRow> styleRows(const QString& family);
// The row the editor draws a style of the family with.
int rowOfStyle(const std::vector<TStyleRow>& rows, const QString& family, TConclusionStyle style);
// The row's name as the operator reads it: a common style word in the
// program's language ("Regular" as "Normal", "Bold Oblique" as "Negrita
// oblicua"), any other as the font names it ("Demi", "Book"); an upright
// face the toolkit slants, as that face's italic ("Cursiva", "Negrita
// cursiva", "Book cursiva").
QString styleRowText(const TStyleRow& row);
// The same of a style of no one family (a selection of several).
QString styleText(TConclusionStyle style);

// The families the dialog lists: each installed family once, by its plain
// name, in alphabetical order.
QStringList listedFamilies();

void applyFontChange(QTextEdit& editor, const TFontChange& change);

#pragma once
// Boxes whose text goes into a text field of fixed length. A box takes no
// more characters than its field keeps, counted as the operator sees them:
// an accented letter, a "€" or a "中" is one character whatever it takes in
// bytes or in UTF-16. What the box shows is what is stored: nothing is cut
// afterwards, and nothing typed or pasted is lost without a word.
//
// Typing that fills a line box says so at once, and a keystroke that would
// go beyond is refused: a note under the box says how many characters the
// field keeps. A paste (or a drop) that would go
// beyond keeps its first characters that fit, and the note says how many of
// them went in; when none fit the paste is refused as a keystroke is. The
// note is not a message box: the operator types on and it goes by itself
// (after a few seconds, or when the box loses the focus). It is a label
// named "lbFieldNote", a child of the box.
//
// A box that holds as many characters as its field keeps says so inside it,
// at its end, for as long as it is full: "máx. 49", a label named
// "lbFieldLimit" (a child of the line, or of a memo's viewport), whose tool
// tip is the note's sentence.
#include <QString>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace fieldlength {

// The characters of a text (code points: a surrogate pair is one).
int characters(const QString& text);

void limit(QLineEdit* edit, int characters);
// The editable box's own line; an entry of its list longer than the limit
// still shows whole when chosen (callers check the box before they store
// it).
void limit(QComboBox* box, int characters);
void limit(QPlainTextEdit* memo, int characters);

}  // namespace fieldlength

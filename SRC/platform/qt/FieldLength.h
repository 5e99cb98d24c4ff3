#pragma once
// Boxes whose text goes into a text field of fixed length. A box takes no
// more characters than its field keeps, counted as the operator sees them:
// an accented letter, a "€" or a "中" is one character whatever it takes in
// bytes or in UTF-16. A keystroke or a paste that would go beyond is refused
// at the box, never cut afterwards, so what the box shows is what is stored.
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

/*
 * Filters one key press in a line edit. Printable ASCII keys go through
 * formulas::filterDecimalKey, which returns '\0' to drop the key, another character to insert
 * instead, or the key itself to let it through.
 */
#include "app/DecimalEntry.h"

#include "app/StudyFormulas.h"

#include <QKeyEvent>
#include <QLineEdit>

bool filterDecimalKeyPress(QLineEdit* edit, const QKeyEvent* key)
{
    const QString text = key->text();
    // Keys with several characters, no character, control codes or non-ASCII text return false, so
    // the line edit handles them itself.
    if (text.size() != 1 || text.at(0).unicode() >= 128 || text.at(0).unicode() < 32) return false;
    const char typed = text.at(0).toLatin1();
    const char passed = formulas::filterDecimalKey(edit->text().toStdString(), typed, userDecimalSeparator());
    if (passed == '\0') return true;
    if (passed != typed) {
        edit->insert(QString(QChar(passed)));
        return true;
    }
    return false;
}

#include "app/DecimalEntry.h"

#include "app/StudyFormulas.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include <cstdio>

char userDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? '.' : point.at(0).toLatin1();
}

QString formatUserFixed(double value, int decimals, int width)
{
    char text[64];
    std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
    QString t = QString::fromLatin1(text);
    if (userDecimalSeparator() != '.') t.replace('.', QChar(userDecimalSeparator()));
    return t;
}

bool filterDecimalKeyPress(QLineEdit* edit, const QKeyEvent* key)
{
    const QString text = key->text();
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

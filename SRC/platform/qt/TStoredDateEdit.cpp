#include "platform/qt/TStoredDateEdit.h"

#include "platform/qt/QtDates.h"

TStoredDateEdit::TStoredDateEdit(QWidget* parent) : QDateEdit(parent)
{
    // No one alive was born earlier; the first date stands for a text that
    // reads as no date.
    setMinimumDate(QDate(1900, 1, 1));
}

void TStoredDateEdit::showStored(const QString& text)
{
    const QDate read = parseStoredDate(text);
    // A blank stands for an empty text: the picker shows its first date
    // when the special text is empty.
    const QString asStored = text.trimmed().isEmpty() ? QStringLiteral(" ") : text.trimmed();
    setSpecialValueText(read.isValid() ? QString() : asStored);
    shown = read.isValid() ? read : minimumDate();
    setDate(shown);
    stored = text;
    haveStored = true;
}

void TStoredDateEdit::showDate(const QDate& date)
{
    setSpecialValueText(QString());
    setDate(date);
    haveStored = false;
}

bool TStoredDateEdit::keepsStored() const
{
    return haveStored && date() == shown;
}

QString TStoredDateEdit::textToStore() const
{
    return keepsStored() ? stored : formatShortDate(date());
}

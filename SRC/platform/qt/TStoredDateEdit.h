#pragma once
// A date picker for a date the records keep as text (a patient's birth
// date). Records travel between desktops whose short date forms differ, so
// the stored text is shown as it reads here and given back unchanged until
// the operator picks another date: opening and accepting a record never
// rewrites its date.
#include <QDate>
#include <QDateEdit>
#include <QString>

class TStoredDateEdit : public QDateEdit {
public:
    explicit TStoredDateEdit(QWidget* parent = nullptr);

    // The stored text as it reads (parseStoredDate); a text that reads as
    // no date is shown as it is, over the picker's first date.
    void showStored(const QString& text);
    // A date the program chose (today for a new record): nothing to keep.
    void showDate(const QDate& date);
    // True while the picker shows the stored text's date as it was shown.
    bool keepsStored() const;
    // What goes back into the record: the stored text while it is kept,
    // otherwise the picked date in the short form.
    QString textToStore() const;

private:
    QString stored;
    QDate shown;
    bool haveStored = false;
};

#pragma once
// The field of a date the records keep as text (a patient's birth date).
// Records travel between desktops whose short date forms differ, so the
// stored text is shown as it reads here and given back unchanged until the
// operator enters another date: opening and accepting a record never
// rewrites its date.
//
// The operator types the whole date as this desktop writes it, or picks it
// from the calendar under the arrow. The first character typed after a click
// or after the field takes the focus starts a new date, wherever the cursor
// stood (a selection alone is replaced); editing keys edit in place. The
// text is read as it is typed; a text that reads as no date is kept as typed
// and shown marked when the operator leaves the field, and the dialogs
// refuse it: a typed date is never swapped for another one.
#include <QDate>
#include <QLineEdit>
#include <QString>

class QCalendarWidget;

class TStoredDateEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QDate date READ date WRITE setDate NOTIFY dateChanged)
public:
    explicit TStoredDateEdit(QWidget* parent = nullptr);

    // The stored text as it reads (parseStoredDate); a text that reads as
    // no date is shown as it is.
    void showStored(const QString& text);
    // A date the program chose (today for a new record): nothing to keep.
    void showDate(const QDate& date);
    // A date the operator chose (the calendar does this).
    void setDate(const QDate& date);

    // What the text reads as: a date from 1 January 1900 on, in this
    // desktop's day/month order or else the other one; invalid otherwise.
    QDate date() const;
    // True while the field shows the stored text or the stored date.
    bool keepsStored() const;
    // What goes back into the record: the stored text while it is kept,
    // otherwise the entered date in the short form.
    QString textToStore() const;
    // True when the operator entered a text that reads as no date.
    bool refusesEntry() const;
    // What the dialogs and the marked field say of such a text: a date
    // before the first one taken is said to be so, anything else is asked
    // for in the short date form.
    QString refusalText() const;

signals:
    // The date the text reads as changed (invalid while it reads as none).
    void dateChanged(const QDate& date);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void display(const QString& text);
    void textChangedHere();
    void editingFinishedHere();
    void markRefused(bool refused);
    void popupCalendar();

    QString stored;
    QString shownText;
    QDate storedDate;
    bool haveStored = false;
    // A key has been typed since the last click, focus or date set.
    bool typing = false;
    QDate lastDate;
    QWidget* popup = nullptr;
    QCalendarWidget* calendar = nullptr;
};

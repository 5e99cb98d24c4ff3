/*
 * Shows a record's date text in this desktop's short form and gives it back unchanged while the
 * field still shows it or its date. stored, shownText, storedDate and haveStored hold what
 * showStored was given. keepsStored compares the current text with them, and textToStore and
 * refusesEntry build on it. lastDate holds the date last announced by dateChanged. typing is
 * cleared by a click, the focus or a date set, so the next key starts anew. The calendar popup is
 * built on first use.
 */
#include "platform/qt/TStoredDateEdit.h"

#include "platform/qt/QtDates.h"
#include "platform/qt/QtText.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {

// No one alive was born earlier.
const QDate kFirstDate(1900, 1, 1);

bool isModifierKey(int key)
{
    // Pressing these alone leaves typing false, so Shift before a character does not count as the
    // first key.
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_AltGr ||
           key == Qt::Key_Meta || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}

}  // namespace

TStoredDateEdit::TStoredDateEdit(QWidget* parent) : QLineEdit(parent)
{
    // The arrow of a drop-down list, drawn by the style, opens the calendar.
    QPixmap arrow(12, 12);
    arrow.fill(Qt::transparent);
    {
        QPainter painter(&arrow);
        QStyleOption option;
        option.initFrom(this);
        option.rect = arrow.rect();
        // Forced enabled so the arrow is never drawn greyed, whatever state initFrom copied.
        option.state |= QStyle::State_Enabled;
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, this);
    }
    QAction* pick = addAction(QIcon(arrow), QLineEdit::TrailingPosition);
    pick->setObjectName("pickDate");
    connect(pick, &QAction::triggered, this, &TStoredDateEdit::popupCalendar);
    connect(this, &QLineEdit::textChanged, this, &TStoredDateEdit::textChangedHere);
    connect(this, &QLineEdit::editingFinished, this, &TStoredDateEdit::editingFinishedHere);
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 40);
}

void TStoredDateEdit::display(const QString& text)
{
    typing = false;
    markRefused(false);
    const QDate before = lastDate;
    // lastDate is set before setText so the textChanged that setText fires finds the same date and
    // emits nothing; the single emission is below.
    lastDate = parseStoredDate(text);
    if (lastDate < kFirstDate) lastDate = QDate();
    setText(text);
    setCursorPosition(0);
    if (lastDate != before) emit dateChanged(lastDate);
}

void TStoredDateEdit::showStored(const QString& text)
{
    storedDate = parseStoredDate(text);
    if (storedDate < kFirstDate) storedDate = QDate();
    // A text that reads as a date is shown reformatted; any other text is shown trimmed.
    shownText = storedDate.isValid() ? formatShortDate(storedDate) : text.trimmed();
    stored = text;
    haveStored = true;
    display(shownText);
}

void TStoredDateEdit::showDate(const QDate& date)
{
    // Without a stored text, textToStore always gives the formatted date.
    haveStored = false;
    display(formatShortDate(date));
}

void TStoredDateEdit::setDate(const QDate& date)
{
    typing = false;
    markRefused(false);
    // lastDate is not updated here: the textChanged that setText fires emits dateChanged.
    // haveStored stays, so picking the stored date keeps the stored text.
    setText(formatShortDate(date));
}

QDate TStoredDateEdit::date() const
{
    const QDate read = parseStoredDate(text());
    return read >= kFirstDate ? read : QDate();
}

bool TStoredDateEdit::keepsStored() const
{
    // Retyping the stored date in the other day/month order still keeps the stored text.
    return haveStored && (text() == shownText || (storedDate.isValid() && date() == storedDate));
}

QString TStoredDateEdit::textToStore() const
{
    return keepsStored() ? stored : formatShortDate(date());
}

bool TStoredDateEdit::refusesEntry() const
{
    // A stored text that reads as no date is not refused while it is still shown.
    return !keepsStored() && !date().isValid();
}

QString TStoredDateEdit::refusalText() const
{
    const QDate read = parseStoredDate(text());
    if (read.isValid() && read < kFirstDate)
        return qtr("La fecha de nacimiento no es válida.\nDebe ingresar una fecha a partir del 1 de enero de 1900");
    return qtr("La fecha de nacimiento no es válida.\nDebe ingresar una fecha en formato << ") + shortDateFormat() +
           " >>";
}

void TStoredDateEdit::keyPressEvent(QKeyEvent* event)
{
    if (!typing && !isModifierKey(event->key())) {
        typing = true;
        // The first character typed begins a new date wherever the click
        // left the cursor: the date shown is not a text to insert into.
        const QString typed = event->text();
        // Only a printable character with nothing selected selects all; arrows and Backspace set
        // typing without selecting, so they edit in place.
        if (!typed.isEmpty() && typed.at(0).isPrint() && !hasSelectedText()) selectAll();
    }
    QLineEdit::keyPressEvent(event);
}

void TStoredDateEdit::mousePressEvent(QMouseEvent* event)
{
    typing = false;
    QLineEdit::mousePressEvent(event);
}

void TStoredDateEdit::focusInEvent(QFocusEvent* event)
{
    typing = false;
    QLineEdit::focusInEvent(event);
}

void TStoredDateEdit::textChangedHere()
{
    markRefused(false);
    const QDate read = date();
    // Only changes of the read date are announced: several keystrokes that each read as no date
    // emit nothing after the first.
    if (read == lastDate) return;
    lastDate = read;
    emit dateChanged(read);
}

void TStoredDateEdit::editingFinishedHere()
{
    if (refusesEntry()) {
        // The text stays as typed; only its colour and tooltip change.
        markRefused(true);
        return;
    }
    // A date read in the other day/month order is shown as this desktop
    // writes it, so the operator sees which date was taken.
    if (!keepsStored() && date().isValid() && text() != formatShortDate(date())) {
        const bool wasTyping = typing;
        setText(formatShortDate(date()));
        // setText does not pass through keyPressEvent, so typing must be restored by hand for the
        // next key to go on editing.
        typing = wasTyping;
    }
}

void TStoredDateEdit::markRefused(bool refused)
{
    // A non-empty tooltip is the mark, so a call that would not change it returns early.
    if (refused == !toolTip().isEmpty()) return;
    QPalette colours;
    if (refused) {
        colours = palette();
        colours.setColor(QPalette::Text, QColor(0xc0, 0x00, 0x00));
    }
    // When not refused, a default palette sets no colour of its own, so the field's normal colours
    // come back.
    setPalette(colours);
    setToolTip(refused ? refusalText() : QString());
}

void TStoredDateEdit::popupCalendar()
{
    if (popup == nullptr) {
        // Built once and reused; as a popup it closes on a click outside it.
        popup = new QWidget(this, Qt::Popup);
        auto* layout = new QVBoxLayout(popup);
        layout->setContentsMargins(0, 0, 0, 0);
        calendar = new QCalendarWidget(popup);
        calendar->setObjectName("calendar");
        calendar->setMinimumDate(kFirstDate);
        layout->addWidget(calendar);
        auto pickDate = [this](const QDate& picked) {
            popup->hide();
            setDate(picked);
            setFocus();
        };
        connect(calendar, &QCalendarWidget::clicked, this, pickDate);
        // A click and activation (Enter or a double click) both pick the date.
        connect(calendar, &QCalendarWidget::activated, this, pickDate);
    }
    // Opens on the field's date, or on today when the text reads as none.
    calendar->setSelectedDate(date().isValid() ? date() : QDate::currentDate());
    popup->adjustSize();
    popup->move(mapToGlobal(rect().bottomLeft()));
    popup->show();
    calendar->setFocus();
}

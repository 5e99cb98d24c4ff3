#include "platform/qt/FieldLength.h"

#include "platform/qt/QtText.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextCursor>
#include <QTimer>
#include <QToolTip>
#include <QValidator>

#include <algorithm>
#include <memory>
#include <optional>

namespace fieldlength {

namespace {

// Long enough to be read, short enough not to stand over the next box for
// long; the note goes at once when the box loses the focus.
constexpr int kNoteMilliseconds = 6000;

class TCharacterLimit : public QValidator {
public:
    TCharacterLimit(int characters, QObject* parent) : QValidator(parent), limit_(characters) {}

    State validate(QString& input, int&) const override
    {
        return characters(input) <= limit_ ? Acceptable : Invalid;
    }

private:
    int limit_;
};

// Takes the note away when its box loses the focus or is hidden (its dialog
// closed): a note stands for the keystroke or paste just refused, nothing
// more.
class TNoteCloser : public QObject {
public:
    TNoteCloser(QWidget* note, QObject* box) : QObject(note), note_(note) { box->installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide) note_->hide();
        return false;
    }

private:
    QWidget* note_;
};

// Shown under the box, in the colours of a tool tip, without taking the
// focus from the box.
void showNote(QWidget* box, const QString& text)
{
    auto* note = box->findChild<QLabel*>("lbFieldNote", Qt::FindDirectChildrenOnly);
    if (note == nullptr) {
        note = new QLabel(box, Qt::ToolTip);
        note->setObjectName("lbFieldNote");
        note->setAttribute(Qt::WA_ShowWithoutActivating);
        note->setPalette(QToolTip::palette());
        note->setFont(QToolTip::font());
        note->setForegroundRole(QPalette::ToolTipText);
        note->setBackgroundRole(QPalette::ToolTipBase);
        note->setAutoFillBackground(true);
        note->setFrameStyle(QFrame::Box | QFrame::Plain);
        note->setMargin(3);
        auto* timer = new QTimer(note);
        timer->setObjectName("noteTimer");
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, note, &QWidget::hide);
        new TNoteCloser(note, box);
    }
    note->setText(text);
    note->adjustSize();
    QPoint at = box->mapToGlobal(QPoint(0, box->height()));
    if (const QScreen* screen = box->screen()) {
        // Kept on the screen: above the box when there is no room under it.
        const QRect area = screen->availableGeometry();
        if (at.y() + note->height() > area.bottom()) at.setY(box->mapToGlobal(QPoint(0, 0)).y() - note->height());
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - note->width())));
    }
    note->move(at);
    note->show();
    note->findChild<QTimer*>("noteTimer")->start(kNoteMilliseconds);
}

// The first `count` characters of a text, a surrogate pair never split.
QString leading(const QString& text, int count)
{
    qsizetype units = 0;
    for (int taken = 0; taken < count && units < text.size(); ++taken) {
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    }
    return text.left(units);
}

// What one edit put into a box: `after` is `before` with the code units from
// `start` to `removedEnd` replaced by `inserted`. The cursor stands at the end
// of what went in (as typing, pasting and dropping leave it), which places
// the edit where the same letters repeat.
struct TInsertion {
    qsizetype start = 0;
    qsizetype removedEnd = 0;
    QString inserted;
};

std::optional<TInsertion> insertion(const QString& before, const QString& after, qsizetype cursor)
{
    if (cursor < 0 || cursor > after.size()) return std::nullopt;
    const qsizetype tail = after.size() - cursor;
    if (tail > before.size() || !before.endsWith(QStringView(after).mid(cursor))) return std::nullopt;
    const qsizetype most = std::min(cursor, before.size() - tail);
    qsizetype start = 0;
    while (start < most && before.at(start) == after.at(start)) ++start;
    if (start > 0 && after.at(start - 1).isHighSurrogate()) --start;
    return TInsertion{start, before.size() - tail, after.mid(start, cursor - start)};
}

QString limitText(int limit)
{
    return qtr("Este campo guarda %1 caracteres como máximo.").arg(limit);
}

// The mark a full box carries at its end, inside it, whatever has the focus
// and however long ago the box was filled: the note under the box goes by
// itself, and an operator who typed or pasted on past the end, or comes back
// to the box, still reads why the text stops there.
class TFullMark : public QObject {
public:
    TFullMark(QWidget* box, QWidget* area, int limit) : QObject(box), area_(area), limit_(limit)
    {
        area->installEventFilter(this);
    }

    // Shown once the operator's typing or pasting fills the box, for as long
    // as it stays full; a text the program put there (a stored record, an
    // entry of a list) brings none.
    void follow(const QString& text, bool edited)
    {
        const bool full = characters(text) >= limit_;
        if (mark_ == nullptr && !(full && edited)) return;
        if (full && !edited && mark_->isHidden()) return;
        if (mark_ == nullptr) {
            mark_ = new QLabel(area_);
            mark_->setObjectName("lbFieldLimit");
            mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
            QPalette palette = mark_->palette();
            palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
            mark_->setPalette(palette);
        }
        mark_->setText(qtr("máx. %1").arg(limit_));
        mark_->setToolTip(limitText(limit_));
        mark_->setVisible(full);
        place();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) place();
        return false;
    }

private:
    void place()
    {
        if (mark_ == nullptr) return;
        mark_->adjustSize();
        const QRect inside = area_->contentsRect();
        const int gap = 3;
        const bool shown = !mark_->isHidden();
        if (auto* line = qobject_cast<QLineEdit*>(area_)) {
            // The text stops short of the mark rather than run under it.
            line->setTextMargins(0, 0, shown ? mark_->width() + 2 * gap : 0, 0);
            mark_->move(inside.right() - gap - mark_->width() + 1, inside.top() + (inside.height() - mark_->height()) / 2);
        } else {
            mark_->move(inside.right() - gap - mark_->width() + 1, inside.bottom() - gap - mark_->height() + 1);
        }
        mark_->raise();
    }

    QWidget* area_;
    int limit_;
    QLabel* mark_ = nullptr;
};

// How many of the characters an edit offered still fit once the text it
// replaced is gone.
int room(const QString& before, const TInsertion& edit, int limit)
{
    return limit - characters(before) + characters(before.mid(edit.start, edit.removedEnd - edit.start));
}

// An edit the limit refused: a paste keeps what fits and says so; a
// keystroke, or a paste of which nothing fits, is only said. `insert` puts
// the part that fits in place of what the edit replaced.
template <typename Insert>
void refused(QWidget* box, const QString& before, const std::optional<TInsertion>& edit, int limit, Insert insert)
{
    if (edit) {
        const int offered = characters(edit->inserted);
        const int fits = room(before, *edit, limit);
        if (offered > 1 && fits > 0) {
            insert(*edit, leading(edit->inserted, fits));
            showNote(box, qtr("Se pegaron los primeros %1 de %2 caracteres: este campo guarda %3 como máximo.")
                              .arg(fits)
                              .arg(offered)
                              .arg(limit));
            return;
        }
    }
    showNote(box, limitText(limit));
}

// The line of a box: `box` is where the note shows (the line itself, or the
// drop-down whose line it is).
void watch(QLineEdit* line, QWidget* box, int limit)
{
    auto shown = std::make_shared<QString>(line->text());
    QObject::connect(line, &QLineEdit::textChanged, line, [shown](const QString& text) { *shown = text; });
    // Said as soon as the operator's typing fills the box, not only at a
    // key refused after it: the operator learns where the text stops while
    // still typing it, also when it stops after a space or in the middle of
    // a word and no further key is pressed there.
    QObject::connect(line, &QLineEdit::textEdited, line, [box, limit](const QString& text) {
        if (characters(text) >= limit) showNote(box, limitText(limit));
    });
    QObject::connect(line, &QLineEdit::inputRejected, line, [line, box, limit, shown] {
        // The line takes the edit back once this signal returns; a text the
        // program set stays as it was set, and is not the operator's edit
        // (callers check it before they store it).
        const QString before = *shown;
        const QString attempted = line->text();
        const qsizetype cursor = line->cursorPosition();
        QMetaObject::invokeMethod(
            line,
            [line, box, limit, before, attempted, cursor] {
                if (line->text() != before) return;
                refused(box, before, insertion(before, attempted, cursor), limit,
                        [line](const TInsertion& edit, const QString& part) {
                            line->setSelection(static_cast<int>(edit.start),
                                               static_cast<int>(edit.removedEnd - edit.start));
                            line->insert(part);
                        });
            },
            Qt::QueuedConnection);
    });
}

}  // namespace

int characters(const QString& text)
{
    int count = 0;
    for (const QChar c : text) {
        if (!c.isLowSurrogate()) ++count;
    }
    return count;
}

void limit(QLineEdit* edit, int characters)
{
    edit->setValidator(new TCharacterLimit(characters, edit));
    watch(edit, edit, characters);
    auto* mark = new TFullMark(edit, edit, characters);
    QObject::connect(edit, &QLineEdit::textEdited, mark, [mark](const QString& text) { mark->follow(text, true); });
    QObject::connect(edit, &QLineEdit::textChanged, mark, [mark](const QString& text) { mark->follow(text, false); });
}

void limit(QComboBox* box, int characters)
{
    box->setValidator(new TCharacterLimit(characters, box));
    if (QLineEdit* line = box->lineEdit()) {
        watch(line, box, characters);
        auto* mark = new TFullMark(box, line, characters);
        QObject::connect(line, &QLineEdit::textEdited, mark, [mark](const QString& text) { mark->follow(text, true); });
        QObject::connect(line, &QLineEdit::textChanged, mark, [mark](const QString& text) { mark->follow(text, false); });
    }
}

void limit(QPlainTextEdit* memo, int characters)
{
    // A memo has no validator: a change that goes beyond the limit is taken
    // back whole, and the cursor returns to where it stood before it; then
    // what fits of a paste goes in.
    struct TKept {
        QString text;
        int cursor = 0;
    };
    auto kept = std::make_shared<TKept>();
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, characters, kept] {
        const QString text = memo->toPlainText();
        if (fieldlength::characters(text) <= characters) {
            kept->text = text;
            return;
        }
        const QString before = kept->text;
        const std::optional<TInsertion> edit = insertion(before, text, memo->textCursor().position());
        {
            const QSignalBlocker block(memo);
            memo->setPlainText(before);
            QTextCursor cursor = memo->textCursor();
            cursor.setPosition(std::min(kept->cursor, static_cast<int>(before.size())));
            memo->setTextCursor(cursor);
        }
        refused(memo, before, edit, characters, [memo](const TInsertion& e, const QString& part) {
            // Signals on: the part that fits is a change like any other.
            QTextCursor cursor = memo->textCursor();
            cursor.setPosition(static_cast<int>(e.start));
            cursor.setPosition(static_cast<int>(e.removedEnd), QTextCursor::KeepAnchor);
            cursor.insertText(part);
            memo->setTextCursor(cursor);
        });
    });
    // A memo does not tell the operator's edits from the program's: those
    // made while it has the focus are the operator's.
    auto* mark = new TFullMark(memo, memo->viewport(), characters);
    QObject::connect(memo, &QPlainTextEdit::textChanged, mark,
                     [memo, mark] { mark->follow(memo->toPlainText(), memo->hasFocus()); });
    QObject::connect(memo, &QPlainTextEdit::cursorPositionChanged, memo, [memo, characters, kept] {
        if (fieldlength::characters(memo->toPlainText()) <= characters) kept->cursor = memo->textCursor().position();
    });
}

}  // namespace fieldlength

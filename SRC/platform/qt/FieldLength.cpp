#include "platform/qt/FieldLength.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QValidator>

#include <algorithm>
#include <memory>

namespace fieldlength {

namespace {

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
}

void limit(QComboBox* box, int characters)
{
    box->setValidator(new TCharacterLimit(characters, box));
}

void limit(QPlainTextEdit* memo, int characters)
{
    // A memo has no validator: a change that goes beyond the limit is taken
    // back whole, and the cursor returns to where it stood before it.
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
        const QSignalBlocker block(memo);
        memo->setPlainText(kept->text);
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(std::min(kept->cursor, static_cast<int>(kept->text.size())));
        memo->setTextCursor(cursor);
    });
    QObject::connect(memo, &QPlainTextEdit::cursorPositionChanged, memo, [memo, characters, kept] {
        if (fieldlength::characters(memo->toPlainText()) <= characters) kept->cursor = memo->textCursor().position();
    });
}

}  // namespace fieldlength

#include "platform/qt/SectionTyping.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace sectiontyping {
namespace {

class TSectionTyping : public QObject {
public:
    explicit TSectionTyping(QDateTimeEdit* edit) : QObject(edit), edit(edit)
    {
        edit->installEventFilter(this);
        // The text part takes the clicks.
        if (auto* line = edit->findChild<QLineEdit*>()) line->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::FocusIn:
            typedSection = QDateTimeEdit::NoSection;
            break;
        case QEvent::KeyPress:
            // Whichever of the two the keys reach; a second look at the same
            // key changes nothing.
            keyPressed(static_cast<QKeyEvent*>(event));
            break;
        default:
            break;
        }
        return false;
    }

private:
    void keyPressed(const QKeyEvent* key)
    {
        const QString text = key->text();
        if (text.isEmpty() || !text.at(0).isLetterOrNumber()) return;
        const QDateTimeEdit::Section section = edit->currentSection();
        if (section == QDateTimeEdit::NoSection || section == typedSection) return;
        // Selected, the section's text is replaced by what is typed.
        edit->setSelectedSection(section);
        typedSection = section;
    }

    QDateTimeEdit* edit;
    // The section typed into since the last click or focus.
    QDateTimeEdit::Section typedSection = QDateTimeEdit::NoSection;
};

}  // namespace

void typeOverSections(QDateTimeEdit* edit)
{
    new TSectionTyping(edit);
}

}  // namespace sectiontyping

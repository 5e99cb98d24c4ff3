#include "platform/qt/TMessageService.h"

#include "platform/base/DiskFull.h"
#include "platform/i18n/FileFailureText.h"
#include "platform/qt/DiskFullText.h"
#include "platform/qt/QtText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

#include <exception>

namespace messages {
namespace {

// A box is never narrower than its caption in the window's title bar, bold
// as title bars write it: a short text under a long caption would leave the
// caption cut in the middle. A title bar centres its caption over the whole
// bar, so the caption needs the room of the bar's three buttons (each a
// square a line and a half high) on either side of it, the icon's side
// included. The box sizes itself from its layout, so the room is a spacer
// under its contents.
void fitToCaption(QMessageBox& box)
{
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int width = metrics.horizontalAdvance(box.windowTitle()) + 2 * 3 * (3 * metrics.height() / 2);
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) return;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

class TQtMessageService : public IMessageService {
public:
    int show(const TMessage& message) override
    {
        // Never the active window: it is null right after another box closed
        // or while another program has the focus.
        QMessageBox box(message.owner);
        switch (message.kind) {
        case TKind::Information: box.setIcon(QMessageBox::Information); break;
        case TKind::Warning: box.setIcon(QMessageBox::Warning); break;
        case TKind::Error: box.setIcon(QMessageBox::Critical); break;
        case TKind::Confirmation: box.setIcon(QMessageBox::Question); break;
        }
        box.setWindowTitle(message.caption);
        box.setText(message.text);
        // Our own captions, so the buttons speak the interface language
        // whatever Qt's own translations are.
        struct TChoice {
            int button;
            const char* text;
            QMessageBox::ButtonRole role;
        };
        const TChoice choices[] = {{mbYes, "Sí", QMessageBox::YesRole},
                                   {mbNo, "No", QMessageBox::NoRole},
                                   {mbOK, "Aceptar", QMessageBox::AcceptRole},
                                   {mbCancel, "Cancelar", QMessageBox::RejectRole}};
        QAbstractButton* byButton[16] = {};
        for (const TChoice& c : choices) {
            if ((message.buttons & c.button) == 0) continue;
            QPushButton* b = box.addButton(qtr(c.text), c.role);
            byButton[c.button] = b;
            if (c.button == message.defaultButton) box.setDefaultButton(b);
        }
        fitToCaption(box);
        box.exec();
        for (const TChoice& c : choices) {
            if (byButton[c.button] != nullptr && box.clickedButton() == byButton[c.button]) return c.button;
        }
        // Closed with Esc or the window's close box: the "negative" answer.
        if ((message.buttons & mbCancel) != 0) return mbCancel;
        if ((message.buttons & mbNo) != 0) return mbNo;
        return mbOK;
    }
};

TQtMessageService qtService;
IMessageService* current = &qtService;

QString orApplicationName(const QString& caption)
{
    return caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
}

int showMessage(QWidget* owner, TKind kind, const QString& caption, const QString& text, int buttons,
                int defaultButton)
{
    TMessage m;
    m.owner = owner;
    m.kind = kind;
    m.caption = caption;
    m.text = text;
    m.buttons = buttons;
    m.defaultButton = defaultButton;
    return current->show(m);
}

}  // namespace

void install(IMessageService* service)
{
    current = service != nullptr ? service : &qtService;
}

IMessageService& service()
{
    return *current;
}

int ask(QWidget* owner, const QString& text, int buttons, const QString& caption)
{
    const int defaultButton = (buttons & mbYes) != 0 ? mbYes : (buttons & mbOK) != 0 ? mbOK : buttons;
    return showMessage(owner, TKind::Confirmation, caption.isEmpty() ? qtr("Atención") : caption, text, buttons,
                       defaultButton);
}

int ask(const QString& text, int buttons, const QString& caption)
{
    return ask(nullptr, text, buttons, caption);
}

void inform(QWidget* owner, const QString& text, const QString& caption)
{
    showMessage(owner, TKind::Information, orApplicationName(caption), text, mbOK, mbOK);
}

void inform(const QString& text, const QString& caption)
{
    inform(nullptr, text, caption);
}

void warn(QWidget* owner, const QString& text, const QString& caption)
{
    showMessage(owner, TKind::Warning, orApplicationName(caption), text, mbOK, mbOK);
}

void warn(const QString& text, const QString& caption)
{
    warn(nullptr, text, caption);
}

void error(QWidget* owner, const QString& text, const QString& caption)
{
    showMessage(owner, TKind::Error, orApplicationName(caption), text, mbOK, mbOK);
}

void error(const QString& text, const QString& caption)
{
    error(nullptr, text, caption);
}

bool carryOut(QWidget* owner, const std::function<void()>& command)
{
    try {
        command();
        return true;
    } catch (const EWriteError& e) {
        error(owner, qtr("No se guardaron los cambios: %1").arg(writeFailureText(e)));
    } catch (const std::exception& e) {
        // A file that would not open or read is said with its name and
        // why; the file classes' own texts are not the operator's words.
        const std::string said = filefailure::text(e);
        error(owner, QString::fromUtf8(said.empty() ? e.what() : said.c_str()));
    } catch (...) {
        error(owner, qtr("Error no especificado de la aplicación"));
    }
    return false;
}

}  // namespace messages

#pragma once
// The one way the interface talks to the operator in a message box. The
// program runs the Qt boxes; tests install a scripted service that answers
// in order and records what was asked.
#include <QString>

#include <functional>

class QWidget;

namespace messages {

enum TButton { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
enum class TKind { Information, Warning, Error, Confirmation };

struct TMessage {
    // The window that asks: the box is its child, so closing the box can
    // never count as closing the program's last window.
    QWidget* owner = nullptr;
    TKind kind = TKind::Information;
    QString caption;
    QString text;
    int buttons = mbOK;
    int defaultButton = mbOK;
};

class IMessageService {
public:
    virtual ~IMessageService() = default;
    // Shows the message and returns the button pressed (one of buttons).
    virtual int show(const TMessage& message) = 0;
};

// nullptr puts back the Qt message boxes.
void install(IMessageService* service);
IMessageService& service();

// A question; an empty caption is "Atención". Returns the button pressed.
// owner is the window that asks (see TMessage::owner); the forms without
// an owner are for code that has no window (start-up, the application's
// last-resort handler).
int ask(QWidget* owner, const QString& text, int buttons = mbYes | mbNo, const QString& caption = {});
int ask(const QString& text, int buttons = mbYes | mbNo, const QString& caption = {});
// The plain box of an information: OK only. An empty caption is the
// application's name.
void inform(QWidget* owner, const QString& text, const QString& caption = {});
void inform(const QString& text, const QString& caption = {});
void warn(QWidget* owner, const QString& text, const QString& caption = {});
void warn(const QString& text, const QString& caption = {});
void error(QWidget* owner, const QString& text, const QString& caption = {});
void error(const QString& text, const QString& caption = {});

// Carries out an operator's command from a slot and says over owner the
// error it ends in, so the window goes on. An error must never leave a slot:
// Qt's own frames between the slot and the event loop are built without
// exception handling, so the unwinding skips their clean-ups (a guard left
// counted, a button left down). A refused write is said with its cause in
// the operator's language, and so is a file that would not open or read,
// with its name. False when the command failed.
bool carryOut(QWidget* owner, const std::function<void()>& command);

}  // namespace messages

/*
 * Builds the modal event dialog and moves values between its public members and its fields.
 * showEvent fills the fields from the members. accept checks both times, writes back only the
 * times the operator changed, and then lets an optional store callback keep the dialog open. Times
 * are held as day fractions, which formatTime and parseTime turn into hh:nn:ss text and back.
 * runStoring installs that callback for a single run and clears it however the run ends.
 */
#include "review/TFormEventEditor.h"

#include "platform/qt/DialogButtons.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

TFormEventEditor* FormEventEditor = nullptr;

namespace {

constexpr double kSecondsPerDay = 86400.0;

// Adds count radio buttons in a row, each named from the box name and its index and added to the
// group under that index, so checkedId() is the index of the chosen button.
QButtonGroup* radioGroup(QGroupBox* box, const char* name, int count)
{
    box->setObjectName(name);
    auto* group = new QButtonGroup(box);
    auto* layout = new QHBoxLayout(box);
    for (int i = 0; i < count; ++i) {
        auto* b = new QRadioButton(box);
        b->setObjectName(QString("%1%2").arg(name).arg(i));
        group->addButton(b, i);
        layout->addWidget(b);
    }
    return group;
}

}  // namespace

TFormEventEditor::TFormEventEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName("FormEventEditor");
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    Label1 = new QLabel(this);
    edDescription = new QLineEdit(this);
    edDescription->setObjectName("edDescription");
    edDescription->setMinimumWidth(305);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(edDescription, 1, 0, 1, 2);
    Label2 = new QLabel(this);
    Label3 = new QLabel(this);
    edStartTime = new QLineEdit(this);
    edStartTime->setObjectName("edStartTime");
    edEndTime = new QLineEdit(this);
    edEndTime->setObjectName("edEndTime");
    for (QLineEdit* e : {edStartTime, edEndTime}) {
        // The first hour digit may stay blank; the separators stay put.
        e->setInputMask("09:99:99;_");
        e->setMaximumWidth(90);
    }
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(Label3, 2, 1);
    grid->addWidget(edStartTime, 3, 0);
    grid->addWidget(edEndTime, 3, 1);
    outer->addLayout(grid);
    rgViewInReport = new QGroupBox(this);
    viewButtons = radioGroup(rgViewInReport, "rgViewInReport", 2);
    outer->addWidget(rgViewInReport);
    rgAction = new QGroupBox(this);
    actionButtons = radioGroup(rgAction, "rgAction", 3);
    outer->addWidget(rgAction);
    const TOkCancel buttons = addOkCancel(*this);
    btOK = buttons.ok;
    btCancel = buttons.cancel;
    outer->addWidget(buttons.box);
    // The captions are set here and again at every showing, so the dialog follows a change of
    // language.
    translate();
}

TFormEventEditor::~TFormEventEditor()
{
    // The global pointer is cleared only when it refers to this instance.
    if (FormEventEditor == this) FormEventEditor = nullptr;
}

void TFormEventEditor::translate()
{
    setWindowTitle(qtr("Guardar evento"));
    Label1->setText(qtr("Descripción"));
    Label2->setText(qtr("Inicio"));
    Label3->setText(qtr("Fin"));
    rgViewInReport->setTitle(qtr("Ver en el informe?"));
    viewButtons->button(0)->setText(qtr("Si"));
    viewButtons->button(1)->setText(qtr("No"));
    rgAction->setTitle(qtr("Acción:"));
    actionButtons->button(0)->setText(qtr("Guardar"));
    actionButtons->button(1)->setText(qtr("Imprimir"));
    actionButtons->button(2)->setText(qtr("Ambas"));
    btOK->setText(qtr("Aceptar"));
    btCancel->setText(qtr("Cancelar"));
}

void TFormEventEditor::setActionVisible(bool visible)
{
    rgAction->setVisible(visible);
}

QString TFormEventEditor::formatTime(double days)
{
    // Rounds to whole seconds, clamps negative values to zero and wraps at one day. Example: 1.25
    // days is 108000 s, which wraps to 21600 s and shows as 06:00:00.
    long seconds = std::lround(days * kSecondsPerDay);
    if (seconds < 0) seconds = 0;
    seconds %= 86400;
    return QString("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QChar('0'))
        .arg(seconds / 60 % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

std::optional<double> TFormEventEditor::parseTime(const QString& text)
{
    // Leading blanks are allowed because the mask lets the first hour digit stay blank, so "
    // 9:05:00" matches with hour 9. Trailing text does not match.
    static const QRegularExpression pattern("^\\s*(\\d{1,2}):(\\d{2}):(\\d{2})$");
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const int h = m.captured(1).toInt();
    const int n = m.captured(2).toInt();
    const int s = m.captured(3).toInt();
    if (h > 23 || n > 59 || s > 59) return std::nullopt;
    // Example: 01:30:00 gives 5400 / 86400 = 0.0625 days.
    return (h * 3600 + n * 60 + s) / kSecondsPerDay;
}

void TFormEventEditor::showEvent(QShowEvent* event)
{
    // The fields are reloaded from the members at every showing, so a reused editor never shows
    // text left from an earlier call.
    translate();
    edDescription->setText(description);
    edStartTime->setText(formatTime(startTime));
    edEndTime->setText(formatTime(endTime));
    // accept compares the fields against these texts to tell an edited time from one left alone.
    shownStart = edStartTime->text();
    shownEnd = edEndTime->text();
    viewButtons->button(showReport ? 0 : 1)->setChecked(true);
    // An action outside 0 to 2 has no button, so the check from the previous showing stays.
    if (QAbstractButton* b = actionButtons->button(action)) b->setChecked(true);
    edDescription->setFocus();
    QDialog::showEvent(event);
}

void TFormEventEditor::accept()
{
    const std::optional<double> start = parseTime(edStartTime->text());
    const std::optional<double> end = parseTime(edEndTime->text());
    // The start is checked before the end, so the first invalid field gets the focus and the
    // message quotes its text.
    for (const auto& [value, edit] : {std::pair{start, edStartTime}, std::pair{end, edEndTime}}) {
        if (!value) {
            messages::error(this, qtr("'%1' no es una hora válida").arg(edit->text()));
            edit->setFocus();
            return;
        }
    }
    // An event ends after it starts; a negative duration would reach the
    // event list and the report.
    if (*end < *start) {
        messages::inform(this, qtr("La hora de fin del evento no puede ser anterior a la de inicio"));
        edEndTime->setFocus();
        return;
    }
    description = edDescription->text();
    // A time shown to the second and left as shown keeps the value it was
    // given (29.512 s shows as 00:00:30): only a time the operator changed
    // is taken from its text. An end kept that way still never comes before
    // a start the operator typed.
    const bool startTyped = edStartTime->text() != shownStart;
    const bool endTyped = edEndTime->text() != shownEnd;
    if (startTyped) startTime = *start;
    // Example: an end of 29.512 s shows as 00:00:30 and is left alone, while the start is typed as
    // 00:00:30. The kept end would then come before the start, so the end is taken from its text
    // as 30 s.
    if (endTyped || (startTyped && endTime < startTime)) endTime = *end;
    showReport = viewButtons->checkedId() == 0;
    // checkedId() is -1 when no action button is checked, and that is stored as 0.
    action = std::max(0, actionButtons->checkedId());
    // A failed store returns before QDialog::accept. The dialog stays open, but the members
    // already hold the values read from the fields.
    if (storeAccepted && !storeAccepted()) return;
    QDialog::accept();
}

int TFormEventEditor::runStoring(std::function<bool()> store)
{
    storeAccepted = std::move(store);
    // The destructor clears storeAccepted whether dialogs::run returns or throws, so the next user
    // of the shared editor starts without it.
    struct TStoreOff {
        TFormEventEditor& editor;
        ~TStoreOff() { editor.storeAccepted = nullptr; }
    } storeOff{*this};
    return dialogs::run(*this);
}

void TFormEventEditor::reject()
{
    // Cancel always closes: nothing typed is kept, so nothing needs to be
    // a valid time first.
    QDialog::reject();
}

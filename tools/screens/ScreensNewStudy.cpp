// Pictures of the new-study road: study and patient data, the patient list,
// the protocol table in both modes, the stage editor and the classification
// progress that follows a test.
#include "ScreenWindows.h"
#include "TScreenRegistry.h"

#include "app/TFormPatientData.h"
#include "app/TFormPatientList.h"
#include "app/TFormProtocolEdit.h"
#include "app/TFormProtocolStageEdit.h"
#include "app/TFormStudyData.h"
#include "app/TMainForm.h"
#include "app/TStudyRoads.h"
#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "platform/base/FixedText.h"
#include "platform/qt/QtDates.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TStoredDateEdit.h"
#include "study/TErgoDatabase.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>
#include <stdexcept>

namespace {

// Sizes the picture to the dialog's size hint, grown where it falls below the minimum size.
QImage grabDialog(TScreenContext& context, QWidget& dialog)
{
    return context.grab(dialog, dialog.sizeHint().expandedTo(dialog.minimumSize()));
}

// Matches on the item data, not the shown text; an unknown name leaves the current selection
// unchanged.
void selectProtocol(TFormProtocolEdit& form, const char* name)
{
    auto* list = form.findChild<QComboBox*>("cbProtocolList");
    const int at = list->findData(QString(name));
    if (at >= 0) list->setCurrentIndex(at);
}

}  // namespace

// Each picture builds its own main window through demoMainWindow, which is destroyed when the
// lambda returns.
void registerNewStudyScreens(TScreenRegistry& registry)
{
    registry.add("dialog-study-data", [](TScreenContext& context) {
        auto window = demoMainWindow(context);
        TFormStudyData& form = *window->roads->FormStudyData;
        // The new-study flag and the risk factors are set before show(), and the fields are filled
        // in afterwards.
        form.newStudy = true;
        form.setRiskFactors(ErgoDatabase->riskFactors);
        form.show();
        form.findChild<QLineEdit*>("edSurname")->setText("Arrieta Sola");
        form.findChild<QLineEdit*>("edName")->setText("Jon");
        form.findChild<TStoredDateEdit*>("dtBirthDate")->setDate(QDate(1958, 9, 23));
        form.findChild<QComboBox*>("cbGender")->setCurrentIndex(2);
        form.findChild<QLineEdit*>("edPatientWeight")->setText("82");
        form.findChild<QLineEdit*>("edPatientHeight")->setText("1.76");
        // setText does not emit editingFinished, so it is emitted by hand to make the form react
        // to the height as it does when typing ends.
        emit form.findChild<QLineEdit*>("edPatientHeight")->editingFinished();
        form.findChild<QLineEdit*>("edPersonID")->setText("15987654");
        form.findChild<QLineEdit*>("edHospitalID")->setText("HC-31877");
        form.findChild<QLineEdit*>("edCity")->setText("Tudela");
        form.findChild<QComboBox*>("cbDoctorName")->setCurrentText("Dr. Echeverría");
        form.findChild<QPlainTextEdit*>("memoIndication")->setPlainText("Dolor precordial de esfuerzo");
        return grabDialog(context, form);
    });
    registry.add("dialog-study-data-paste", [](TScreenContext& context) {
        // A paste longer than "Indicaciones/motivo" keeps: what fits went
        // in, and the note under the box says so.
        auto window = demoMainWindow(context);
        TFormStudyData& form = *window->roads->FormStudyData;
        form.newStudy = true;
        form.setRiskFactors(ErgoDatabase->riskFactors);
        form.show();
        form.findChild<QLineEdit*>("edSurname")->setText("Arrieta Sola");
        form.findChild<QLineEdit*>("edName")->setText("Jon");
        auto* memo = form.findChild<QPlainTextEdit*>("memoIndication");
        // The trailing space and the cursor moved to the end make the paste append after the
        // existing text.
        memo->setPlainText("Dolor precordial de esfuerzo. ");
        memo->moveCursor(QTextCursor::End);
        memo->setFocus();
        // The clipboard text is longer than the field keeps, so only part of it goes in.
        QApplication::clipboard()->setText(
            "Angor de esfuerzo clase funcional II desde hace tres meses, con ECG de reposo normal y antecedentes "
            "familiares de cardiopatía isquémica");
        memo->paste();
        // Lets the note under the box appear before the picture is taken.
        QApplication::processEvents();
        const QSize size = form.sizeHint().expandedTo(form.minimumSize());
        // The form is grabbed first, at its final size, so the memo's position in it is known.
        QImage picture = context.grab(form, size);
        auto* note = memo->findChild<QLabel*>("lbFieldNote");
        // Fails the picture rather than produce one without the note it is meant to show.
        if (note == nullptr || !note->isVisible()) throw std::runtime_error("the paste showed no note");
        // The note is grabbed on its own and painted onto the form's picture just below the memo
        // box.
        const QImage shown = note->grab().toImage();
        // Moved left where the picture ends, as the note does at the
        // screen's right edge.
        QPoint at = memo->mapTo(&form, QPoint(0, memo->height()));
        // Clamps x to [0, width - note width]: with a 600-pixel picture, a 250-pixel note and the
        // memo at x 400, the note goes to 350.
        at.setX(std::max(0, std::min(at.x(), picture.width() - shown.width())));
        QPainter painter(&picture);
        painter.drawImage(at, shown);
        return picture;
    });
    registry.add("dialog-patient-data", [](TScreenContext& context) {
        auto window = demoMainWindow(context);
        TFormPatientData& form = *window->roads->FormPatientData;
        form.newPatient = false;
        // Loads the demo study's patient into the form.
        ErgoDatabase->getPatient(context.demo().studyId, &form.patient);
        // Birth dates are stored in the short date form of the desktop that
        // typed them; the demo's is a Spanish one, retyped on this desktop.
        const QDate birth = QDate::fromString(toQ(fixedtext::read(form.patient.birthDate)), "dd/MM/yyyy");
        // Reads the stored date as dd/MM/yyyy and stores it again in this desktop's short date
        // form.
        fixedtext::store(form.patient.birthDate, fromQ(formatShortDate(birth)));
        return grabDialog(context, form);
    });
    registry.add("dialog-patient-list", [](TScreenContext& context) {
        auto window = demoMainWindow(context);
        TFormPatientList& form = *window->roads->FormPatientList;
        form.show();
        auto* list = form.findChild<QTreeWidget*>("listPatients");
        // Selects the first patient, if there is one, so a row shows highlighted.
        if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
        return context.grab(form, QSize(520, 300));
    });
    registry.add("dialog-protocols", [](TScreenContext& context) {
        auto window = demoMainWindow(context);
        TFormProtocolEdit& form = *window->roads->FormProtocolEdit;
        // The type is chosen first, and selectProtocol then searches the protocol list as it
        // stands afterwards.
        form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::TREADMILL);
        selectProtocol(form, "Bruce");
        form.show();
        auto* stages = form.findChild<QTreeWidget*>("lvStages");
        // Highlights the third stage row only when there are more than two stages.
        if (stages->topLevelItemCount() > 2) stages->setCurrentItem(stages->topLevelItem(2));
        return grabDialog(context, form);
    });
    registry.add("dialog-protocols-ramp", [](TScreenContext& context) {
        auto window = demoMainWindow(context);
        TFormProtocolEdit& form = *window->roads->FormProtocolEdit;
        form.findChild<QComboBox*>("cbTypeList")->setCurrentIndex(TErgoProtocol::TREADMILL);
        form.show();
        // Triggers every action named ActionNewProtocol on the form; processEvents then lets the
        // resulting work settle before the name is typed.
        QMetaObject::invokeMethod(&form, [&form] {
            for (QAction* a : form.findChildren<QAction*>()) {
                if (a->objectName() == "ActionNewProtocol") a->trigger();
            }
        });
        QApplication::processEvents();
        form.findChild<QLineEdit*>("edProtocolName")->setText("Rampa 10 min");
        // click() rather than setChecked, so the clicked signal fires and the form's own handler
        // runs.
        form.findChild<QRadioButton*>("rgProtocolMode1")->click();
        return grabDialog(context, form);
    });
    registry.add("dialog-stage-editor", [](TScreenContext& context) {
        auto window = demoMainWindow(context);
        // The stage editor's fields are set directly, without showing it; grabDialog sizes it for
        // the picture.
        TFormProtocolStageEdit& form = *window->roads->FormProtocolEdit->stageEditor();
        form.protocolType = TErgoProtocol::TREADMILL;
        form.phase = TErgoProtocolStage::EXERCISE;
        form.duration = 180;
        form.speed = 4.0;
        form.incline = 12;
        form.comment = "Etapa 2 de Bruce";
        form.printStage = true;
        return grabDialog(context, form);
    });
    registry.add("classification-progress", [](TScreenContext& context) {
        auto window = demoMainWindow(context);
        // Placed as a classification run places it, on the window's full size.
        context.grab(*window);
        window->showClassificationProgress();
        TClassificatorProgress progress(window->progressClassification, window->lbClassificationStage);
        // Reports stage "classes" at 42 with no sender, so the bar and the stage label both show a
        // value.
        progress.onProgress(nullptr, "classes", 42);
        return context.grab(*window);
    });
}

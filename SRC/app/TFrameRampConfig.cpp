/*
 * Builds the ramp editor's controls and pairs each speed and incline field with an up-down that
 * holds the same value in tenths. Typing sets the up-down's position, and clicking the up-down
 * rewrites the field, which runs the field's handler again. The final speed and incline give a VO2
 * that protocolrules computes into the desired-VO2 field. Typing a desired VO2 instead solves for
 * the final incline at the current final speed. The suspendFinal and suspendVO2 flags stop each of
 * these writes from setting off the other handler in return. setDefaults fills every control from
 * the patient's age, and rampInput reads the fields back, throwing std::invalid_argument at the
 * first value that fails.
 */
#include "app/TFrameRampConfig.h"

#include "app/DecimalEntry.h"
#include "app/StudyFormulas.h"
#include "app/TUpDown.h"
#include "engine/TErgoProtocolStage.h"
#include "platform/base/NumberText.h"
#include "platform/qt/QtText.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

// A field's number, typed with either separator. A speed or an incline
// beyond what a stage editor takes typed (a paste reaches the field past the
// key filter) is refused in the stage editor's words: the ramp's stages would
// hold it, and the test on them would compute no METs of it.
double fieldValue(const QLineEdit* edit, const char* beyond, double largest)
{
    // Text that does not read as a number throws the generic message before any range check is
    // made.
    const std::optional<double> v = numtext::readDecimal(edit->text().toStdString());
    if (!v) throw std::invalid_argument(qtr("El valor ingresado no es un número válido").toStdString());
    // The range test is negated so that a NaN, which fails both comparisons, is refused as well; a
    // value below 0 or above largest throws the field's own message.
    if (!(*v >= 0 && *v <= largest)) throw std::invalid_argument(qtr(beyond).toStdString());
    return *v;
}

double speedValue(const QLineEdit* edit)
{
    return fieldValue(edit, "Debe ingresar un valor válido para la velocidad", TErgoProtocolStage::kLargestTypedSpeed);
}

double inclineValue(const QLineEdit* edit)
{
    return fieldValue(edit, "Debe ingresar un valor válido para la inclinación",
                      TErgoProtocolStage::kLargestTypedIncline);
}

}  // namespace

TFrameRampConfig::TFrameRampConfig(QWidget* parent) : QWidget(parent)
{
    setObjectName("FrameRampConfig1");
    auto* grid = new QGridLayout(this);
    // Each caption keeps its untranslated text in the msgid property and joins labels, so
    // translate() can set it again in whatever language is current.
    auto label = [&](QWidget* owner, const char* msgid) {
        auto* l = new QLabel(owner);
        l->setProperty("msgid", msgid);
        labels << l;
        return l;
    };
    auto edit = [&](QWidget* owner, const char* name) {
        auto* e = new QLineEdit(owner);
        e->setObjectName(name);
        e->setMaximumWidth(70);
        return e;
    };

    grLapse = new QGroupBox(this);
    auto* lapse = new QHBoxLayout(grLapse);
    dtpTestLapse = new QTimeEdit(grLapse);
    dtpTestLapse->setObjectName("dtpTestLapse");
    dtpTestLapse->setDisplayFormat("mm:ss");
    lapse->addWidget(dtpTestLapse);
    lapse->addWidget(label(grLapse, "min.:seg."));
    grid->addWidget(grLapse, 0, 0);

    grVO2 = new QGroupBox(this);
    auto* vo2 = new QGridLayout(grVO2);
    edRVO2MaxDef = edit(grVO2, "edRVO2MaxDef");
    // The predicted VO2 is shown read-only; only the desired VO2 is edited.
    edRVO2MaxDef->setEnabled(false);
    edRVO2MaxExp = edit(grVO2, "edRVO2MaxExp");
    vo2->addWidget(label(grVO2, "Previsto:"), 0, 0);
    vo2->addWidget(edRVO2MaxDef, 0, 1);
    vo2->addWidget(label(grVO2, "ml/Km/min"), 0, 2);
    vo2->addWidget(label(grVO2, "Deseado:"), 1, 0);
    vo2->addWidget(edRVO2MaxExp, 1, 1);
    vo2->addWidget(label(grVO2, "ml/Km/min"), 1, 2);
    grid->addWidget(grVO2, 0, 1);

    auto valueGroup = [&](QGroupBox*& group, QLineEdit*& init, QLineEdit*& end, QLineEdit*& rec, TUpDown*& udInit,
                          TUpDown*& udEnd, TUpDown*& udRec, const char* names[3], const char* upNames[3], int maxInit,
                          const char* units) {
        group = new QGroupBox(this);
        auto* g = new QGridLayout(group);
        const char* captions[] = {"Inicial:", "Final:", "Recuperación:"};
        QLineEdit** edits[] = {&init, &end, &rec};
        TUpDown** ups[] = {&udInit, &udEnd, &udRec};
        // Up-down limits are in tenths. The initial row takes maxInit (300, that is 30.0, for
        // speed; 400 for incline), and the final and recovery rows take 400, that is 40.0.
        const int maxima[] = {maxInit, 400, 400};
        for (int r = 0; r < 3; ++r) {
            *edits[r] = edit(group, names[r]);
            *ups[r] = new TUpDown(maxima[r], group);
            (*ups[r])->setObjectName(upNames[r]);
            g->addWidget(label(group, captions[r]), r, 0);
            g->addWidget(*edits[r], r, 1);
            g->addWidget(*ups[r], r, 2);
            // The unit label is not added to labels, so it keeps the same text in every language.
            auto* u = new QLabel(QString::fromUtf8(units), group);
            g->addWidget(u, r, 3);
        }
    };
    const char* speedNames[] = {"edRSpeedInit", "edRSpeedEnd", "edRSpeedRec"};
    const char* speedUps[] = {"udSpeedInit", "udSpeedEnd", "udSpeedRec"};
    valueGroup(grSpeed, edRSpeedInit, edRSpeedEnd, edRSpeedRec, udSpeedInit, udSpeedEnd, udSpeedRec, speedNames,
               speedUps, 300, "km/h");
    const char* inclineNames[] = {"edRInclineInit", "edRInclineEnd", "edRInclineRec"};
    const char* inclineUps[] = {"UpDown5", "UpDown6", "UpDown2"};
    valueGroup(grIncline, edRInclineInit, edRInclineEnd, edRInclineRec, UpDown5, UpDown6, UpDown2, inclineNames,
               inclineUps, 400, "%");
    grid->addWidget(grSpeed, 1, 0);
    grid->addWidget(grIncline, 1, 1);

    rgExerciseType = new QGroupBox(this);
    rgExerciseType->setObjectName("rgExerciseType");
    exerciseButtons = new QButtonGroup(rgExerciseType);
    auto* ex = new QHBoxLayout(rgExerciseType);
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(rgExerciseType);
        b->setObjectName(QString("rgExerciseType%1").arg(i));
        // exercise() reads these ids: 1 means running and any other id means walking.
        exerciseButtons->addButton(b, i);
        ex->addWidget(b);
    }
    grid->addWidget(rgExerciseType, 2, 0);

    grEvent = new QGroupBox(this);
    auto* ev = new QHBoxLayout(grEvent);
    edMakeEvent = new QSpinBox(grEvent);
    edMakeEvent->setObjectName("edMakeEvent");
    // Ranges from 0 to 4 with 3 as the default; rampInput passes the spin box's value as
    // eventMinutes.
    edMakeEvent->setRange(0, 4);
    edMakeEvent->setValue(3);
    ev->addWidget(label(grEvent, "Cada:"));
    ev->addWidget(edMakeEvent);
    ev->addWidget(label(grEvent, "min"));
    grid->addWidget(grEvent, 2, 1);

    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName("RadioGroup1");
    auto* sim = new QHBoxLayout(RadioGroup1);
    for (const char* text : {"Si", "No"}) {
        auto* b = new QRadioButton(RadioGroup1);
        b->setProperty("msgid", text);
        b->setChecked(QString(text) == "Si");
        sim->addWidget(b);
    }
    // Shows a fixed "Si" choice that the operator cannot change. Its buttons keep their msgid so
    // that translate() can retitle them.
    RadioGroup1->setEnabled(false);
    grid->addWidget(RadioGroup1, 3, 0);

    // Only these seven fields go through the decimal key filter in eventFilter; the read-only
    // predicted VO2 field does not.
    for (QLineEdit* e : {edRSpeedInit, edRSpeedEnd, edRSpeedRec, edRInclineInit, edRInclineEnd, edRInclineRec,
                         edRVO2MaxExp})
        e->installEventFilter(this);
    connect(edRSpeedInit, &QLineEdit::textChanged, this, [this] { initialChange(edRSpeedInit, udSpeedInit); });
    connect(edRInclineInit, &QLineEdit::textChanged, this, [this] { initialChange(edRInclineInit, UpDown5); });
    connect(edRSpeedRec, &QLineEdit::textChanged, this, [this] { initialChange(edRSpeedRec, udSpeedRec); });
    connect(edRInclineRec, &QLineEdit::textChanged, this, [this] { initialChange(edRInclineRec, UpDown2); });
    // Both final fields share one handler because the VO2 depends on the pair.
    connect(edRSpeedEnd, &QLineEdit::textChanged, this, [this] { edRSpeedEndChange(); });
    connect(edRInclineEnd, &QLineEdit::textChanged, this, [this] { edRSpeedEndChange(); });
    connect(edRVO2MaxExp, &QLineEdit::textChanged, this, [this] { edRVO2MaxExpChange(); });
    const std::pair<TUpDown*, QLineEdit*> pairs[] = {{udSpeedInit, edRSpeedInit}, {udSpeedEnd, edRSpeedEnd},
                                                     {udSpeedRec, edRSpeedRec},   {UpDown5, edRInclineInit},
                                                     {UpDown6, edRInclineEnd},    {UpDown2, edRInclineRec}};
    for (const auto& [up, e] : pairs) {
        connect(up, &TUpDown::clicked, this, [this, up = up, e = e] { upDownClick(up, e); });
    }
    connect(exerciseButtons, &QButtonGroup::idClicked, this, [this] { rgExerciseTypeClick(); });
    translate();
    setDefaults();
}

void TFrameRampConfig::translate()
{
    grLapse->setTitle(qtr(" Duración de la prueba: "));
    grVO2->setTitle(qtr(" VO2  Máximo: "));
    grSpeed->setTitle(qtr(" Velocidad: "));
    grIncline->setTitle(qtr(" Inclinación: "));
    rgExerciseType->setTitle(qtr(" Tipo de ejercicio: "));
    exerciseButtons->button(0)->setText(qtr("Caminata"));
    exerciseButtons->button(1)->setText(qtr("Trote"));
    grEvent->setTitle(qtr("Genera evento"));
    RadioGroup1->setTitle(qtr("Simultaneo"));
    for (QLabel* l : labels) l->setText(qtr(l->property("msgid").toByteArray().constData()));
    for (QRadioButton* b : RadioGroup1->findChildren<QRadioButton*>())
        b->setText(qtr(b->property("msgid").toByteArray().constData()));
}

protocolrules::TExercise TFrameRampConfig::exercise() const
{
    return exerciseButtons->checkedId() == 1 ? protocolrules::RUNNING : protocolrules::WALKING;
}

void TFrameRampConfig::setDefaults()
{
    bool ok = false;
    // With no ageText provider, or with text that is not a whole number, ok stays false and the
    // defaults use age 40.
    int age = ageText ? ageText().trimmed().toInt(&ok) : 0;
    if (!ok) age = 40;
    dtpTestLapse->setTime(QTime(0, 10, 0));
    const float predicted = protocolrules::predictedVO2Max(age);
    // Keeps edRVO2MaxExpChange from solving a final incline here from a final-speed position that
    // has not been set yet.
    suspendVO2 = true;
    edRVO2MaxExp->setText(formatUserFixed(predicted, 2));
    suspendVO2 = false;
    edRVO2MaxDef->setText(edRVO2MaxExp->text());
    // setChecked does not emit idClicked, so rgExerciseTypeClick does not overwrite the speeds
    // that are set below.
    exerciseButtons->button(0)->setChecked(true);
    udSpeedInit->setPosition(30);
    udSpeedRec->setPosition(0);
    UpDown5->setPosition(0);
    UpDown2->setPosition(0);
    udSpeedEnd->setPosition(60);
    // The final incline, in tenths of a percent, is solved from the predicted VO2 at the default
    // final speed of 6.0 km/h while walking.
    UpDown6->setPosition(protocolrules::inclineTenthsFor(predicted, udSpeedEnd->position() * 0.1, protocolrules::WALKING));
    // While suspendFinal is set, writing the final fields does not recompute the desired VO2 from
    // the rounded incline. The initial and recovery writes still run initialChange, which gives
    // back the positions they came from, e.g. 30 → 3.0 → 30.
    suspendFinal = true;
    const std::pair<QLineEdit*, TUpDown*> fields[] = {{edRSpeedInit, udSpeedInit}, {edRSpeedEnd, udSpeedEnd},
                                                      {edRSpeedRec, udSpeedRec},   {edRInclineInit, UpDown5},
                                                      {edRInclineEnd, UpDown6},    {edRInclineRec, UpDown2}};
    for (const auto& [e, up] : fields) e->setText(formatUserFixed(up->position() * 0.1, 1));
    suspendFinal = false;
}

bool TFrameRampConfig::eventFilter(QObject* watched, QEvent* event)
{
    auto* e = qobject_cast<QLineEdit*>(watched);
    if (e != nullptr && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // An emptied field reads 0 before the key takes effect.
        if (!key->text().isEmpty() && key->text().at(0).isPrint() && e->text().isEmpty()) e->setText("0");
        // When filterDecimalKeyPress returns true, the key press stops here and never reaches the
        // field.
        if (filterDecimalKeyPress(e, key)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFrameRampConfig::initialChange(QLineEdit* edit, TUpDown* upDown)
{
    // Writing 0 into an emptied field fires textChanged, which re-enters this method and sets the
    // up-down to 0.
    if (edit->text().isEmpty()) {
        edit->setText("0");
        return;
    }
    const std::optional<double> v = numtext::readDecimal(edit->text().toStdString());
    // A value that does not read leaves the up-down where it was; a value that does is stored in
    // tenths, e.g. 4.5 gives 45.
    if (v) upDown->setPosition(numtext::wholeInt(*v * 10.0));
}

void TFrameRampConfig::edRSpeedEndChange()
{
    // Skipped while the program writes the final fields, so a computed incline never rewrites the
    // desired VO2.
    if (suspendFinal) return;
    // Writing 0 into an emptied field re-enters this handler first; the outer call then goes on
    // with both fields readable.
    if (edRSpeedEnd->text().isEmpty()) edRSpeedEnd->setText("0");
    if (edRInclineEnd->text().isEmpty()) edRInclineEnd->setText("0");
    const std::optional<double> s = numtext::readDecimal(edRSpeedEnd->text().toStdString());
    const std::optional<double> g = numtext::readDecimal(edRInclineEnd->text().toStdString());
    if (!s || !g) return;
    udSpeedEnd->setPosition(numtext::wholeInt(*s * 10.0));
    UpDown6->setPosition(numtext::wholeInt(*g * 10.0));
    // The VO2 comes from the typed speed and incline, not from the up-down positions, and it
    // changes with the walking or running choice.
    const double vo2 = protocolrules::vo2(static_cast<float>(*s), static_cast<float>(*g), exercise());
    // Stops edRVO2MaxExpChange from solving the incline back from this value and rewriting the
    // final incline field.
    suspendVO2 = true;
    edRVO2MaxExp->setText(formatUserFixed(vo2, 2));
    suspendVO2 = false;
}

void TFrameRampConfig::edRVO2MaxExpChange()
{
    if (suspendVO2) return;
    const std::optional<double> vo2 = numtext::readDecimal(edRVO2MaxExp->text().toStdString());
    if (!vo2) return;
    // Solves at the final speed that udSpeedEnd holds in tenths, so a typed final speed counts
    // only once its handler has set that position.
    UpDown6->setPosition(protocolrules::inclineTenthsFor(*vo2, udSpeedEnd->position() * 0.1, exercise()));
    suspendFinal = true;
    // Stops edRSpeedEndChange from recomputing the VO2 from the rounded incline and replacing what
    // the operator typed.
    edRInclineEnd->setText(formatUserFixed(UpDown6->position() * 0.1, 1));
    suspendFinal = false;
}

void TFrameRampConfig::upDownClick(TUpDown* upDown, QLineEdit* edit)
{
    // The edit's own change handler follows, as after typing.
    edit->setText(formatUserFixed(upDown->position() * 0.1, 1));
}

void TFrameRampConfig::rgExerciseTypeClick()
{
    const bool running = exercise() == protocolrules::RUNNING;
    // Running starts at 8.0 km/h and ends at 12.0 km/h; walking starts at 3.0 km/h and ends at 6.0
    // km/h. The positions are in tenths.
    udSpeedInit->setPosition(running ? 80 : 30);
    udSpeedEnd->setPosition(running ? 120 : 60);
    // Writing the fields runs their handlers, so the final speed's handler recomputes the desired
    // VO2 for the new exercise type and keeps the final incline.
    upDownClick(udSpeedInit, edRSpeedInit);
    upDownClick(udSpeedEnd, edRSpeedEnd);
}

protocolrules::TRampInput TFrameRampConfig::rampInput() const
{
    protocolrules::TRampInput input;
    const QTime lapse = dtpTestLapse->time();
    // Only minutes and seconds count, matching the mm:ss display; the default of 10:00 gives 600.
    input.seconds = lapse.minute() * 60 + lapse.second();
    // The fields are read in this order, so the first one that fails decides which message the
    // caller gets. The up-down positions are not read here.
    input.speedInit = speedValue(edRSpeedInit);
    input.speedEnd = speedValue(edRSpeedEnd);
    input.inclineInit = inclineValue(edRInclineInit);
    input.inclineEnd = inclineValue(edRInclineEnd);
    input.speedRecovery = speedValue(edRSpeedRec);
    input.inclineRecovery = inclineValue(edRInclineRec);
    input.eventMinutes = edMakeEvent->value();
    return input;
}

#include "app/TFormStudyData.h"

#include "app/DecimalEntry.h"
#include "app/StudyFormulas.h"
#include "engine/BodyMeasures.h"
#include "platform/base/FixedText.h"
#include "platform/qt/FieldLength.h"
#include "platform/qt/QtDates.h"
#include "platform/qt/QtText.h"
#include "platform/qt/SectionTyping.h"
#include "platform/qt/TStoredDateEdit.h"
#include "platform/qt/TMessageService.h"
#include "study/TErgoDatabase.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The boxes take no more than their fields keep, so nothing is cut here.
template <typename Field>
void put(Field& field, const QString& text)
{
    fixedtext::store(field, fromQ(text));
}

template <typename Field>
QString get(const Field& field)
{
    return toQ(fixedtext::read(field));
}

// "Convenio:" names its field without the colon.
QString fieldName(const char* caption)
{
    QString name = qtr(caption);
    if (name.endsWith(':')) name.chop(1);
    return name;
}

struct TPickList {
    std::vector<std::string> TErgoDatabase::*list;
    const char* title;
};
const TPickList kPickLists[] = {{&TErgoDatabase::plans, "Convenio:"},
                                {&TErgoDatabase::doctors, "Responsable:"},
                                {&TErgoDatabase::refers, "Solicitante:"},
                                {&TErgoDatabase::treatment, "Indicaciones/motivo"},
                                {&TErgoDatabase::medication, "Medicación/tratamiento"},
                                {&TErgoDatabase::comments, "Observaciones"}};

const char* const kStates[] = {"?", "Si", "No"};

}  // namespace

TFormStudyData::TFormStudyData(QWidget* parent) : QDialog(parent)
{
    setObjectName("FormStudyData");
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    pages = new QStackedWidget(this);
    outer->addWidget(pages);

    auto caption = [this](QWidget* owner, const char* msgid) {
        auto* l = new QLabel(owner);
        l->setProperty("msgid", msgid);
        captions << l;
        return l;
    };
    auto edit = [](QWidget* owner, const char* name, int maxLength = 0) {
        auto* e = new QLineEdit(owner);
        e->setObjectName(name);
        if (maxLength > 0) e->setMaxLength(maxLength);
        return e;
    };

    // Data page.
    tsData = new QWidget(pages);
    tsData->setObjectName("tsData");
    auto* dataLayout = new QGridLayout(tsData);
    grPatient = new QGroupBox(tsData);
    auto* p = new QGridLayout(grPatient);
    edSurname = edit(grPatient, "edSurname");
    edName = edit(grPatient, "edName");
    SpeedButton3 = new QToolButton(grPatient);
    SpeedButton3->setObjectName("SpeedButton3");
    SpeedButton3->setText("...");
    dtBirthDate = new TStoredDateEdit(grPatient);
    dtBirthDate->setObjectName("dtBirthDate");
    edPatientAge = edit(grPatient, "edPatientAge");
    edPatientAge->setEnabled(false);
    edPatientAge->setMaximumWidth(50);
    cbGender = new QComboBox(grPatient);
    cbGender->setObjectName("cbGender");
    cbGender->setEditable(true);
    // A typed text is what the box holds; it never becomes an entry of the
    // list (the entries are translated by position).
    cbGender->setInsertPolicy(QComboBox::NoInsert);
    for (const char* entry : formulas::kGenderEntries) cbGender->addItem(entry);
    edPatientWeight = edit(grPatient, "edPatientWeight", 10);
    edPatientHeight = edit(grPatient, "edPatientHeight", 10);
    for (QLineEdit* e : {edPatientWeight, edPatientHeight}) e->setMinimumWidth(70);
    edIMC = edit(grPatient, "edIMC");
    edIMC->setEnabled(false);
    edPersonID = edit(grPatient, "edPersonID");
    edHospitalID = edit(grPatient, "edHospitalID");
    edSocialSecurity = edit(grPatient, "edSocialSecurity");
    edPhoneNumber = edit(grPatient, "edPhoneNumber");
    edAddress = edit(grPatient, "edAddress");
    edState = edit(grPatient, "edState");
    edCity = edit(grPatient, "edCity");
    int row = 0;
    p->addWidget(caption(grPatient, "Apellido"), row, 0);
    p->addWidget(edSurname, row, 1, 1, 3);
    p->addWidget(caption(grPatient, "Nombre"), row, 4);
    p->addWidget(edName, row, 5);
    p->addWidget(SpeedButton3, row++, 6);
    p->addWidget(caption(grPatient, "Fecha de nacimiento"), row, 0);
    p->addWidget(dtBirthDate, row, 1);
    p->addWidget(edPatientAge, row, 2);
    p->addWidget(caption(grPatient, "Sexo"), row, 4);
    p->addWidget(cbGender, row++, 5);
    // Each measurement box says its unit: the index is computed in
    // kilograms and metres, whatever the operator is used to.
    auto withUnit = [&](QLineEdit* box, const char* unit, const char* name) {
        auto* cell = new QHBoxLayout;
        cell->setContentsMargins(0, 0, 0, 0);
        cell->addWidget(box, 1);
        QLabel* l = caption(grPatient, unit);
        l->setObjectName(name);
        cell->addWidget(l);
        return cell;
    };
    p->addWidget(caption(grPatient, "Peso"), row, 0);
    p->addLayout(withUnit(edPatientWeight, "kg", "lbWeightUnit"), row, 1);
    p->addWidget(caption(grPatient, "Altura"), row, 2);
    p->addLayout(withUnit(edPatientHeight, "m", "lbHeightUnit"), row, 3);
    p->addWidget(caption(grPatient, "IMC"), row, 4);
    p->addWidget(edIMC, row++, 5);
    p->addWidget(caption(grPatient, "DNI/otro"), row, 0);
    p->addWidget(edPersonID, row, 1, 1, 3);
    p->addWidget(caption(grPatient, "Historia Clínica"), row, 4);
    p->addWidget(edHospitalID, row++, 5);
    p->addWidget(caption(grPatient, "Obra social"), row, 0);
    p->addWidget(edSocialSecurity, row, 1, 1, 3);
    p->addWidget(caption(grPatient, "Teléfono"), row, 4);
    p->addWidget(edPhoneNumber, row++, 5);
    p->addWidget(caption(grPatient, "Dirección"), row, 0);
    p->addWidget(edAddress, row++, 1, 1, 5);
    p->addWidget(caption(grPatient, "Provincia"), row, 0);
    p->addWidget(edState, row, 1, 1, 3);
    p->addWidget(caption(grPatient, "Localidad"), row, 4);
    p->addWidget(edCity, row++, 5);
    dataLayout->addWidget(grPatient, 0, 0);

    pnPatient = new QGroupBox(tsData);
    pnPatient->setObjectName("pnPatient");
    auto* z = new QGridLayout(pnPatient);
    edPatientTrainingZoneMax = edit(pnPatient, "edPatientTrainingZoneMax", 10);
    edPatientTrainingZoneMax->setEnabled(false);
    edPatientTrainingZoneSubMax = edit(pnPatient, "edPatientTrainingZoneSubMax", 10);
    edPatientTrainingZoneSubMax->setEnabled(false);
    lbFCMax = new QLabel("--", pnPatient);
    lbFCMax->setObjectName("lbFCMax");
    z->addWidget(caption(pnPatient, "Máx. FC:"), 0, 0);
    z->addWidget(edPatientTrainingZoneMax, 0, 1);
    z->addWidget(caption(pnPatient, "Sub máx. FC:"), 0, 2);
    z->addWidget(edPatientTrainingZoneSubMax, 0, 3);
    z->addWidget(lbFCMax, 1, 0, 1, 4);
    dataLayout->addWidget(pnPatient, 1, 0);

    pnStudy = new QGroupBox(tsData);
    pnStudy->setObjectName("pnStudy");
    auto* s = new QGridLayout(pnStudy);
    lbStudyDateTime = new QLabel("---", pnStudy);
    lbStudyDateTime->setObjectName("lbStudyDateTime");
    QFont bold = lbStudyDateTime->font();
    bold.setBold(true);
    lbStudyDateTime->setFont(bold);
    SBRecordEdit = new QToolButton(pnStudy);
    SBRecordEdit->setObjectName("SBRecordEdit");
    SBRecordEdit->setCheckable(true);
    SBRecordEdit->setText("...");
    DTPRecordDate = new QDateEdit(pnStudy);
    DTPRecordDate->setObjectName("DTPRecordDate");
    DTPRecordDate->setDisplayFormat(shortDateFormat());
    DTPRecordDate->hide();
    DTPRecordTime = new QTimeEdit(pnStudy);
    DTPRecordTime->setObjectName("DTPRecordTime");
    DTPRecordTime->setDisplayFormat(shortTimeFormat());
    DTPRecordTime->hide();
    sectiontyping::typeOverSections(DTPRecordDate);
    sectiontyping::typeOverSections(DTPRecordTime);
    auto* when = new QHBoxLayout;
    when->addWidget(caption(pnStudy, "Fecha:"));
    when->addWidget(lbStudyDateTime);
    when->addWidget(DTPRecordDate);
    when->addWidget(DTPRecordTime);
    when->addWidget(SBRecordEdit);
    when->addStretch();
    s->addLayout(when, 0, 0, 1, 3);
    QToolButton* pickButtons[6];
    const char* const pickNames[] = {"sbPlan", "SpeedButton1", "SpeedButton2", "SpeedButton4", "SpeedButton5",
                                     "SpeedButton6"};
    for (int tag = 0; tag < 6; ++tag) {
        pickButtons[tag] = new QToolButton(pnStudy);
        pickButtons[tag]->setObjectName(pickNames[tag]);
        pickButtons[tag]->setText("...");
        connect(pickButtons[tag], &QToolButton::clicked, this, [this, tag] { sbPlanClick(tag); });
    }
    auto combo = [&](const char* name) {
        auto* c = new QComboBox(pnStudy);
        c->setObjectName(name);
        c->setEditable(true);
        // Wide enough for a name, narrow enough that the dialog fits a
        // 1024-pixel screen in every language; a wider dialog widens them.
        c->setMinimumWidth(180);
        return c;
    };
    cbInstitutionName = combo("cbInstitutionName");
    cbDoctorName = combo("cbDoctorName");
    cbReferringDoctorName = combo("cbReferringDoctorName");
    QComboBox* combos[] = {cbInstitutionName, cbDoctorName, cbReferringDoctorName};
    const char* comboCaptions[] = {"Convenio:", "Responsable:", "Solicitante:"};
    const char* comboLabels[] = {"lbPlan", "lbDoctor", "lbRefer"};
    for (int i = 0; i < 3; ++i) {
        QLabel* l = caption(pnStudy, comboCaptions[i]);
        l->setObjectName(comboLabels[i]);
        s->addWidget(l, i + 1, 0);
        s->addWidget(combos[i], i + 1, 1);
        s->addWidget(pickButtons[i], i + 1, 2);
    }
    auto memo = [&](const char* name) {
        auto* m = new QPlainTextEdit(pnStudy);
        m->setObjectName(name);
        m->setMaximumHeight(48);
        return m;
    };
    memoIndication = memo("memoIndication");
    memoTreatment = memo("memoTreatment");
    memoComments = memo("memoComments");
    QPlainTextEdit* memos[] = {memoIndication, memoTreatment, memoComments};
    const char* memoCaptions[] = {"Indicaciones/motivo", "Medicación/tratamiento", "Observaciones"};
    const char* memoLabels[] = {"lbTreatment", "lbMedication", "lbComments"};
    for (int i = 0; i < 3; ++i) {
        QLabel* l = caption(pnStudy, memoCaptions[i]);
        l->setObjectName(memoLabels[i]);
        s->addWidget(l, i + 4, 0);
        s->addWidget(memos[i], i + 4, 1);
        s->addWidget(pickButtons[i + 3], i + 4, 2);
    }
    dataLayout->addWidget(pnStudy, 0, 1, 2, 1);
    lbNote = caption(tsData, "NOTA: en el caso de utilizar un protocolo de ergómetro, se recomienda ingresar el peso "
                             "del paciente para estimar la cantidad de METS consumidos");
    lbNote->setWordWrap(true);
    dataLayout->addWidget(lbNote, 2, 0, 1, 2);
    pages->addWidget(tsData);
    // Each box takes what its field keeps.
    const auto limited = [this](QWidget* box, const char* caption, size_t characters) {
        limitedBoxes.push_back({box, caption, static_cast<int>(characters)});
        if (auto* e = qobject_cast<QLineEdit*>(box)) fieldlength::limit(e, limitedBoxes.back().characters);
        if (auto* c = qobject_cast<QComboBox*>(box)) fieldlength::limit(c, limitedBoxes.back().characters);
        if (auto* m = qobject_cast<QPlainTextEdit*>(box)) fieldlength::limit(m, limitedBoxes.back().characters);
    };
    limited(edSurname, "Apellido", fixedtext::capacity(patient.surname));
    limited(edName, "Nombre", fixedtext::capacity(patient.name));
    limited(cbGender, "Sexo", fixedtext::capacity(patient.gender));
    limited(edPersonID, "DNI/otro", fixedtext::capacity(patient.personID));
    limited(edHospitalID, "Historia Clínica", fixedtext::capacity(patient.hospitalID));
    limited(edSocialSecurity, "Obra social", fixedtext::capacity(patient.socialSecurity));
    limited(edPhoneNumber, "Teléfono", fixedtext::capacity(patient.phoneNumber));
    limited(edAddress, "Dirección", fixedtext::capacity(patient.address));
    limited(edState, "Provincia", fixedtext::capacity(patient.state));
    limited(edCity, "Localidad", fixedtext::capacity(patient.city));
    limited(cbInstitutionName, "Convenio:", fixedtext::capacity(summary.institutionName));
    limited(cbDoctorName, "Responsable:", fixedtext::capacity(summary.doctorName));
    limited(cbReferringDoctorName, "Solicitante:", fixedtext::capacity(summary.referringDoctorName));
    limited(memoIndication, "Indicaciones/motivo", fixedtext::capacity(summary.indication));
    limited(memoTreatment, "Medicación/tratamiento", fixedtext::capacity(summary.treatment));
    limited(memoComments, "Observaciones", fixedtext::capacity(summary.comments));

    // Risk factors page.
    tsRisks = new QWidget(pages);
    tsRisks->setObjectName("tsRisks");
    auto* risks = new QVBoxLayout(tsRisks);
    lbRisksTitle = caption(tsRisks, "Factores de Riesgo / Antecedentes");
    risks->addWidget(lbRisksTitle);
    lvRisks = new QTreeWidget(tsRisks);
    lvRisks->setObjectName("lvRisks");
    lvRisks->setColumnCount(3);
    lvRisks->setHeaderHidden(true);
    lvRisks->setRootIsDecorated(false);
    lvRisks->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvRisks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvRisks->setColumnWidth(0, 180);
    lvRisks->setColumnWidth(1, 55);
    lvRisks->setColumnWidth(2, 285);
    risks->addWidget(lvRisks);
    cbRisks = new QComboBox(lvRisks->viewport());
    cbRisks->setObjectName("cbRisks");
    cbRisks->addItems({"?", "Si", "No"});
    edComment = new QLineEdit(lvRisks->viewport());
    edComment->setObjectName("edComment");
    edComment->setFrame(false);
    cbRisks->hide();
    edComment->hide();
    pages->addWidget(tsRisks);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btPrev = new QPushButton(this);
    btPrev->setObjectName("btPrev");
    btOK = new QPushButton(this);
    btOK->setObjectName("btOK");
    btOK->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName("btCancel");
    buttons->addWidget(btPrev);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    outer->addLayout(buttons);

    connect(btOK, &QPushButton::clicked, this, &TFormStudyData::btOKClick);
    connect(btPrev, &QPushButton::clicked, this, &TFormStudyData::btPrevClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(dtBirthDate, &TStoredDateEdit::dateChanged, this, &TFormStudyData::dtBirthDateExit);
    connect(edPatientAge, &QLineEdit::textChanged, this, &TFormStudyData::edPatientAgeChange);
    connect(cbGender, &QComboBox::currentIndexChanged, this, &TFormStudyData::edPatientAgeChange);
    connect(cbGender, &QComboBox::editTextChanged, this, &TFormStudyData::edPatientAgeChange);
    connect(edPatientWeight, &QLineEdit::editingFinished, this, &TFormStudyData::edPatientWeightExit);
    connect(edPatientHeight, &QLineEdit::editingFinished, this, &TFormStudyData::edPatientWeightExit);
    edPatientWeight->installEventFilter(this);
    edPatientHeight->installEventFilter(this);
    connect(SBRecordEdit, &QToolButton::toggled, this, [this](bool down) {
        lbStudyDateTime->setVisible(!down);
        DTPRecordDate->setVisible(down);
        DTPRecordTime->setVisible(down);
    });
    connect(DTPRecordDate, &QDateEdit::dateChanged, this, &TFormStudyData::dtpRecordDateChange);
    connect(DTPRecordTime, &QTimeEdit::timeChanged, this, &TFormStudyData::dtpRecordDateChange);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFormStudyData::speedButton3Click);
    connect(lvRisks, &QTreeWidget::itemSelectionChanged, this, &TFormStudyData::lvRisksSelectItem);
    connect(edComment, &QLineEdit::textEdited, this, [this] { commentEdited = true; });
    // A state chosen is stored at once: the list is what the caller reads.
    connect(cbRisks, &QComboBox::currentIndexChanged, this, [this] { storeRiskEdit(false); });
    for (QWidget* w : {static_cast<QWidget*>(cbRisks), static_cast<QWidget*>(edComment)}) w->installEventFilter(this);
    translate();
}

void TFormStudyData::translate()
{
    setWindowTitle(qtr("Datos del estudio"));
    grPatient->setTitle(qtr("Paciente"));
    pnPatient->setTitle(qtr("Zona de entrenamiento"));
    pnStudy->setTitle(qtr("Estudio"));
    for (QLabel* l : captions) l->setText(qtr(l->property("msgid").toByteArray().constData()));
    for (int i = 0; i < cbGender->count(); ++i) cbGender->setItemText(i, qtr(formulas::kGenderEntries[i]));
    for (int i = 0; i < 3; ++i) cbRisks->setItemText(i, qtr(kStates[i]));
    btPrev->setText(qtr("&Atras"));
    btCancel->setText(qtr("Cancelar"));
    if (pages->currentWidget() == tsRisks || !newStudy) {
        btOK->setText(qtr("&Aceptar"));
    } else {
        btOK->setText(qtr("&Siguiente"));
    }
}

void TFormStudyData::setRiskFactors(const std::vector<RiskFactorData>& factors)
{
    riskFactors = factors;
    lvRisks->clear();
    for (const RiskFactorData& f : riskFactors) {
        const int state = f.state >= -1 && f.state <= 1 ? f.state : -1;
        new QTreeWidgetItem(lvRisks, {qtr(f.name.c_str()), cbRisks->itemText(state + 1), toQ(f.comment)});
    }
}

void TFormStudyData::getRiskFactors(std::vector<RiskFactorData>& out) const
{
    out = riskFactors;
}

void TFormStudyData::showDataPage()
{
    pages->setCurrentWidget(tsData);
    tsDataEnter();
}

void TFormStudyData::showRisksPage()
{
    pages->setCurrentWidget(tsRisks);
    tsRisksEnter();
}

bool TFormStudyData::risksPageActive() const
{
    return pages->currentWidget() == tsRisks;
}

QString TFormStudyData::ageText() const
{
    return edPatientAge->text();
}

int TFormStudyData::computeAge() const
{
    const QDate birth = dtBirthDate->date();
    const QDate start = startDateTime.date();
    return formulas::computeAge({birth.year(), birth.month(), birth.day()}, {start.year(), start.month(), start.day()});
}

void TFormStudyData::showEvent(QShowEvent* event)
{
    formShow();
    QDialog::showEvent(event);
}

void TFormStudyData::formShow()
{
    translate();
    if (ErgoDatabase != nullptr) {
        const std::pair<QComboBox*, const std::vector<std::string>*> lists[] = {
            {cbInstitutionName, &ErgoDatabase->plans},
            {cbDoctorName, &ErgoDatabase->doctors},
            {cbReferringDoctorName, &ErgoDatabase->refers}};
        for (const auto& [box, list] : lists) {
            const QString text = box->currentText();
            box->clear();
            for (const std::string& item : *list) box->addItem(toQ(item));
            box->setCurrentText(text);
        }
    }
    maxHeartRateBase = 220;
    if (newStudy) {
        for (QLineEdit* e : {edName, edSurname, edPatientAge, edPatientWeight, edPatientHeight, edPersonID,
                             edHospitalID, edSocialSecurity, edPhoneNumber, edAddress, edState, edCity, edIMC})
            e->clear();
        for (QComboBox* c : {cbInstitutionName, cbDoctorName, cbReferringDoctorName}) c->setCurrentText("");
        // The zone follows the selected entry, not the text: no entry may
        // stay selected from the patient shown before.
        cbGender->setCurrentIndex(-1);
        cbGender->setCurrentText("");
        genderFromRecord = false;
        for (QPlainTextEdit* m : {memoIndication, memoTreatment, memoComments}) m->clear();
        // The records start empty too: a field the dialog does not show must
        // not carry the last patient's data into the new one.
        patient = PatientData();
        startDateTime = QDateTime::currentDateTime();
        lbStudyDateTime->setText(formatShortDateTime(startDateTime));
        {
            QSignalBlocker a(DTPRecordDate), b(DTPRecordTime);
            DTPRecordDate->setDate(startDateTime.date());
            DTPRecordTime->setTime(startDateTime.time());
        }
        btPrev->setVisible(true);
        showDataPage();
        // Set by the program: the age stays empty until the operator picks
        // a birth date.
        QSignalBlocker block(dtBirthDate);
        dtBirthDate->showDate(QDate::currentDate());
    } else {
        patientFound = ErgoDatabase != nullptr && ErgoDatabase->getPatient(summary.patientId, &patient);
        if (!patientFound) {
            // No record for the study's patient: start from an empty one with
            // the study's number rather than showing (and then overwriting)
            // whichever record the lookup left behind.
            patient = PatientData();
            patient.id = summary.patientId;
        }
        edName->setText(get(patient.name));
        edSurname->setText(get(patient.surname));
        showGender(get(patient.gender));
        {
            QSignalBlocker block(edPatientAge);
            edPatientAge->setText(get(summary.patientAge));
        }
        showStoredNumber(edPatientWeight, get(summary.patientWeight));
        showStoredNumber(edPatientHeight, get(summary.patientHeight));
        edPatientWeightExit();
        edPersonID->setText(get(patient.personID));
        edHospitalID->setText(get(patient.hospitalID));
        edSocialSecurity->setText(get(patient.socialSecurity));
        edPhoneNumber->setText(get(patient.phoneNumber));
        edAddress->setText(get(patient.address));
        edState->setText(get(patient.state));
        edCity->setText(get(patient.city));
        cbInstitutionName->setCurrentText(get(summary.institutionName));
        cbDoctorName->setCurrentText(get(summary.doctorName));
        cbReferringDoctorName->setCurrentText(get(summary.referringDoctorName));
        memoTreatment->setPlainText(get(summary.treatment));
        memoIndication->setPlainText(get(summary.indication));
        memoComments->setPlainText(get(summary.comments));
        {
            // The stored age stands; the birth date is only shown.
            QSignalBlocker block(dtBirthDate);
            dtBirthDate->showStored(get(patient.birthDate));
        }
        startDateTime = parseStudyDateTime(get(summary.studyDateTime));
        if (!startDateTime.isValid()) startDateTime = QDateTime::currentDateTime();
        lbStudyDateTime->setText(formatShortDateTime(startDateTime));
        shownStart = lbStudyDateTime->text();
        {
            QSignalBlocker a(DTPRecordDate), b(DTPRecordTime);
            DTPRecordDate->setDate(startDateTime.date());
            DTPRecordTime->setTime(startDateTime.time());
        }
        if (risksPageActive()) {
            tsRisksEnter();
            lvRisks->setFocus();
        } else {
            tsDataEnter();
            edSurname->setFocus();
        }
        btPrev->setVisible(false);
    }
    edPatientAgeChange();
    if (lvRisks->topLevelItemCount() > 0) lvRisks->setCurrentItem(lvRisks->topLevelItem(0));
}

void TFormStudyData::showGender(const QString& stored)
{
    // A gender written on a desktop in another language still selects its
    // entry (the zone's base follows the entry); the box then shows the
    // entry in this language.
    const int entry = formulas::genderEntry(fromQ(stored));
    cbGender->setCurrentIndex(entry);
    if (entry < 0) cbGender->setCurrentText(stored);
    storedGender = stored;
    shownGenderIndex = cbGender->currentIndex();
    shownGenderText = cbGender->currentText();
    genderFromRecord = true;
}

bool TFormStudyData::genderKept() const
{
    return genderFromRecord && cbGender->currentIndex() == shownGenderIndex &&
           cbGender->currentText() == shownGenderText;
}

void TFormStudyData::showStoredNumber(QLineEdit* edit, const QString& stored)
{
    edit->setText(toQ(formulas::normalizeDecimalSeparator(fromQ(stored), userDecimalSeparator())));
    edit->setProperty("storedText", stored);
    edit->setProperty("shownText", edit->text());
}

QString TFormStudyData::numberToStore(const QLineEdit* edit) const
{
    // A number shown with this desktop's separator goes back as it was
    // stored unless the operator changed it.
    const QVariant shown = edit->property("shownText");
    if (!newStudy && shown.isValid() && edit->text() == shown.toString()) return edit->property("storedText").toString();
    return edit->text();
}

void TFormStudyData::dtBirthDateExit()
{
    // No age from a text that reads as no date.
    edPatientAge->setText(dtBirthDate->date().isValid() ? QString::number(computeAge()) : QString());
}

void TFormStudyData::edPatientAgeChange()
{
    // The text shown, chosen or typed, is read as a stored gender is: the
    // zone shown now is the zone stored and the one the next opening
    // computes from the stored text.
    maxHeartRateBase = formulas::maxHeartRateBase(formulas::genderEntry(fromQ(cbGender->currentText())));
    lbFCMax->setText(QString("< 100%") + qtr(" = FC máx. de %d - [edad] >").replace("%d", QString::number(maxHeartRateBase)));
    bool ok = false;
    int age = edPatientAge->text().trimmed().toInt(&ok);
    if (!ok) age = 0;
    const formulas::TTrainingZone zone = formulas::trainingZone(maxHeartRateBase, age);
    edPatientTrainingZoneMax->setText(QString::number(zone.max));
    edPatientTrainingZoneSubMax->setText(QString::number(zone.subMax));
}

void TFormStudyData::edPatientWeightExit()
{
    // The boxes hold what will be stored: the index shown is the one the
    // reports compute from it. No index from a value no person measures in
    // the box's unit.
    const std::optional<double> index =
        bodymeasures::bodyMassIndex(fromQ(edPatientWeight->text()), fromQ(edPatientHeight->text()));
    edIMC->setText(index ? formatUserFixed(*index, 2, 5) : QString());
}

void TFormStudyData::dtpRecordDateChange()
{
    lbStudyDateTime->setText(formatShortDateTime(QDateTime(DTPRecordDate->date(), DTPRecordTime->time())));
}

void TFormStudyData::sbPlanClick(int tag)
{
    if (ErgoDatabase == nullptr || !editPickList) return;
    std::vector<std::string>& list = ErgoDatabase->*kPickLists[tag].list;
    const std::optional<QString> picked = editPickList(qtr(kPickLists[tag].title), list);
    QComboBox* combos[] = {cbInstitutionName, cbDoctorName, cbReferringDoctorName};
    QPlainTextEdit* memos[] = {memoIndication, memoTreatment, memoComments};
    if (tag < 3) {
        // The list as it now stands, also when nothing was picked: opening
        // the editor read it as stored (another program may have added to
        // it) and a refused save read it again. In the box, the entry the
        // operator picked, else what it held.
        QComboBox* box = combos[tag];
        const QString text = picked ? *picked : box->currentText();
        box->clear();
        for (const std::string& item : list) box->addItem(toQ(item));
        box->setCurrentText(text);
    } else if (picked) {
        // An entry that does not fit is not added in part (the memo would
        // keep what fits of it as of a paste): it goes on a line of its own
        // after the text, or is refused whole with the field's limit.
        QPlainTextEdit* memo = memos[tag - 3];
        const QString text = memo->toPlainText();
        const QString joined = text.isEmpty() ? *picked : text + QLatin1Char('\n') + *picked;
        for (const TLimitedBox& limited : limitedBoxes) {
            if (limited.box == memo && fieldlength::characters(joined) > limited.characters) {
                messages::inform(this, tooLongText(limited));
                return;
            }
        }
        memo->appendPlainText(*picked);
    }
}

QString TFormStudyData::tooLongText(const TLimitedBox& limited)
{
    return qtr("El campo \"%1\" guarda %2 caracteres como máximo.")
        .arg(fieldName(limited.caption))
        .arg(limited.characters);
}

void TFormStudyData::speedButton3Click()
{
    if (!pickStoredStudy || ErgoDatabase == nullptr) return;
    const int id = pickStoredStudy();
    if (id <= 0) return;
    StudySummary found;
    bool haveSummary = false;
    for (bool more = ErgoDatabase->getFirstStudy(&found); more; more = ErgoDatabase->getNextStudy(&found)) {
        if (found.id == id) {
            haveSummary = true;
            break;
        }
    }
    PatientData record;
    if (!haveSummary || !ErgoDatabase->getPatient(found.patientId, &record)) return;
    edSurname->setText(get(record.surname));
    edName->setText(get(record.name));
    if (parseStoredDate(get(record.birthDate)).isValid()) dtBirthDate->showStored(get(record.birthDate));
    showGender(get(record.gender));
    edPatientWeight->setText(get(found.patientWeight));
    edPatientHeight->setText(get(found.patientHeight));
    edPatientWeightExit();
    edPersonID->setText(get(record.personID));
    edHospitalID->setText(get(record.hospitalID));
    edSocialSecurity->setText(get(record.socialSecurity));
    edPhoneNumber->setText(get(record.phoneNumber));
    edAddress->setText(get(record.address));
    edState->setText(get(record.state));
    edCity->setText(get(record.city));
}

void TFormStudyData::btOKClick()
{
    if (newStudy && pages->currentWidget() == tsData) {
        // A weight or height no person measures is said here, where it was
        // typed, not once the operator has gone on to the next page.
        if (!measuresAccepted()) return;
        showRisksPage();
        lvRisks->setFocus();
        return;
    }
    accept();
}

void TFormStudyData::btPrevClick()
{
    if (newStudy && pages->currentWidget() == tsRisks) {
        showDataPage();
        tsData->setFocus();
    }
}

void TFormStudyData::tsDataEnter()
{
    btOK->setText(newStudy ? qtr("&Siguiente") : qtr("&Aceptar"));
    btOK->setEnabled(true);
    btPrev->setEnabled(false);
}

void TFormStudyData::tsRisksEnter()
{
    btOK->setText(qtr("&Aceptar"));
    if (newStudy) btPrev->setEnabled(true);
}

void TFormStudyData::lvRisksSelectItem()
{
    QTreeWidgetItem* row = lvRisks->currentItem();
    if (row == nullptr) {
        cbRisks->hide();
        edComment->hide();
        return;
    }
    {
        QSignalBlocker block(cbRisks);
        cbRisks->setCurrentIndex(std::max(0, cbRisks->findText(row->text(1))));
    }
    edComment->setText(row->text(2));
    commentEdited = false;
    placeRiskEditors();
}

void TFormStudyData::placeRiskEditors()
{
    QTreeWidgetItem* row = lvRisks->currentItem();
    if (row == nullptr) return;
    const QRect state = lvRisks->visualItemRect(row).adjusted(0, 0, 0, 0);
    const int x1 = lvRisks->columnWidth(0);
    const int x2 = x1 + lvRisks->columnWidth(1);
    cbRisks->setGeometry(x1, state.top(), lvRisks->columnWidth(1), std::max(state.height(), cbRisks->sizeHint().height()));
    edComment->setGeometry(x2 + 2, state.top(), lvRisks->columnWidth(2) - 4, state.height());
    cbRisks->show();
    edComment->show();
}

void TFormStudyData::storeRiskEdit(bool fromComment)
{
    QTreeWidgetItem* row = lvRisks->currentItem();
    if (row == nullptr) return;
    const int index = lvRisks->indexOfTopLevelItem(row);
    if (index < 0 || index >= static_cast<int>(riskFactors.size())) return;
    if (fromComment) {
        if (!commentEdited) return;
        row->setText(2, edComment->text());
        riskFactors[index].comment = fromQ(edComment->text());
        commentEdited = false;
    } else {
        row->setText(1, cbRisks->currentText());
        riskFactors[index].state = cbRisks->currentIndex() - 1;
    }
}

bool TFormStudyData::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == edPatientWeight || watched == edPatientHeight) && event->type() == QEvent::KeyPress) {
        if (filterDecimalKeyPress(static_cast<QLineEdit*>(watched), static_cast<QKeyEvent*>(event))) return true;
    }
    if (watched == edComment || watched == cbRisks) {
        if (event->type() == QEvent::FocusIn) {
            // Enter and Esc belong to the in-place editor while it has focus.
            btOK->setDefault(false);
            btOK->setAutoDefault(false);
        } else if (event->type() == QEvent::FocusOut) {
            btOK->setDefault(true);
            storeRiskEdit(watched == edComment);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (watched == edComment && key == Qt::Key_Escape) {
                if (QTreeWidgetItem* row = lvRisks->currentItem()) edComment->setText(row->text(2));
                commentEdited = false;
            }
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                storeRiskEdit(watched == edComment);
                lvRisks->setFocus();
                return true;
            }
        } else if (watched == cbRisks && event->type() == QEvent::Hide) {
            return false;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TFormStudyData::validateData()
{
    if (edSurname->text().isEmpty() && edName->text().isEmpty()) {
        messages::inform(this, qtr("Debe ingresar los datos del paciente"));
        showDataPage();
        return false;
    }
    // A text the program put into a box (an entry of a pick list) may be
    // longer than its field: it is not cut without a word.
    for (const TLimitedBox& limited : limitedBoxes) {
        const auto* combo = qobject_cast<const QComboBox*>(limited.box);
        const auto* memo = qobject_cast<const QPlainTextEdit*>(limited.box);
        const auto* line = qobject_cast<const QLineEdit*>(limited.box);
        const QString text = combo ? combo->currentText() : memo ? memo->toPlainText() : line ? line->text() : QString();
        if (fieldlength::characters(text) <= limited.characters) continue;
        messages::inform(this, tooLongText(limited));
        showDataPage();
        limited.box->setFocus();
        return false;
    }
    if (!measuresAccepted()) return false;
    if (dtBirthDate->refusesEntry()) {
        messages::inform(this, dtBirthDate->refusalText());
        showDataPage();
        dtBirthDate->setFocus();
        return false;
    }
    if (dtBirthDate->date() >= QDate::currentDate()) {
        if (messages::ask(this, qtr("Fecha de nacimiento no acorde para los cálculos de METS, frecuencia cardíaca máxima y "
                              "submáxima. Desea continúar?")) != messages::mbYes) {
            showDataPage();
            return false;
        }
    }
    if (!parseShortDateTime(lbStudyDateTime->text()).isValid()) {
        messages::inform(this, qtr("La fecha/hora de inicio de la grabación no es válida.\nDebe ingresar una fecha/hora en "
                             "formato << ") +
                         shortDateFormat() + " " + shortTimeFormat() + " >>");
        return false;
    }
    for (QLineEdit* zone : {edPatientTrainingZoneMax, edPatientTrainingZoneSubMax}) {
        bool ok = false;
        const int value = zone->text().trimmed().toInt(&ok);
        if (!ok || value < 1) {
            messages::inform(this, qtr("Debe ingresar un valor válido para la zona de entrenamiento"));
            return false;
        }
    }
    return true;
}

bool TFormStudyData::measuresAccepted()
{
    return measureAccepted(edPatientWeight, bodymeasures::plausibleWeightKg,
                           [](const QString& typed) {
                               return qtr("El peso se ingresa en kilogramos: %1 kg no es un peso posible.").arg(typed);
                           }) &&
           measureAccepted(edPatientHeight, bodymeasures::plausibleHeightM, [](const QString& typed) {
               return qtr("La altura se ingresa en metros (por ejemplo %1): %2 m no es una altura posible.")
                   .arg(formatUserFixed(1.68, 2, 4), typed);
           });
}

bool TFormStudyData::measureAccepted(QLineEdit* box, bool (*plausible)(double),
                                     const std::function<QString(const QString&)>& refusal)
{
    // A value kept from the folder as it was shown is not the operator's to
    // answer for; only what was typed here is checked. An empty box or a 0
    // says the measure was not taken.
    const QVariant shown = box->property("shownText");
    if (shown.isValid() && box->text() == shown.toString()) return true;
    if (box->text().trimmed().isEmpty()) return true;
    // A text that is no number ("inf", "nan", "1e999", pasted past the key
    // filter) is no measure either: the box's words refuse it.
    const std::optional<double> value = bodymeasures::storedNumber(fromQ(box->text()));
    if (value && (*value == 0.0 || plausible(*value))) return true;
    messages::inform(this, refusal(box->text().trimmed()));
    showDataPage();
    box->setFocus();
    box->selectAll();
    return false;
}

void TFormStudyData::copyIntoRecords()
{
    put(summary.patientAge, edPatientAge->text());
    put(summary.patientWeight, numberToStore(edPatientWeight));
    put(summary.patientHeight, numberToStore(edPatientHeight));
    put(summary.patientTrainingZoneMax, edPatientTrainingZoneMax->text());
    put(summary.patientTrainingZoneSubMax, edPatientTrainingZoneSubMax->text());
    put(summary.institutionName, cbInstitutionName->currentText());
    put(summary.doctorName, cbDoctorName->currentText());
    put(summary.referringDoctorName, cbReferringDoctorName->currentText());
    put(summary.treatment, memoTreatment->toPlainText());
    put(summary.indication, memoIndication->toPlainText());
    put(summary.comments, memoComments->toPlainText());
    put(patient.name, edName->text());
    put(patient.surname, edSurname->text());
    put(patient.personID, edPersonID->text());
    // A gender read from a record goes back as it was written, in whichever
    // language, unless the operator chose or typed another one (a record
    // being edited holds it already).
    if (!genderKept()) {
        put(patient.gender, cbGender->currentText());
    } else if (newStudy) {
        put(patient.gender, storedGender);
    }
    put(patient.hospitalID, edHospitalID->text());
    put(patient.socialSecurity, edSocialSecurity->text());
    put(patient.phoneNumber, edPhoneNumber->text());
    put(patient.address, edAddress->text());
    put(patient.state, edState->text());
    put(patient.city, edCity->text());
    put(patient.birthDate, dtBirthDate->textToStore());
    // The start shown to the minute keeps its stored seconds unless the
    // operator changed it.
    if (newStudy || lbStudyDateTime->text() != shownStart)
        put(summary.studyDateTime, formatStudyDateTime(parseShortDateTime(lbStudyDateTime->text())));
}

void TFormStudyData::accept()
{
    if (!validateData()) return;
    copyIntoRecords();
    if (storeAccepted && !storeAccepted()) return;
    QDialog::accept();
}

#include "app/TStudyRoads.h"

#include "app/TFormPatientData.h"
#include "app/TFormPatientList.h"
#include "app/TFormProtocolEdit.h"
#include "app/TFormSession.h"
#include "app/TFormStudyData.h"
#include "app/TFrameRampConfig.h"
#include "app/TFormAuxConfig.h"
#include "app/TFormOpenStudy.h"
#include "app/TMainForm.h"
#include "app/UnwrittenParts.h"
#include "engine/TErgoManager.h"
#include "engine/TErgoProtocol.h"
#include "engine/TSimRealTimeSourceDouble.h"
#include "engine/TUSBSource.h"
#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/base/FixedText.h"
#include "platform/base/NumberText.h"
#include "platform/controller/TErgoController.h"
#include "platform/qt/DiskFullText.h"
#include "platform/qt/QtDates.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "review/TFormStudy.h"
#include "signal/TBeatAverager.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TXmlFileErgoEventList.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QListWidget>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <strings.h>

namespace {

// The summary's study fields and the study's demographics keys, in the
// order the study data road copies them.
struct TStudyKey {
    const char* key;
    void (*store)(StudySummary&, const std::string&);
    std::string (*read)(const StudySummary&);
};

#define STUDY_KEY(name, member)                                                         \
    TStudyKey {                                                                         \
        name, [](StudySummary& s, const std::string& t) { fixedtext::store(s.member, t); }, \
            [](const StudySummary& s) { return fixedtext::read(s.member); }              \
    }
const TStudyKey kStudyKeys[] = {
    STUDY_KEY("patient/age", patientAge),
    STUDY_KEY("patient/weight", patientWeight),
    STUDY_KEY("patient/height", patientHeight),
    STUDY_KEY("patient/trainingZoneMax", patientTrainingZoneMax),
    STUDY_KEY("patient/trainingZoneSubMax", patientTrainingZoneSubMax),
    STUDY_KEY("institutionName", institutionName),
    STUDY_KEY("doctorName", doctorName),
    STUDY_KEY("referringDoctorName", referringDoctorName),
    STUDY_KEY("treatment", treatment),
    STUDY_KEY("indication", indication),
    STUDY_KEY("comments", comments),
};
#undef STUDY_KEY

struct TPatientKey {
    const char* key;
    std::string (*read)(const PatientData&);
};
#define PATIENT_KEY(name, member) \
    TPatientKey { name, [](const PatientData& p) { return fixedtext::read(p.member); } }
const TPatientKey kPatientKeys[] = {
    PATIENT_KEY("patient/name", name),
    PATIENT_KEY("patient/surname", surname),
    PATIENT_KEY("patient/gender", gender),
    PATIENT_KEY("patient/birthDate", birthDate),
    PATIENT_KEY("patient/personID", personID),
    PATIENT_KEY("patient/hospitalID", hospitalID),
    PATIENT_KEY("patient/socialSecurity", socialSecurity),
    PATIENT_KEY("patient/address", address),
    PATIENT_KEY("patient/city", city),
    PATIENT_KEY("patient/state", state),
    PATIENT_KEY("patient/phoneNumber", phoneNumber),
};
#undef PATIENT_KEY

const char* protocolTypeText(int type)
{
    switch (type) {
    case TErgoProtocol::TREADMILL: return "TREADMILL";
    case TErgoProtocol::ERGOMETER: return "ERGOMETER";
    case TErgoProtocol::ECG: return "ECG";
    case TErgoProtocol::GENERIC: return "GENERIC";
    default: return " ";
    }
}

class TWaitCursor {
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// The road's own message for a step that failed.
class ERoadCancelled : public std::exception {};

}  // namespace

TStudyRoads::TStudyRoads(TMainForm* mainForm) : QObject(mainForm), mainForm(mainForm)
{
    FormStudyData = new TFormStudyData(mainForm);
    FormProtocolEdit = new TFormProtocolEdit(mainForm);
    FormPatientData = new TFormPatientData(mainForm);
    FormPatientList = new TFormPatientList(FormPatientData, mainForm);
    FormProtocolEdit->rampFrame()->ageText = [this] { return FormStudyData->ageText(); };
    FormStudyData->editPickList = [this](const QString& title, std::vector<std::string>& list) -> std::optional<QString> {
        // The list as stored: another program may have written it while
        // this one's lock was away. A list that cannot be read is not
        // edited.
        if (!messages::carryOut(FormStudyData, [] { ErgoDatabase->readTablesAgain(); })) return std::nullopt;
        TFormAuxConfig editor(this->mainForm, title, &list);
        const bool picked = dialogs::run(editor) == QDialog::Accepted;
        // What the editor wrote back is saved, also when no entry was
        // picked: a list changed in memory only would be lost at the end of
        // the run. A save refused puts nothing in the box.
        if (editor.written && !messages::carryOut(FormStudyData, [] { ErgoDatabase->saveAuxTables(); }))
            return std::nullopt;
        if (!picked) return std::nullopt;
        return editor.selectedText();
    };
    if (TFormOpenStudy* open = mainForm->FormOpenStudy) {
        // While a new study is being prepared, the open dialog refuses a
        // study that is open in a window.
        open->newStudyPending = [this] { return FormStudyData->isVisible() && FormStudyData->newStudy; };
    }
    FormStudyData->pickStoredStudy = [this]() -> int {
        TFormOpenStudy* open = this->mainForm->FormOpenStudy;
        if (open == nullptr || dialogs::run(*open) != QDialog::Accepted) return 0;
        return open->selectedStudyId;
    };
    runSession = [mainForm](TSource* source, TErgoStudy* study, TErgoProtocol* protocol, TErgoController* controller,
                            const QString& caption) {
        return TFormSession::runModal(mainForm, source, study, protocol, controller, caption);
    };
    mainForm->setCommand("FileNew", [this] { newStudy(); });
    mainForm->setCommand("StudyData", [this] { studyData(false); });
    mainForm->setCommand("RiskFactor", [this] { studyData(true); });
    mainForm->setCommand("ConfigProtocols", [this] {
        FormProtocolEdit->requireValidProtocol = false;
        dialogs::run(*FormProtocolEdit);
    });
}

QString TStudyRoads::demoRecordingFile()
{
    return QCoreApplication::applicationDirPath() + QDir::separator() + "demo.ecg";
}

void TStudyRoads::newStudy()
{
    FormStudyData->newStudy = true;
    FormStudyData->setRiskFactors(ErgoDatabase->riskFactors);
    if (dialogs::run(*FormStudyData) != QDialog::Accepted) return;
    FormStudyData->getRiskFactors(ErgoDatabase->riskFactors);
    // A test runs only on a protocol it can follow.
    FormProtocolEdit->requireValidProtocol = true;
    const bool chosen = dialogs::run(*FormProtocolEdit) == QDialog::Accepted;
    FormProtocolEdit->requireValidProtocol = false;
    if (!chosen) return;

    TErgoStudy* created = nullptr;
    auto fail = [&](const QString& text) {
        // A study made by this road and a later step failing is closed, so
        // it is not left open with no window to close it; the operator is
        // told what failed.
        if (created != nullptr && mainForm->studyWindowOf(created->id) == nullptr) {
            try {
                ErgoDatabase->closeStudy(created);
            } catch (const std::exception& e) {
                messages::error(mainForm, qtr("Error al crear estudio: ") + QString::fromUtf8(e.what()));
            }
        }
        messages::error(mainForm, text);
    };
    bool wholeTest = true;
    try {
        wholeTest = runTest(created);
    } catch (const ERoadCancelled&) {
        return;
    } catch (const EChangeKept& e) {
        // The refusal in the road's words, then what the files kept of it.
        QString refusal;
        try {
            std::rethrow_exception(e.refusal());
        } catch (const EWriteError& w) {
            refusal = writeFailureText(w);
        } catch (const std::exception& other) {
            refusal = QString::fromUtf8(other.what());
        }
        fail(qtr("Error al crear estudio: ") + refusal + "\n" + QString::fromUtf8(e.kept().c_str()));
        return;
    } catch (const EWriteError& e) {
        fail(qtr("Error al crear estudio: ") + writeFailureText(e));
        return;
    } catch (const EAppError& e) {
        fail(qtr("Error al crear estudio: ") + QString::fromUtf8(e.what()));
        return;
    } catch (const std::exception& e) {
        fail(qtr("Error al crear estudio: ") + QString::fromUtf8(e.what()));
        return;
    } catch (...) {
        fail(qtr("Error no especificado al crear estudio"));
        return;
    }
    finishTest(created, wholeTest);
}

bool TStudyRoads::runTest(TErgoStudy*& created)
{
    const std::string sourceKind = ErgoDatabase->getConfig("adquisition/source");
    const std::string controllerType = ErgoDatabase->getConfig("controller/type");
    const std::string controllerPort = ErgoDatabase->getConfig("controller/port");
    const double gain = TErgoManager::effectiveEcgGain();

    std::unique_ptr<TSource> source;
    if (strcasecmp(sourceKind.c_str(), "usb") == 0) {
        if (messages::ask(mainForm, qtr("Conecte el dispositivo de adquisición al puerto USB y presione <Aceptar> cuando esté "
                              "listo."),
                          messages::mbOK | messages::mbCancel) != messages::mbOK)
            throw ERoadCancelled();
        TWaitCursor wait;
        source = std::make_unique<TUSBSource>();
    } else if (strcasecmp(sourceKind.c_str(), "demo") == 0) {
        auto demo =
            std::make_unique<TSimRealTimeSourceDouble>(fromQ(demoRecordingFile()).c_str(), 13, 250, gain, 2, 10, 0);
        if (demoPacing > 1) demo->setPacing(demoPacing);
        source = std::move(demo);
    } else {
        throw std::runtime_error(fromQ(qtr("El origen de grabación definido no es válido")));
    }

    TErgoController* controller = nullptr;
    struct TControllerRelease {
        TErgoController*& controller;
        ~TControllerRelease() { TErgoController::freeController(controller); }
    } release{controller};
    if (!controllerType.empty()) {
        if (messages::ask(mainForm, qtr("Conecte el equipo de ergometría al puerto %1 y presione <Aceptar> cuando esté listo.")
                              .arg(toQ(controllerPort)),
                          messages::mbOK | messages::mbCancel) != messages::mbOK)
            throw ERoadCancelled();
        TWaitCursor wait;
        controller = TErgoController::createController(controllerType.c_str(), controllerPort.c_str());
    }

    StudySummary& summary = FormStudyData->summary;
    fixedtext::store(summary.ECGSampleFormat, "");
    fixedtext::store(summary.ECGChannels, numtext::formatInt(source->getChannelCount()));
    fixedtext::store(summary.ECGSamplingRate, numtext::formatInt(source->getSampleRate()));
    fixedtext::store(summary.ECGResolution, numtext::formatInt(source->getBitsPerSample()));
    fixedtext::store(summary.ECGGainMin, numtext::formatFixed(-gain, 2));
    fixedtext::store(summary.ECGGainMax, numtext::formatFixed(gain, 2));
    TErgoProtocol protocol = FormProtocolEdit->protocol;
    fixedtext::store(summary.protocolType, protocolTypeText(protocol.getType()));

    ErgoDatabase->addPatient(&FormStudyData->patient);
    created = ErgoDatabase->createStudy(&summary);
    if (created == nullptr) throw std::runtime_error(fromQ(qtr("No se pudo crear el estudio")));
    summary.patientId = summary.id = created->id;
    created->patientId = created->id;

    if (controller != nullptr &&
        ((protocol.getType() == TErgoProtocol::TREADMILL && controller->type != TErgoController::TREADMILL_TYPE) ||
         (protocol.getType() == TErgoProtocol::ERGOMETER && controller->type != TErgoController::ERGOMETER_TYPE))) {
        messages::ask(mainForm, qtr("ATENCIÓN: El tipo de protocolo seleccionado no coincide\ncon el tipo de equipo de "
                          "zurizarozu conectado a la PC.\n\nEl estudio se iniciará normalmente, pero deberá "
                          "accionar\nel equipo en forma manual en caso de error."),
                      messages::mbOK);
    }

    const QDateTime start = parseStudyDateTime(toQ(fixedtext::read(created->studyDateTime)));
    const QString caption = QString("Orvanta Zurizarozu - ") + qtr("Estudio") + ": " +
                            joinedNames({toQ(created->demographics["patient/name"]),
                                         toQ(created->demographics["patient/surname"])}) +
                            " - " + formatShortDate(start.date());
    bool wholeTest = true;
    if (runSession) {
        mainForm->hide();
        struct TShowAgain {
            TMainForm* form;
            ~TShowAgain() { form->show(); }
        } showAgain{mainForm};
        wholeTest = runSession(source.get(), created, &protocol, controller, caption);
    }
    source.reset();
    TErgoController::freeController(controller);
    controller = nullptr;
    return wholeTest;
}

void TStudyRoads::finishTest(TErgoStudy* study, bool wholeTest)
{
    // The study exists and stays listed whatever fails from here on. A save
    // the disk refuses costs only what it would have written: the study is
    // still classified, closed, opened again from what is on disk and shown.
    // The box of what the kept study holds answers the operator's "No" to
    // the finishing question, and a full disk in these steps after that
    // answer is part of it; any other failure, and any failure after a test
    // that reached the disk whole, is said with its cause. A failure to
    // process or show the study is said as such, never as a failed creation.
    // The study is recorded now, and processed once its classification is
    // on disk: closing it stores it so (a study whose classes the disk
    // refused is classified when it is next opened).
    study->status = ACQUIRED_STUDY;
    QStringList causes;
    const auto refused = [&](const QString& step, const std::exception& e) {
        const auto* write = dynamic_cast<const EWriteError*>(&e);
        if (dynamic_cast<const EDiskFullError*>(&e) != nullptr && !wholeTest) return;
        causes << step + (write != nullptr ? writeFailureText(*write) : QString::fromUtf8(e.what()));
    };
    try {
        ErgoDatabase->saveStudy(study);
    } catch (const std::exception& e) {
        refused(qtr("Error al grabar el estudio en el disco: "), e);
    }
    const int id = study->id;
    // What the test itself set, which a disk without room may have kept
    // from the files: given to the study read back, which stores it.
    const std::string recordingDate = fixedtext::read(study->recordingDateTime);
    const TErgoProtocol ran = *study->protocol;
    QString failure;
    try {
        mainForm->classifyStudyBeats(study);
    } catch (const EWriteError& e) {
        // The classes the disk refused are missing from the kept study,
        // which is shown all the same.
        refused(qtr("Error al procesar estudio: "), e);
    } catch (const std::exception& e) {
        failure = qtr("Error al procesar estudio: ") + QString::fromUtf8(e.what());
    } catch (...) {
        failure = qtr("Error no especificado al procesar estudio");
    }
    try {
        ErgoDatabase->closeStudy(study);
    } catch (const std::exception& e) {
        // Closed all the same: what it could not write is missing from the
        // kept study.
        refused(qtr("Error al grabar el estudio en el disco: "), e);
    }
    study = nullptr;
    // A test that recorded on after this program lost the folder's lock
    // kept its study in its own files only (see saveStudy).
    const auto* folderDatabase = dynamic_cast<const TVclErgoDatabase*>(ErgoDatabase);
    const bool keptUnlisted = folderDatabase != nullptr && folderDatabase->lockLost();
    QString kept;
    if (failure.isEmpty()) {
        try {
            study = ErgoDatabase->openStudy(id);
            if (study == nullptr) throw std::runtime_error(fromQ(qtr("No se pudo abrir el estudio")));
            if (!wholeTest) kept = unwritten::keptStudyText(keptParts(study));
            keepTestIdentity(study, recordingDate, ran);
            mainForm->classifyIfNeverClassified(study);
            mainForm->analyzeStudy(study);
            mainForm->openStudyWindow(study);
        } catch (...) {
            if (study != nullptr && mainForm->studyWindowOf(id) == nullptr) {
                try {
                    ErgoDatabase->closeStudy(study);
                } catch (const std::exception&) {
                    // The opening failure below is what the operator needs to read.
                }
            }
            try {
                throw;
            } catch (const std::exception& e) {
                failure = qtr("Error al abrir estudio: ") + QString::fromUtf8(e.what());
            } catch (...) {
                failure = qtr("Error no especificado al abrir estudio");
            }
        }
    }
    // The save and the closing may meet the same full disk: said once.
    causes.removeDuplicates();
    QStringList told;
    if (!kept.isEmpty()) told << kept;
    if (keptUnlisted) {
        told << qtr("El estudio se guardó en sus propios archivos, pero la lista de estudios no se actualizó: "
                    "este programa perdió el archivo de bloqueo de la base de datos durante la prueba y otro programa "
                    "puede estar modificándola. El próximo programa que abra la base de datos para trabajar en ella "
                    "incluirá el estudio en la lista.");
    }
    told << causes;
    if (!failure.isEmpty()) told << failure;
    if (failure.isEmpty() && causes.isEmpty()) {
        if (!told.isEmpty()) messages::warn(mainForm, told.join("\n\n"), qtr("Atención"));
    } else {
        messages::error(mainForm, told.join("\n\n"));
    }
}

void TStudyRoads::keepTestIdentity(TErgoStudy* study, const std::string& recordingDate, const TErgoProtocol& ran)
{
    // The recording date and the protocol the test ran (not its stages,
    // which the kept study holds as the operator was told) are what make
    // it a recorded test.
    bool given = false;
    if (fixedtext::read(study->recordingDateTime).find_first_not_of("0 ") == std::string::npos &&
        recordingDate.find_first_not_of("0 ") != std::string::npos) {
        fixedtext::store(study->recordingDateTime, recordingDate);
        given = true;
    }
    if (study->protocol->getStageCount() == 0 && *study->protocol->getName() == '\0' && *ran.getName() != '\0') {
        study->protocol->setType(ran.getType());
        study->protocol->setMode(ran.getMode());
        study->protocol->setName(ran.getName());
        given = true;
    }
    // A study still new is stored with all this when it is closed with room
    // on the disk; one stored already is stored again now.
    if (!given || study->status == NEW_STUDY) return;
    try {
        ErgoDatabase->saveStudy(study);
    } catch (const std::exception&) {
        // The operator has been told what the kept study holds.
    }
}

unwritten::TKept TStudyRoads::keptParts(TErgoStudy* study)
{
    unwritten::TKept kept;
    kept.ecgSeconds = study->signal->getDuration();
    kept.beats = study->beats->getCount();
    const int length = TBeatAverager::averagedBeatLength(study->signal->getSamplingRate());
    kept.averagedStages = length > 0 ? study->averages->getSampleCount() / length : 0;
    kept.tableStages = study->protocol != nullptr ? study->protocol->getStageCount() : 0;
    kept.events = study->events != nullptr ? study->events->count() : 0;
    return kept;
}

void TStudyRoads::studyData(bool riskFactorPage)
{
    TFormStudy* window = mainForm->activeStudyWindow();
    if (window == nullptr || window->study == nullptr) return;
    TErgoStudy* study = window->study;
    // A study that may not be changed (only looked at, or its folder's lock
    // lost) says so before the operator types.
    if (!messages::carryOut(mainForm, [study] { study->refuseChange(); })) return;
    if (riskFactorPage) {
        FormStudyData->showRisksPage();
    } else {
        FormStudyData->showDataPage();
    }
    FormStudyData->newStudy = false;
    StudySummary& s = FormStudyData->summary;
    s = StudySummary();
    s.id = study->id;
    s.patientId = study->patientId;
    for (const TStudyKey& k : kStudyKeys) k.store(s, study->demographics[k.key]);
    std::memcpy(s.recordingDateTime, study->recordingDateTime, sizeof s.recordingDateTime);
    std::memcpy(s.studyDateTime, study->studyDateTime, sizeof s.studyDateTime);
    s.recordingDateTime[sizeof s.recordingDateTime - 1] = s.studyDateTime[sizeof s.studyDateTime - 1] = '\0';
    FormStudyData->setRiskFactors(study->riskFactors);
    FormStudyData->storeAccepted = [this, window, study] { return storeStudyData(window, study); };
    struct TStoreOff {
        TFormStudyData* form;
        ~TStoreOff() { form->storeAccepted = nullptr; }
    } storeOff{FormStudyData};
    dialogs::run(*FormStudyData);
}

bool TStudyRoads::storeStudyData(TFormStudy* window, TErgoStudy* study)
{
    // The study changes only with its files: a save refused puts back what
    // it held, so the window, the report and the dialog opened again show
    // what is stored, and the dialog keeps what was typed.
    const std::vector<RiskFactorData> risks = study->riskFactors;
    const int32_t patientId = study->patientId;
    const auto demographics = study->demographics;
    char recording[sizeof study->recordingDateTime];
    char started[sizeof study->studyDateTime];
    std::memcpy(recording, study->recordingDateTime, sizeof recording);
    std::memcpy(started, study->studyDateTime, sizeof started);

    const StudySummary& s = FormStudyData->summary;
    FormStudyData->getRiskFactors(study->riskFactors);
    study->patientId = s.patientId;
    for (const TStudyKey& k : kStudyKeys) study->demographics[k.key] = k.read(s);
    std::memcpy(study->recordingDateTime, s.recordingDateTime, sizeof study->recordingDateTime);
    std::memcpy(study->studyDateTime, s.studyDateTime, sizeof study->studyDateTime);
    for (const TPatientKey& k : kPatientKeys) study->demographics[k.key] = k.read(FormStudyData->patient);
    bool stored = false;
    std::optional<bool> studyFileKept;
    {
        TWaitCursor wait;
        stored = messages::carryOut(FormStudyData, [study, &studyFileKept] {
            try {
                ErgoDatabase->saveStudy(study);
            } catch (const EChangeKept& e) {
                studyFileKept = e.studyFileKept();
                throw;
            }
        });
    }
    if (stored) {
        window->studyDataChanged();
        return true;
    }
    if (!studyFileKept) {
        study->riskFactors = risks;
        study->patientId = patientId;
        study->demographics = demographics;
        std::memcpy(study->recordingDateTime, recording, sizeof recording);
        std::memcpy(study->studyDateTime, started, sizeof started);
        return false;
    }
    // Putting back refused too: the save left the study's patient as the
    // patient list holds it, and its own data as its file holds them, which
    // the window shows. The dialog stays with what was typed while any of
    // it is not what the files hold.
    if (!*studyFileKept) {
        const auto shown = study->demographics;
        study->riskFactors = risks;
        study->demographics = demographics;
        for (const TPatientKey& k : kPatientKeys) study->demographics[k.key] = shown.at(k.key);
        std::memcpy(study->recordingDateTime, recording, sizeof recording);
        std::memcpy(study->studyDateTime, started, sizeof started);
    }
    window->studyDataChanged();
    return *studyFileKept && study->patientId == s.patientId &&
           std::all_of(std::begin(kPatientKeys), std::end(kPatientKeys), [&](const TPatientKey& k) {
               return study->demographics[k.key] == k.read(FormStudyData->patient);
           });
}

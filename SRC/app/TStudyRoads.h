#pragma once
// The roads of the main window that create or edit a study's data: File >
// New (patient and study data, protocol, source and controller, the live
// session, then the study processed, classified, reopened, analysed and
// shown), "Datos del estudio" / "Factores de Riesgo..." on the active study,
// and the protocol table. It owns the dialogs these roads show.
#include "app/UnwrittenParts.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class EDiskFullError;
class TErgoController;
class TErgoProtocol;
class TErgoStudy;
class TFormPatientData;
class TFormPatientList;
class TFormProtocolEdit;
class TFormStudy;
class TFormStudyData;
class TMainForm;
class TSource;

class TStudyRoads : public QObject {
    Q_OBJECT
public:
    // Creates the dialogs (owned by the main window) and gives the main
    // window its "FileNew", "StudyData", "RiskFactor" and "ConfigProtocols"
    // commands.
    explicit TStudyRoads(TMainForm* mainForm);

    TFormStudyData* FormStudyData;
    TFormProtocolEdit* FormProtocolEdit;
    TFormPatientData* FormPatientData;
    // Shown by nothing yet: kept for the caller that will pick a patient.
    TFormPatientList* FormPatientList;

    // Runs the live test on the session screen and returns when it closed,
    // answering whether everything the test acquired reached the study's
    // files. The program sets the session screen; tests may replace it.
    using TSessionRunner = std::function<bool(TSource* source, TErgoStudy* study, TErgoProtocol* protocol,
                                              TErgoController* controller, const QString& caption)>;
    TSessionRunner runSession;
    // How many times real time the demo recording replays: 1 for a test
    // with a patient; the automatic tests run the whole road faster.
    int demoPacing = 1;

    // The road after the source check of the main window.
    void newStudy();
    void studyData(bool riskFactorPage);
    void configProtocols();

    // The demo recording beside the program.
    static QString demoRecordingFile();

private:
    // The part of the road that creates things and runs the test; throws on
    // failure. Answers the session runner's answer.
    bool runTest(TErgoStudy*& created);
    // After the test: the study processed, saved, reopened and shown.
    void finishTest(TErgoStudy* study, bool wholeTest);
    // Gives the study read back after a test the recording date and the
    // protocol the test ran, when the disk kept them from its files.
    static void keepTestIdentity(TErgoStudy* study, const std::string& recordingDate, const TErgoProtocol& ran);
    // The study data dialog's entries into the study and its files, or,
    // when the save is refused (and said), into neither: false.
    bool storeStudyData(TFormStudy* window, TErgoStudy* study);
    // What the study holds on disk, as the operator is told it.
    static unwritten::TKept keptParts(TErgoStudy* study);

    TMainForm* mainForm;
};

#pragma once
// A real study to show: the demo recording run through the whole live road
// (test manager, simulated treadmill, a short treadmill protocol, blood
// pressures) into a folder database, then processed, saved, classified and
// closed, as the new-study road leaves a study. The screens tool, the
// interface tests and the benchmarks all look at this one study.
#include <string>

class TErgoStudy;

struct TDemoStudy {
    std::string folder;          // what was asked for
    std::string databaseFolder;  // folder/database
    std::string configFolder;    // folder/config (DB.ini)
    std::string recordingPath;   // the demo recording that was replayed
    std::string recordedFolder;  // folder/recorded: the study's files as the test left them, unclassified
    int studyId = 0;
};

// Records the study into folder once; a marker file makes later calls
// instant. Needs the demo recording beside the programs (ORVANTA_BIN_DIR or
// the executable's folder). Throws std::runtime_error when it cannot be made.
TDemoStudy prepareDemoStudy(const std::string& folder);
// The same test kept in its recovery stage until the recording is that many
// seconds long (at least 700): a long study for the benchmarks.
TDemoStudy prepareDemoStudy(const std::string& folder, double testSeconds);
// A resting ECG (protocol of type ECG) of the same patient: the first 30 s
// of the demo recording, as the session records one.
TDemoStudy prepareRestingEcgStudy(const std::string& folder);

// The demo study recorded once per program, in the working folder; each
// program has its own, so programs run side by side never record into the
// same folder.
const TDemoStudy& programDemoStudy();

// Puts the study's files back as the test left them, before its beats were
// classified, into databaseFolder (the demo's own or a copy of it, where the
// study must not be open): the study as the new-study road hands it to the
// classification. A study is classified once; a run that classifies again
// starts from here.
void restoreRecordedStudy(const TDemoStudy& demo, const std::string& databaseFolder);
// Classifies the beats of an open, unclassified study as the new-study road
// does, without its progress panel.
void classifyStudy(TErgoStudy* study);

// The demo recording built with the programs: <bin>/demo.ecg.
std::string demoRecordingPath();

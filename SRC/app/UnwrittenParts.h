#pragma once
// What the operator is told of a test that a full disk (or another cause of
// a refused write) kept in part off its study: the parts still waiting when
// the test is finished, and what a study kept without them holds. Each text names only the parts there are, in a
// list composed of translated pieces, so that every language reads whole.
#include <QString>
#include <QStringList>

#include <string>

namespace unwritten {

// What waits to be written when the test is finished.
struct TWaiting {
    double ecgSeconds = 0.0;
    int beats = 0;
    // Closed stages whose averaged beats wait.
    int averagedStages = 0;
    // The study file, which holds the stage table and the trends.
    bool studyFile = false;
    bool eventList = false;
    // Why and where the last write was refused: the system's cause (an
    // errno value, 0 when none was given) and the folder.
    int error = 0;
    std::string folder;
};

// The finishing question: the waiting parts (seconds rounded up, so a part
// of a second still counts), what the operator can do about the cause (a
// full disk: free space; any other cause is said, with the folder, and the
// advice fits it), then Yes to try again or No to close the test without
// them.
QString finishingQuestion(const TWaiting& waiting);

// What a study kept on disk holds.
struct TKept {
    double ecgSeconds = 0.0;
    int beats = 0;
    int averagedStages = 0;
    // Stages in the stage table (their trends are kept with them).
    int tableStages = 0;
    int events = 0;
};

// Said once after a test was closed without everything on disk: what the
// kept study holds (whole seconds of ECG; the other parts when there are
// any).
QString keptStudyText(const TKept& kept);

// "a", "a y b", "a, b y c" in the current language.
QString listText(const QStringList& parts);

}  // namespace unwritten

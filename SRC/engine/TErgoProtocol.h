#pragma once
// An exercise protocol: its header and its stages in order of execution.
// A value class: the library, the editor, the test manager and the study
// each hold their own copy.
#include "engine/TErgoProtocolStage.h"

#include <string>
#include <vector>

class TErgoProtocol {
public:
    enum TType { TREADMILL = 0, ERGOMETER = 1, ECG = 2, GENERIC = 3 };
    enum TMode { STAGE = 0, RAMP = 1 };

    TErgoProtocol() = default;

    int getType() const { return type; }
    void setType(int value) { type = value; }
    int getMode() const { return mode; }
    void setMode(int value) { mode = value; }
    bool getAutoPrint() const { return autoPrint; }
    void setAutoPrint(bool value) { autoPrint = value; }
    const char* getName() const { return name.c_str(); }
    void setName(const char* text) { name = text ? text : ""; }

    int getStageCount() const { return static_cast<int>(stages.size()); }
    // Any index of 0 or less gives the first stage. An index past the last
    // stage, or any index on a protocol without stages, gives null rather
    // than a pointer into nothing. Valid until the next insert or remove.
    TErgoProtocolStage* getStage(int index);
    const TErgoProtocolStage* getStage(int index) const;
    // The returned slot still holds the stage that was at index (now also at
    // index + 1) unless the stage was appended; the caller fills it.
    TErgoProtocolStage* insertStage(int index);
    void removeStage(int index);
    void clearStages() { stages.clear(); }

    int countStagesOfPhase(int phase) const;
    // Sum of the durations before index; 0.0 outside the stages.
    double getStageStartTime(int index) const;
    // The stage running `seconds` after the protocol start, -1 before the
    // start (or for NaN) and from the end of the last stage on.
    int getStageIndexAt(double seconds) const;

private:
    int type = TREADMILL;
    int mode = STAGE;
    bool autoPrint = false;
    std::string name;
    std::vector<TErgoProtocolStage> stages;
};

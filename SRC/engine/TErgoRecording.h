#pragma once
// What the test manager records into: the parts of a study that a running
// test fills (recording, beats, averaged beats, results, the protocol as
// run, the patient's numbers), and the two things it asks of the study's
// storage. The study document derives from it, so the engine never depends
// on the study folder and the study folder builds on the engine.
#include <map>
#include <string>

template <typename T>
class TRawFileSignal;
class TRawFileBeatList;
class TErgoResultSet;
class TErgoProtocol;

class TErgoRecording {
public:
    virtual ~TErgoRecording() = default;

    // The 24 text fields of the study and its patient ("doctorName",
    // "patient/weight", ...).
    std::map<std::string, std::string> demographics;
    TRawFileSignal<short>* signal = nullptr;
    TRawFileBeatList* beats = nullptr;
    TRawFileSignal<short>* averages = nullptr;
    TErgoResultSet* results = nullptr;
    char recordingDateTime[16] = {};  // "yyyymmddhhnnss"
    TErgoProtocol* protocol = nullptr;  // the protocol as run

    // Appends an event of the test (an end of stage) and saves the event
    // list. Write failures throw the file classes' errors.
    virtual void addTestEvent(double position, double duration, const std::string& description,
                              bool showReport) = 0;
    // Writes the event list again, after a save of it was refused.
    virtual void saveTestEvents() = 0;
    // Saves the whole study where it is kept, as at every stage change.
    virtual void saveDuringTest() = 0;
};

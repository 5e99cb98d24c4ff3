#pragma once
// One marked stretch of a study's recording: a stage end, or something the
// operator marked during or after the test.
#include <cstdint>
#include <string>

template <typename T>
class TRawFileSignal;

class TErgoEvent {
public:
    TErgoEvent(int32_t index, TRawFileSignal<short>* signal) : index(index), signal(signal) {}

    // The list position the event was created at; kept when earlier events
    // are removed, so never used to address events.
    int32_t index;
    TRawFileSignal<short>* signal;  // not owned
    double position = 0.0;          // seconds from the start of the recording
    double duration = 0.0;          // seconds
    bool showReport = true;

    const char* getDescription() const { return description.c_str(); }
    void setDescription(const char* text) { description = text ? text : ""; }

private:
    std::string description;
};

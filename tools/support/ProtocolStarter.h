#pragma once
// The session screen's part in a test run without a window: the first
// accepted beat with a rate starts the protocol, as the operator's
// "Iniciar" arranges, and what the manager tells is counted.
#include "engine/IErgoManagerObserver.h"
#include "engine/TErgoManager.h"
#include "signal/TBeat.h"

#include <string>
#include <vector>

class TProtocolStarter : public IErgoManagerObserver {
public:
    // The protocol's start as the study records it, "yyyymmddhhnnss".
    explicit TProtocolStarter(const char* startDateTime) : startDateTime(startDateTime) {}

    void onData() override { ++blocks; }
    void onBeat(TBeat* beat) override
    {
        ++beats;
        if (startsOnBeat && !manager->isProtocolRunning() && !finished && beat->getValue(TBeat::bvHeartRate) >= 1.0) {
            manager->startProtocol(startDateTime);
        }
    }
    void onProtocolStarted() override { ++started; }
    void onStageChanged() override { ++stageChanges; }
    void onProtocolFinished() override { finished = true; }
    void onMessage(const char* text) override { messages.push_back(text); }

    TErgoManager* manager = nullptr;
    // False: whoever drives the run starts the protocol at a moment of its own.
    bool startsOnBeat = true;
    long blocks = 0;
    long beats = 0;
    int started = 0;
    int stageChanges = 0;
    bool finished = false;
    std::vector<std::string> messages;

private:
    const char* startDateTime;
};

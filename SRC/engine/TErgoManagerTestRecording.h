#pragma once
// The test manager's own read-only view of the test: the study's recording
// and beats as far as they reach, then what a full disk held back. Only the
// manager makes them; others see a TSignal and a TBeatList.
#include "engine/TErgoManager.h"
#include "signal/TBeatList.h"
#include "signal/TSignal.h"

class TErgoManager::TTestSignal : public TSignal {
public:
    // Takes the study signal's channels, rate and scale; 0 samples long.
    explicit TTestSignal(const TErgoManager& manager);
    ~TTestSignal() override;

    int getSample(int channel, int index) override;
    void getSamples(int channel, int first, int count, double* out) override;

    // As long as the test: the samples recorded or held back so far.
    void follow();

protected:
    // Every sample is read from the recording or the manager's memory; no
    // block of its own is ever made.
    void* loadBlock(int, int) override { return nullptr; }
    void freeBlock(void*) override {}

private:
    // A sample the study's recording does not hold yet, by live index.
    int unwrittenSample(int channel, int liveIndex) const;

    const TErgoManager& manager;
};

class TErgoManager::TTestBeatList : public TBeatList {
public:
    explicit TTestBeatList(const TErgoManager& manager) : manager(manager) {}

    int getCount() override;
    bool getBeat(int id, TBeat& out) override;
    // The test's beats are the manager's to write: these throw.
    int addBeat(const TBeat& beat) override;
    void updateBeat(const TBeat& beat) override;
    void markDeleted(int id) override;
    void markRestored(int id) override;

private:
    const TErgoManager& manager;
};

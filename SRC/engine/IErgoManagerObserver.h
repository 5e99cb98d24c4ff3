#pragma once
// What the test manager tells its owner (the session screen), always on the
// user-interface thread. Observers are not owned and not deleted through
// this interface.

class TBeat;

class IErgoManagerObserver {
public:
    // A block of live samples has been processed.
    virtual void onData() = 0;
    // An accepted beat: the study's copy while the protocol runs (study id,
    // study time), otherwise the live beat. Valid only during the call.
    virtual void onBeat(TBeat* beat) = 0;
    virtual void onProtocolStarted() = 0;
    virtual void onStageChanged() = 0;
    virtual void onProtocolFinished() = 0;
    // A message for the operator, in untranslated Spanish.
    virtual void onMessage(const char* text) = 0;

protected:
    ~IErgoManagerObserver() = default;
};

#pragma once
// What an acquisition driver tells its owner, always on the user-interface
// thread. Observers are not owned and not deleted through this interface.

class TErgoDriver;

class IErgoDriverObserver {
public:
    // A block has just been appended to the live signal.
    virtual void onData(TErgoDriver* driver) = 0;
    // Acquisition ended: the source reported not ok or a read came up short.
    virtual void onStopped(TErgoDriver* driver) = 0;
    // Acquisition ended by an exception; message is the text to show.
    virtual void onError(TErgoDriver* driver, const char* message) = 0;

protected:
    ~IErgoDriverObserver() = default;
};

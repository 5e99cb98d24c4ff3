#pragma once

// Told after samples were appended to a signal it registered with.
class TSignalObserver {
public:
    virtual ~TSignalObserver() = default;
    virtual void onAppend() = 0;
};

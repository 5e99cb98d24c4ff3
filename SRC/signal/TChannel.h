#pragma once
#include <string>

class TSignal;

// One lead of a signal. Display controls draw from its min/max envelope, so
// the envelope lives here rather than in every display.
class TChannel {
public:
    TChannel(TSignal* signal, int index);
    virtual ~TChannel() = default;
    TChannel(const TChannel&) = delete;
    TChannel& operator=(const TChannel&) = delete;

    const char* getName() const { return name.c_str(); }
    void setName(const char* text) { name = text ? text : ""; }
    int getIndex() const { return index; }
    TSignal* getSignal() const { return signal; }

    // Minimum and maximum of `length` samples from `first`, split into
    // `columns` pixel columns written at mins/maxs[offset + c]. The caller
    // supplies offset + columns ints in each array.
    virtual void getEnvelope(int first, int length, int* mins, int* maxs, int offset, int columns,
                             bool wrap);

protected:
    int index;
    TSignal* signal;
    std::string name;
};

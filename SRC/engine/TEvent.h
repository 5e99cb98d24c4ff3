#pragma once
#include "engine/TResult.h"

// One episode. What `value` means belongs to the analysis that found it
// (a beat count, a pause length...).
class TEvent : public TResult {
public:
    explicit TEvent(const char* caption = "") : TResult(rtEvent, caption) {}
    TEvent(const char* caption, double start, double length, double episodeValue)
        : TResult(rtEvent, caption), timestamp(start), duration(length), value(episodeValue)
    {
    }
    TEvent(const TEvent&) = default;
    TEvent& operator=(const TEvent&) = default;

    double timestamp = 0.0;  // s from the start of the recording
    double duration = 0.0;   // s
    double value = 0.0;
};

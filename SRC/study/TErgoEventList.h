#pragma once
// A study's events in list order; positions are always 0 .. count - 1.
#include "study/TErgoEvent.h"

class TErgoEventList {
public:
    virtual ~TErgoEventList() = default;

    virtual int count() const = 0;
    // Null for a position outside the list.
    virtual TErgoEvent* getEvent(int index) = 0;
    // Appended at the end for the caller to fill in and save.
    virtual TErgoEvent* addEvent() = 0;
    // A position outside the list does nothing.
    virtual void removeEvent(int index) = 0;
    virtual void save() = 0;
};

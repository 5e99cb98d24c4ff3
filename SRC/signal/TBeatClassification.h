#pragma once
// The morphology classes of one recording's beats, with the label list a
// class may bear.
//
// Besides the ordinary classes every classification has class 0 (beats not
// classified yet) and class -1 (false beats). The five basic labels and the
// four RR subtype labels are static: registered once at start-up in the
// start-up language (see BeatTypeLabels.h), then read by every
// classification of the run.
#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "signal/TBeatClass.h"

class TBeatList;
class TSignal;

// Basic type of a class; -1 while it is not labelled.
enum TBasicBeatType : int32_t { btN = 0, btV = 1, btF = 2, btS = 3, btU = 4 };

class TBeatClassification {
public:
    static constexpr int basicTypeCount = 5;

    // Reads the five basic labels: throws when one was never registered.
    TBeatClassification(TSignal* signal, TBeatList* beats);
    virtual ~TBeatClassification();
    TBeatClassification(const TBeatClassification&) = delete;
    TBeatClassification& operator=(const TBeatClassification&) = delete;

    virtual int32_t getClassCount() = 0;
    virtual TBeatClass* getClass(int32_t id) = 0;
    virtual TBeatClass* newClass(int32_t id) = 0;
    virtual TBeatClass* newClass() = 0;
    virtual void mergeClasses(int32_t targetId, int32_t sourceId) = 0;
    virtual void deleteClass(int32_t id) = 0;
    virtual TBeatClass* firstClass() = 0;
    virtual TBeatClass* nextClass() = 0;
    virtual TBeatClass* unclassifiedClass() = 0;
    virtual TBeatClass* falseBeatClass() = 0;
    virtual void save() = 0;

    // Ordinary classes whose full label equals label ("" counts them all).
    int32_t countClasses(const char* label);
    int32_t countBeats(const char* label);
    void labelClass(int32_t id, const char* label);
    void addSubtypeLabel(int32_t type, const char* subtype);
    // Entry i of the label list (0 to 4 are the basic labels), null past it.
    const char* getSubtypeLabel(int32_t i) const;
    int32_t getLabelCount() const { return static_cast<int32_t>(labels.size()); }
    int32_t findBasicType(const char* label) const;

    TSignal* getSignal() const { return signal; }
    TBeatList* getBeats() const { return beats; }

    static void setBasicTypeLabel(int32_t type, const char* label);
    // Null for a type outside 0 to 4; throws while the type's label is unset.
    static const char* getBasicTypeLabel(int32_t type);

    // Undetermined, premature, compensatory and normal RR, in that order.
    static std::array<std::string, 4> rrSubtypeLabels;

protected:
    TSignal* signal;
    TBeatList* beats;
    // A deque, so that the texts handed out by getSubtypeLabel stay valid
    // while later subtypes are registered.
    std::deque<std::string> labels;
};

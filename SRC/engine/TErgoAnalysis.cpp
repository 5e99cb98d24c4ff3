/*
 * begin() stores the classification and then calls the concrete reset(). Results are looked up by
 * exact name. basicTypeOf() gives the type of a beat's class, or -1.
 */
#include "engine/TErgoAnalysis.h"

#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TBeatClassification.h"

TErgoAnalysis::~TErgoAnalysis() = default;

void TErgoAnalysis::begin(TBeatClassification* beatClassification)
{
    classification = beatClassification;
    reset();
}

TResult* TErgoAnalysis::getResult(const char* name) const
{
    if (!name) return nullptr;
    auto it = results.find(name);
    return it == results.end() ? nullptr : it->second.get();
}

int TErgoAnalysis::basicTypeOf(const TBeat* beat) const
{
    // A class id of zero or less, or a missing classification, gives -1 without a look-up.
    if (!classification || beat->classId <= 0) return -1;
    const TBeatClass* beatClass = classification->getClass(beat->classId);
    return beatClass ? beatClass->getType() : -1;
}

#pragma once
// An arrhythmia analysis: a small state machine that sees a study's valid
// beats one at a time, in recording order, with the beat classification,
// and keeps its findings in named results.
//
// The result objects are made once by the concrete analysis and live as
// long as it does; a run only changes their contents, so a view may keep a
// pointer to a result across runs.
#include "engine/TResult.h"

#include <map>
#include <memory>
#include <string>

class TBeat;
class TBeatClassification;

class TErgoAnalysis {
public:
    TErgoAnalysis() = default;
    TErgoAnalysis(const TErgoAnalysis&) = delete;
    TErgoAnalysis& operator=(const TErgoAnalysis&) = delete;
    virtual ~TErgoAnalysis();

    // Empties every result and the running state.
    virtual void reset() = 0;
    virtual void processBeat(const TBeat* beat) = 0;
    // After the last beat. An episode still under way is closed here as if
    // a beat that breaks it had started right where the last beat ends, so
    // a recording that stops inside a run, a bigeminy or a bradycardia still
    // reports it (under the same minimum lengths as any other episode).
    virtual void finish() = 0;

    // Keeps the classification for the class look-ups of the run, then resets.
    void begin(TBeatClassification* beatClassification);

    // Exactly that name (letter case matters), or null.
    TResult* getResult(const char* name) const;
    const std::map<std::string, std::unique_ptr<TResult>>& getResults() const { return results; }
    TBeatClassification* getClassification() const { return classification; }

protected:
    // Enters a result under its fixed name; the analysis keeps a typed
    // pointer, the map owns the object.
    template <class T>
    T* addResult(const char* name, const char* caption)
    {
        auto result = std::make_unique<T>(caption);
        T* raw = result.get();
        results[name] = std::move(result);
        return raw;
    }

    // The basic type of the beat's class: -1 for the unclassified and false
    // classes, a class id the classification does not know, an unlabelled
    // class, or a run without a classification.
    int basicTypeOf(const TBeat* beat) const;

    TBeatClassification* classification = nullptr;

private:
    std::map<std::string, std::unique_ptr<TResult>> results;
};

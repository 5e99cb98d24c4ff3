#pragma once
// Beat sequences written as short tables for the arrhythmia analyses: a
// one-lead signal, an in-memory beat list and a classification whose
// classes stand for the beat letters below.
//
//   N normal, V ventricular, S supraventricular, F fusion, U undetermined,
//   L a class never labelled, Q unclassified (class 0), X deleted (class -1).
#include "engine/IErgoAnalyzerObserver.h"
#include "engine/TErgoAnalysis.h"
#include "engine/TErgoAnalyzer.h"
#include "engine/TEvent.h"
#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TBeatClassification.h"
#include "signal/TBeatList.h"
#include "signal/TBufferedSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace analysisfixture {

// Beats kept as they were given, so times need no millisecond rounding.
class TVectorBeatList : public TBeatList {
public:
    int getCount() override { return static_cast<int>(beats.size()); }
    bool getBeat(int id, TBeat& out) override
    {
        if (id < 0 || id >= getCount()) return false;
        out = beats[static_cast<size_t>(id)];
        out.id = id;
        out.valid = out.classId >= 0;  // as the beat file reads it back
        return true;
    }
    int addBeat(const TBeat& beat) override
    {
        beats.push_back(beat);
        return getCount() - 1;
    }
    void updateBeat(const TBeat& beat) override
    {
        if (beat.id >= 0 && beat.id < getCount()) beats[static_cast<size_t>(beat.id)] = beat;
    }
    void markDeleted(int id) override { beats.at(static_cast<size_t>(id)).classId = -1; }
    void markRestored(int id) override { beats.at(static_cast<size_t>(id)).classId = 0; }

private:
    std::vector<TBeat> beats;
};

class TMemoryClassification : public TBeatClassification {
public:
    TMemoryClassification(TSignal* signal, TBeatList* beats)
        : TBeatClassification(signal, beats), unclassified(0, signal, beats), falseBeats(-1, signal, beats)
    {
    }
    int32_t getClassCount() override { return static_cast<int32_t>(classes.size()); }
    TBeatClass* getClass(int32_t id) override
    {
        auto it = classes.find(id);
        return it == classes.end() ? nullptr : it->second.get();
    }
    TBeatClass* newClass(int32_t id) override
    {
        auto& slot = classes[id];
        slot = std::make_unique<TBeatClass>(id, signal, beats);
        if (id > highest) highest = id;
        return slot.get();
    }
    TBeatClass* newClass() override { return newClass(highest + 1); }
    void mergeClasses(int32_t, int32_t) override {}
    void deleteClass(int32_t id) override { classes.erase(id); }
    TBeatClass* firstClass() override
    {
        cursor = classes.begin();
        return nextClass();
    }
    TBeatClass* nextClass() override { return cursor == classes.end() ? nullptr : (cursor++)->second.get(); }
    TBeatClass* unclassifiedClass() override { return &unclassified; }
    TBeatClass* falseBeatClass() override { return &falseBeats; }
    void save() override {}

private:
    std::map<int32_t, std::unique_ptr<TBeatClass>> classes;
    std::map<int32_t, std::unique_ptr<TBeatClass>>::iterator cursor = classes.end();
    TBeatClass unclassified;
    TBeatClass falseBeats;
    int32_t highest = 0;
};

inline void registerBasicLabels()
{
    static const bool done = [] {
        const char* labels[] = {"N", "V", "F", "S", "U"};
        for (int type = 0; type < 5; ++type) TBeatClassification::setBasicTypeLabel(type, labels[type]);
        return true;
    }();
    (void)done;
}

// One row of a beat table; negative rr / hr mean "not computed".
struct TRow {
    char type = 'N';
    double time = 0.0;
    double duration = 0.8;
    double rr = -1.0;
    double hr = -1.0;
};

// "N V V@10.5 N": letters with optional start times; a beat without a time
// starts one second after the previous one (the first at 0 s).
inline std::vector<TRow> rows(const std::string& text, double duration = 0.8)
{
    std::vector<TRow> out;
    std::istringstream in(text);
    std::string token;
    double next = 0.0;
    while (in >> token) {
        TRow row;
        row.type = token[0];
        row.time = token.size() > 2 && token[1] == '@' ? std::stod(token.substr(2)) : next;
        row.duration = duration;
        next = row.time + 1.0;
        out.push_back(row);
    }
    return out;
}

class TBeatTable {
public:
    TBeatTable() : signal(256, 4096, 1, 250), classification((registerBasicLabels(), &signal), &list)
    {
        const struct { char letter; int type; } labelled[] = {{'N', btN}, {'V', btV}, {'F', btF}, {'S', btS}, {'U', btU}};
        int id = 1;
        for (const auto& l : labelled) {
            classification.newClass(id)->setLabel(l.type, nullptr);
            classOf[l.letter] = id++;
        }
        classification.newClass(id);
        classOf['L'] = id;
        classOf['Q'] = 0;
        classOf['X'] = -1;
    }

    // The fiducial point of lead 0 is the beat's start unless given.
    void add(const TRow& row, double fiducial = NAN)
    {
        TBeat beat(0, &signal);
        beat.time = row.time;
        beat.duration = row.duration;
        if (row.rr >= 0) beat.setValue(TBeat::bvRR, row.rr);
        if (row.hr >= 0) beat.setValue(TBeat::bvHeartRate, row.hr);
        beat.setLeadValue(0, TBeat::lvFiducial, std::isnan(fiducial) ? row.time : fiducial);
        beat.classId = classOf.at(row.type);
        beat.valid = beat.classId >= 0;
        const int id = list.addBeat(beat);
        if (beat.classId > 0) idsOf[beat.classId].push_back(id);
    }
    void add(const std::vector<TRow>& table)
    {
        for (const TRow& row : table) add(row);
    }

    // A whole offline run, as the study runs it.
    void run(std::initializer_list<TErgoAnalysis*> analyses)
    {
        // The classes know their beats, so the total given to observers is right.
        for (auto& [id, ids] : idsOf) classification.getClass(id)->setBeatIds(static_cast<int32_t>(ids.size()), ids.data());
        TErgoAnalyzer analyzer;
        for (TErgoAnalysis* a : analyses) analyzer.addAnalysis(a);
        for (IErgoAnalyzerObserver* o : observers) analyzer.addObserver(o);
        analyzer.analyze(&classification);
    }

    TBufferedSignal<short> signal;
    TVectorBeatList list;
    TMemoryClassification classification;
    std::map<char, int> classOf;
    std::map<int, std::vector<int32_t>> idsOf;
    std::vector<IErgoAnalyzerObserver*> observers;
};

// An expected episode: start, duration and value.
struct TEp {
    double start;
    double duration;
    double value;
};

inline void expectEvents(const std::vector<TEvent>& actual, const std::vector<TEp>& expected, const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        // Times are sums of a few decimal seconds.
        EXPECT_NEAR(actual[i].timestamp, expected[i].start, 1e-9) << what << " #" << i;
        EXPECT_NEAR(actual[i].duration, expected[i].duration, 1e-9) << what << " #" << i;
        EXPECT_DOUBLE_EQ(actual[i].value, expected[i].value) << what << " #" << i;
    }
}

}  // namespace analysisfixture

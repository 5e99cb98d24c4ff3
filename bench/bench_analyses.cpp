// How long the six arrhythmia analyses of a study take over 10,000 beats,
// the length of a long stress test: the figure the operator waits for
// after each beat edit when the arrhythmia view updates itself. Measured
// over the study's beat file, as a study runs them, and over the live ring
// in memory, which leaves the analyses' own cost.
#include "engine/TAbnormalBeatAnalysis.h"
#include "engine/TArrhythmiaAnalysis.h"
#include "engine/TBigeminyAnalysis.h"
#include "engine/TErgoAnalyzer.h"
#include "engine/TPauseAnalysis.h"
#include "engine/TTrigeminyAnalysis.h"
#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TBeatClassification.h"
#include "signal/TBufferedBeatList.h"
#include "signal/TBufferedSignal.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileBeatClassification.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBeats = 10000;
constexpr int kLeads = 13;
constexpr int kRate = 250;

// A recording that keeps every analysis busy: normal rhythm interrupted by
// isolated ventricular beats, pairs, runs, bigeminy, trigeminy,
// supraventricular runs, pauses and stretches of brady- and tachycardia.
struct TRecording {
    TBufferedSignal<short> signal{256, 1024, kLeads, kRate};
    TBufferedBeatList ring{&signal, kBeats};
    std::filesystem::path folder;
    std::unique_ptr<TRawFileBeatList> beatFile;
    std::unique_ptr<TRawFileBeatClassification> classification;
    std::unique_ptr<TRawFileBeatClassification> ringClassification;

    TRecording()
    {
        const char* labels[] = {"N", "V", "F", "S", "U"};
        for (int type = 0; type < 5; ++type) TBeatClassification::setBasicTypeLabel(type, labels[type]);
        folder = std::filesystem::temp_directory_path() / ("bench_analyses_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        beatFile = std::make_unique<TRawFileBeatList>(&signal, (folder / "study.beats").c_str(), 1);
        classification =
            std::make_unique<TRawFileBeatClassification>(&signal, beatFile.get(), (folder / "study.class").string(), 1);
        ringClassification =
            std::make_unique<TRawFileBeatClassification>(&signal, &ring, (folder / "ring.class").string(), 1);
        // The same three classes, with the same ids, in both classifications.
        for (TRawFileBeatClassification* c : {classification.get(), ringClassification.get()}) {
            c->newClass(1)->setLabel(btN, nullptr);
            c->newClass(2)->setLabel(btV, nullptr);
            c->newClass(3)->setLabel(btS, nullptr);
        }
        const int normal = 1, ventricular = 2, supra = 3;

        // One 100-beat cycle of rhythms, repeated; 'P' is a normal beat after a pause.
        const std::string cycle = "NNNNVNNNNNVVNNNNVVVVNNNNNVNVNVNVNNNNNVNNVNNVNNVNNNNNSSSNNNNSNNNPNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN";
        double t = 0.0;
        for (int i = 0; i < kBeats; ++i) {
            const char type = cycle[static_cast<size_t>(i) % cycle.size()];
            // Slow and fast stretches of 20 s every few minutes.
            const int phase = (i / 400) % 3;
            double rr = phase == 0 ? 1.2 : phase == 1 ? 0.45 : 0.8;
            if (type == 'V' || type == 'S') rr *= 0.7;
            if (type == 'P') rr = 2.6;
            t += rr;
            TBeat beat(i, &signal);
            beat.time = t - 0.1;
            beat.duration = std::min(rr, 0.8);
            beat.setValue(TBeat::bvRR, rr);
            beat.setValue(TBeat::bvMeanRR, rr);
            beat.setValue(TBeat::bvHeartRate, 60.0 / rr);
            for (int lead = 0; lead < kLeads; ++lead) beat.setLeadValue(lead, TBeat::lvFiducial, t);
            beat.classId = type == 'V' ? ventricular : type == 'S' ? supra : normal;
            beatFile->addBeat(beat);
            ring.addBeat(beat);
        }
    }
    ~TRecording()
    {
        classification.reset();
        ringClassification.reset();
        beatFile.reset();
        std::filesystem::remove_all(folder);
    }
};

TRecording& recording()
{
    static TRecording r;
    return r;
}

struct TSixAnalyses {
    TAbnormalBeatAnalysis pvc{btV};
    TAbnormalBeatAnalysis psvc{btS};
    TBigeminyAnalysis bigeminy;
    TTrigeminyAnalysis trigeminy;
    TPauseAnalysis pause{2.0};
    TArrhythmiaAnalysis arrhythmia{60, 120};

    void run(TBeatClassification* classification)
    {
        TErgoAnalyzer analyzer;
        for (TErgoAnalysis* a : std::initializer_list<TErgoAnalysis*>{&pvc, &psvc, &bigeminy, &trigeminy, &pause, &arrhythmia}) {
            analyzer.addAnalysis(a);
        }
        analyzer.analyze(classification);
    }
};

void runSix(benchmark::State& state, TBeatClassification* classification)
{
    TSixAnalyses six;
    for (auto _ : state) {
        six.run(classification);
        benchmark::DoNotOptimize(six.pvc.getResult("TOTAL_COUNT"));
    }
    state.counters["beats"] = kBeats;
}

void BM_SixAnalyses10000BeatsFromBeatFile(benchmark::State& state)
{
    runSix(state, recording().classification.get());
}
BENCHMARK(BM_SixAnalyses10000BeatsFromBeatFile)->Unit(benchmark::kMillisecond);

void BM_SixAnalyses10000BeatsFromMemory(benchmark::State& state)
{
    runSix(state, recording().ringClassification.get());
}
BENCHMARK(BM_SixAnalyses10000BeatsFromMemory)->Unit(benchmark::kMillisecond);

double medianMs(TBeatClassification* classification)
{
    TSixAnalyses six;
    std::vector<double> ms;
    for (int i = 0; i < 21; ++i) {
        const auto start = std::chrono::steady_clock::now();
        six.run(classification);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The figures a reader needs, measured once more outside the framework.
    TRecording& r = recording();
    std::printf("all six analyses over %d beats, from the beat file: %.3f ms (median of 21 runs)\n", kBeats,
                medianMs(r.classification.get()));
    std::printf("all six analyses over %d beats, from memory: %.3f ms (median of 21 runs)\n", kBeats,
                medianMs(r.ringClassification.get()));
    return 0;
}

// How long the six arrhythmia analyses of a study take over 10,000 beats,
// the length of a long stress test: the figure the operator waits for
// after each beat edit when the arrhythmia view updates itself.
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
    TBufferedBeatList beats{&signal, kBeats};
    std::filesystem::path classFile;
    std::unique_ptr<TRawFileBeatClassification> classification;

    TRecording()
    {
        const char* labels[] = {"N", "V", "F", "S", "U"};
        for (int type = 0; type < 5; ++type) TBeatClassification::setBasicTypeLabel(type, labels[type]);
        classFile = std::filesystem::temp_directory_path() / ("bench_analyses_" + std::to_string(::getpid()) + ".class");
        classification = std::make_unique<TRawFileBeatClassification>(&signal, &beats, classFile.string(), 1);
        const int normal = classification->newClass()->getId();
        classification->getClass(normal)->setLabel(btN, nullptr);
        const int ventricular = classification->newClass()->getId();
        classification->getClass(ventricular)->setLabel(btV, nullptr);
        const int supra = classification->newClass()->getId();
        classification->getClass(supra)->setLabel(btS, nullptr);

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
            beats.addBeat(beat);
        }
    }
    ~TRecording()
    {
        classification.reset();
        std::filesystem::remove(classFile);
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

void BM_SixAnalyses10000Beats(benchmark::State& state)
{
    TRecording& r = recording();
    TSixAnalyses six;
    for (auto _ : state) {
        six.run(r.classification.get());
        benchmark::DoNotOptimize(six.pvc.getResult("TOTAL_COUNT"));
    }
    state.counters["beats"] = kBeats;
}
BENCHMARK(BM_SixAnalyses10000Beats)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The figure a reader needs, measured once more outside the framework.
    TRecording& r = recording();
    TSixAnalyses six;
    std::vector<double> ms;
    for (int i = 0; i < 21; ++i) {
        const auto start = std::chrono::steady_clock::now();
        six.run(r.classification.get());
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("all six analyses over %d beats: %.3f ms (median of %zu runs)\n", kBeats, ms[ms.size() / 2], ms.size());
    return 0;
}

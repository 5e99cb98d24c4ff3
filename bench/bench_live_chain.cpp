// The live processing chain of a running test on 13 leads: the 35 Hz
// low-pass, the QRS detector, the beat averager fed with every beat, and the
// delineation of every lead's averaged beat on every accepted beat, run over
// one minute of ECG handed over in 52 ms blocks. Prints how many times faster
// than real time the chain runs on one core, and a fingerprint of everything
// the chain produced (every beat, every averaged beat, every delineation),
// so that a faster build can be shown to give the very same results.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "signal/IOnlineQRSDetectorObserver.h"
#include "signal/TBeat.h"
#include "signal/TBeatAverager.h"
#include "signal/TBeatDelineator.h"
#include "signal/TBufferedBeatList.h"
#include "signal/TBufferedSignal.h"
#include "signal/TECGLowpassStreamFilter.h"
#include "signal/TOnlineWaveletQRSDetector.h"

namespace {

constexpr int rate = 250;
constexpr int leads = 13;
constexpr double seconds = 60.0;

// Thirteen leads of a sinus rhythm at 120 bpm with lead-specific amplitudes,
// baseline wander and a little noise, in 10-bit counts at +-2 mV.
std::vector<std::vector<short>> makeEcg() {
    const int samples = static_cast<int>(seconds * rate);
    const double gains[leads] = {1.0, 0.9, -0.4, -0.9, 0.6, 0.5, -0.7, 0.4, 0.8, 1.1, 1.0, 0.9, 1.0};
    std::vector<std::vector<short>> out(leads, std::vector<short>(samples));
    unsigned noise = 12345;
    for (int k = 0; k < samples; ++k) {
        const double t = static_cast<double>(k) / rate;
        const double phase = std::fmod(t, 0.5) - 0.25;
        const double qrs = std::exp(-0.5 * std::pow(phase / 0.011, 2)) - 0.3 * std::exp(-0.5 * std::pow((phase - 0.03) / 0.009, 2));
        const double tw = 0.3 * std::exp(-0.5 * std::pow((phase - 0.17) / 0.035, 2));
        const double pw = 0.12 * std::exp(-0.5 * std::pow((phase + 0.14) / 0.02, 2));
        for (int c = 0; c < leads; ++c) {
            noise = noise * 1103515245u + 12345u;
            const double n = ((noise >> 16) % 100) / 100.0 * 0.02 - 0.01;
            const double mv = gains[c] * (qrs + tw + pw) + 0.1 * std::sin(2 * M_PI * 0.3 * t + c) + n;
            out[c][k] = static_cast<short>(std::trunc(mv * 256.0));
        }
    }
    return out;
}

class TChain : public IOnlineQRSDetectorObserver {
public:
    TChain() : live(1024, 20480, leads, rate), beats(&live, 200), lowpass(&live),
               averager(lowpass.getOutput(), &beats, 20.0) {
        live.setResolution(10);
        live.setGain(-2.0, 2.0);
        detector.beatList = &beats;
        detector.addObserver(this);
        detector.start(&live, 0.0, 0.0);
    }
    ~TChain() override { detector.stop(); }

    void onData() {
        if (live.getDuration() >= detector.getProcessedTime() + detector.getLatency() + 0.2) detector.process();
        lowpass.process();
    }
    void onBeat(TOnlineQRSDetector*, TBeat* beat) override {
        fold(beat->time);
        fold(beat->duration);
        fold(beat->valid);
        for (int k = 0; k < TBeat::valueCount; ++k) fold(beat->values[k]);
        for (int lead = 0; lead < leads; ++lead) {
            for (int k = 0; k < TBeat::leadValueCount; ++k) {
                if (beat->leadValueFlags[lead][k]) fold(beat->leadValues[lead][k]);
            }
        }
        averager.addBeat(*beat);
        if (!beat->valid) return;
        ++accepted;
        const int rr = static_cast<int>(beat->getValue(TBeat::bvRR) * rate);
        for (int lead = 0; lead < leads; ++lead) {
            const Vector average = averager.getAverage(lead);
            for (int k = 0; k < average.size; ++k) fold(average.data[k]);
            delineator.delineate(average, rate, averager.getTriggerIndex(), rr);
            for (int v : {delineator.pOnset, delineator.pPeak, delineator.pEnd, delineator.qrsOnset, delineator.qrsPeak,
                          delineator.qPeak, delineator.rPeak, delineator.sPeak, delineator.qrsEnd, delineator.tOnset,
                          delineator.tPeak, delineator.tEnd}) {
                fold(v);
            }
        }
    }

    // FNV-1a over the bytes of every result.
    template <typename T>
    void fold(T value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char b : bytes) fingerprint = (fingerprint ^ b) * 1099511628211ull;
    }
    std::uint64_t fingerprint = 1469598103934665603ull;

    TBufferedSignal<short> live;
    TBufferedBeatList beats;
    TOnlineWaveletQRSDetector<short> detector;
    TECGLowpassStreamFilter lowpass;
    TBeatAverager averager;
    TBeatDelineator delineator;
    int accepted = 0;
};

void BM_LiveChain13Leads(benchmark::State& state) {
    const auto ecg = makeEcg();
    const int total = static_cast<int>(ecg[0].size());
    int accepted = 0;
    std::uint64_t fingerprint = 0;
    for (auto _ : state) {
        TChain chain;
        for (int at = 0; at < total; at += 13) {
            short* blocks[leads];
            for (int c = 0; c < leads; ++c) blocks[c] = const_cast<short*>(ecg[c].data()) + at;
            chain.live.appendData(blocks, std::min(13, total - at));
            chain.onData();
        }
        accepted = chain.accepted;
        fingerprint = chain.fingerprint;
    }
    state.counters["beats"] = accepted;
    std::fprintf(stderr, "results fingerprint %016llx\n", static_cast<unsigned long long>(fingerprint));
    // Seconds of ECG processed per second of time: the multiple of real time.
    state.counters["x_realtime"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LiveChain13Leads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

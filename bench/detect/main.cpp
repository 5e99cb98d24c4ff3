// detect FILE [--gain G] [--leads I,J,...] [--dump]
//
// Runs the live QRS detector over a recording in the demo format the way a
// running test does (the chain is shared with bench/classify, see
// ../shared/DetectChain.h). Writes one CSV line per emitted beat: fused
// fiducial sample, time (s), valid flag, RR (s) and heart rate (bpm).
// With --dump each line also carries every value the beat holds, exactly
// (hexadecimal floating point), so that two builds can be shown to detect
// the very same beats.
#include <cstdio>
#include <cstring>

#include "../shared/DetectChain.h"

namespace {

class TCsvWriter : public IOnlineQRSDetectorObserver {
public:
    TCsvWriter(const detectchain::TChain& chain, bool dump) : chain(chain), dump(dump) {}

    void onBeat(TOnlineQRSDetector*, TBeat* beat) override {
        const int sample = detectchain::TChain::fiducialSample(*beat);
        std::printf("%d,%.3f,%d,%.3f,%.1f", sample, static_cast<double>(sample) / detectchain::rate,
                    beat->valid ? 1 : 0, beat->getValue(TBeat::bvRR), beat->getValue(TBeat::bvHeartRate));
        if (dump) {
            std::printf(",id %d class %d time %a duration %a", beat->id, beat->classId, beat->time, beat->duration);
            for (int k = 0; k < TBeat::valueCount; ++k)
                std::printf(" %d:%a", beat->valueFlags[k] ? 1 : 0, beat->values[k]);
            for (int lead = 0; lead < chain.channelCount(); ++lead) {
                std::printf(" |");
                for (int k = 0; k < TBeat::leadValueCount; ++k)
                    if (beat->leadValueFlags[lead][k]) std::printf(" %d=%a", k, beat->leadValues[lead][k]);
            }
        }
        std::printf("\n");
    }

private:
    const detectchain::TChain& chain;
    bool dump;
};

}  // namespace

int main(int argc, char** argv) {
    detectchain::TOptions options;
    bool dump = false;
    const bool parsed = detectchain::parseArguments(argc, argv, options, [&](int& i) {
        dump = dump || std::strcmp(argv[i], "--dump") == 0;
        return std::strcmp(argv[i], "--dump") == 0;
    });
    if (!parsed) {
        std::fprintf(stderr, "usage: detect FILE [--gain G] [--leads I,J,...] [--dump]\n");
        return 2;
    }
    detectchain::TChain chain(options);
    if (!chain.open("detect")) return 1;
    TCsvWriter writer(chain, dump);
    chain.qrsDetector().addObserver(&writer);
    std::printf("sample,time,valid,rr,hr\n");
    return chain.run("detect") ? 0 : 1;
}

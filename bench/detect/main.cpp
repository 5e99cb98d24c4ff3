// detect FILE [--gain G] [--leads I,J,...]
//
// Runs the live QRS detector over a recording in the demo format the way a
// running test does (the chain is shared with bench/classify, see
// ../shared/DetectChain.h). Writes one CSV line per emitted beat: fused
// fiducial sample, time (s), valid flag, RR (s) and heart rate (bpm). Beats
// of the wrapped replay that flushes the last beats out are not written.
#include <cstdio>

#include "../shared/DetectChain.h"

namespace {

class TCsvWriter : public IOnlineQRSDetectorObserver {
public:
    explicit TCsvWriter(const detectchain::TChain& chain) : chain(chain) {}

    void onBeat(TOnlineQRSDetector*, TBeat* beat) override {
        if (!chain.inFile(*beat)) return;
        const int sample = detectchain::TChain::fiducialSample(*beat);
        std::printf("%d,%.3f,%d,%.3f,%.1f\n", sample, static_cast<double>(sample) / detectchain::rate,
                    beat->valid ? 1 : 0, beat->getValue(TBeat::bvRR), beat->getValue(TBeat::bvHeartRate));
    }

private:
    const detectchain::TChain& chain;
};

}  // namespace

int main(int argc, char** argv) {
    detectchain::TOptions options;
    if (!detectchain::parseArguments(argc, argv, options)) {
        std::fprintf(stderr, "usage: detect FILE [--gain G] [--leads I,J,...]\n");
        return 2;
    }
    detectchain::TChain chain(options);
    if (!chain.open("detect")) return 1;
    TCsvWriter writer(chain);
    chain.qrsDetector().addObserver(&writer);
    std::printf("sample,time,valid,rr,hr\n");
    return chain.run("detect") ? 0 : 1;
}

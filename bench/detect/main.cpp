// detect FILE [--gain G] [--leads I,J,...]
//
// Runs the live QRS detector over a recording in the demo format (13
// interleaved little-endian doubles in mV per frame, 250 frames/s) the way a
// running test does: every value converted to 10-bit counts exactly as the
// demo source converts it, handed over in blocks of about 50 ms, and the
// detector run whenever the test manager would run it. Writes one CSV line
// per emitted beat: fused fiducial sample, time (s), valid flag, RR (s) and
// heart rate (bpm).
//
// Like the demo source, the replay wraps around at the end of the file; it
// runs on for a few seconds so that the last beats of the recording, which
// the detector reports one beat and one second late, are emitted too. Beats
// of the wrapped part are not written.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/SampleConversion.h"
#include "signal/IOnlineQRSDetectorObserver.h"
#include "signal/TBeat.h"
#include "signal/TBufferedBeatList.h"
#include "signal/TBufferedSignal.h"
#include "signal/TOnlineWaveletQRSDetector.h"

namespace {

constexpr int fileChannels = 13;
constexpr int rate = 250;
constexpr int bitsPerSample = 10;
// The acquisition thread hands over once more than rate / 20 frames wait.
constexpr int framesPerBlock = rate / 20 + 1;

// Enough of the wrapped replay for the last beats of the file to come out.
constexpr int flushFrames = 5 * rate;

class TCsvWriter : public IOnlineQRSDetectorObserver {
public:
    long long frames = -1;  // frames in the file, once its end was reached
    void onBeat(TOnlineQRSDetector*, TBeat* beat) override {
        const double fiducial = beat->getLeadValue(0, TBeat::lvFiducial);
        const int sample = beat->signal->timeToSample(fiducial);
        if (frames >= 0 && sample >= frames) return;
        std::printf("%d,%.3f,%d,%.3f,%.1f\n", sample, static_cast<double>(sample) / rate, beat->valid ? 1 : 0,
                    beat->getValue(TBeat::bvRR), beat->getValue(TBeat::bvHeartRate));
    }
};

int usage() {
    std::fprintf(stderr, "usage: detect FILE [--gain G] [--leads I,J,...]\n");
    return 2;
}

bool parseLeads(const char* text, std::vector<int>& leads) {
    std::string s(text);
    std::size_t pos = 0;
    while (pos <= s.size()) {
        const std::size_t comma = s.find(',', pos);
        const std::string item = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        char* endp = nullptr;
        errno = 0;
        const long v = std::strtol(item.c_str(), &endp, 10);
        if (item.empty() || *endp != '\0' || errno != 0 || v < 0 || v >= fileChannels) return false;
        leads.push_back(static_cast<int>(v));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return !leads.empty() && leads.size() <= 16;
}

double readLittleEndianDouble(const unsigned char* p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    const char* fileName = nullptr;
    double gain = 2.0;
    std::vector<int> leads;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gain") == 0 && i + 1 < argc) {
            char* endp = nullptr;
            gain = std::strtod(argv[++i], &endp);
            if (*endp != '\0' || !(gain > 0.0)) return usage();
        } else if (std::strcmp(argv[i], "--leads") == 0 && i + 1 < argc) {
            if (!parseLeads(argv[++i], leads)) return usage();
        } else if (argv[i][0] == '-' || fileName != nullptr) {
            return usage();
        } else {
            fileName = argv[i];
        }
    }
    if (fileName == nullptr) return usage();
    if (leads.empty()) {
        for (int i = 0; i < fileChannels; ++i) leads.push_back(i);
    }
    FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "detect: cannot open %s\n", fileName);
        return 1;
    }

    const int channels = static_cast<int>(leads.size());
    // The live signal of a test: 1024-sample blocks, 81.92 s of ring.
    TBufferedSignal<short> signal(1024, 20480, channels, rate);
    signal.setResolution(bitsPerSample);
    signal.setGain(-gain, gain);
    TBufferedBeatList beats(&signal, 200);
    TOnlineWaveletQRSDetector<short> detector;
    TCsvWriter writer;
    detector.beatList = &beats;
    detector.addObserver(&writer);
    detector.start(&signal, 0.0, 0.0);

    std::printf("sample,time,valid,rr,hr\n");
    const std::size_t frameBytes = fileChannels * 8;
    std::vector<unsigned char> raw(frameBytes * framesPerBlock);
    std::vector<std::vector<short>> block(channels, std::vector<short>(framesPerBlock));
    std::vector<short*> perChannel(channels);
    long long delivered = 0;
    int flushed = 0;
    while (writer.frames < 0 || flushed < flushFrames) {
        std::size_t got = std::fread(raw.data(), frameBytes, framesPerBlock, file);
        if (got == 0) {
            if (std::ferror(file) || delivered == 0) break;
            if (writer.frames < 0) writer.frames = delivered;
            std::rewind(file);
            got = std::fread(raw.data(), frameBytes, framesPerBlock, file);
            if (got == 0) break;
        }
        if (writer.frames >= 0) flushed += static_cast<int>(got);
        delivered += static_cast<long long>(got);
        for (std::size_t f = 0; f < got; ++f) {
            for (int c = 0; c < channels; ++c) {
                const double mv = readLittleEndianDouble(raw.data() + f * frameBytes + leads[c] * 8);
                block[c][f] = static_cast<short>(sampleconv::toCounts(mv, gain, bitsPerSample));
            }
        }
        for (int c = 0; c < channels; ++c) perChannel[c] = block[c].data();
        signal.appendData(perChannel.data(), static_cast<int>(got));
        if (signal.getDuration() >= detector.getProcessedTime() + detector.getLatency() + 0.2) detector.process();
    }
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    detector.stop();
    if (readError) {
        std::fprintf(stderr, "detect: error reading %s\n", fileName);
        return 1;
    }
    return 0;
}

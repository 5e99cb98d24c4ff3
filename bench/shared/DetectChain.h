#pragma once
// The live detection chain of the measuring tools (detect, classify): a
// recording in the demo format (13 interleaved little-endian doubles in mV
// per frame, 250 frames/s) replayed the way a running test sees it. Every
// value is converted to 10-bit counts exactly as the demo source converts
// it, handed over in blocks of about 50 ms, and the detector runs whenever
// the test manager would run it.
//
// The file's end is the end of the test: the detector is finished there, as
// the test manager finishes it when the protocol ends, so the last beats of
// the recording, which it would otherwise report one beat and one second
// late, come out too.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/SampleConversion.h"
#include "signal/IOnlineQRSDetectorObserver.h"
#include "signal/TBeat.h"
#include "signal/TBufferedBeatList.h"
#include "signal/TBufferedSignal.h"
#include "signal/TOnlineWaveletQRSDetector.h"

namespace detectchain {

constexpr int fileChannels = 13;
constexpr int rate = 250;
constexpr int bitsPerSample = 10;
// The acquisition thread hands over once more than rate / 20 frames wait.
constexpr int framesPerBlock = rate / 20 + 1;

struct TOptions {
    const char* fileName = nullptr;
    double gain = 2.0;
    std::vector<int> leads; // channels of the file fed to the detector, in order
};

inline bool parseLeads(const char* text, std::vector<int>& leads)
{
    std::string s(text);
    std::size_t pos = 0;
    while (pos <= s.size()) {
        const std::size_t comma = s.find(',', pos);
        const std::string item = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        char* endp = nullptr;
        errno = 0;
        const long v = std::strtol(item.c_str(), &endp, 10);
        if (item.empty() || *endp != '\0' || errno != 0 || v < 0 || v >= fileChannels)
            return false;
        leads.push_back(static_cast<int>(v));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return !leads.empty() && leads.size() <= 16;
}

// FILE [--gain G] [--leads I,J,...]. `extra` may take a tool's own options
// (it gets the index of the option and advances it past its arguments);
// false means a usage error.
inline bool parseArguments(int argc, char** argv, TOptions& options,
                           const std::function<bool(int&)>& extra = {})
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gain") == 0 && i + 1 < argc) {
            char* endp = nullptr;
            options.gain = std::strtod(argv[++i], &endp);
            if (*endp != '\0' || !(options.gain > 0.0))
                return false;
        } else if (std::strcmp(argv[i], "--leads") == 0 && i + 1 < argc) {
            if (!parseLeads(argv[++i], options.leads))
                return false;
        } else if (argv[i][0] == '-') {
            if (!extra || !extra(i))
                return false;
        } else if (options.fileName != nullptr) {
            return false;
        } else {
            options.fileName = argv[i];
        }
    }
    if (options.fileName == nullptr)
        return false;
    if (options.leads.empty())
        for (int i = 0; i < fileChannels; ++i)
            options.leads.push_back(i);
    return true;
}

inline double readLittleEndianDouble(const unsigned char* p)
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The live signal of a test, its ring of recent beats and the detector.
class TChain {
public:
    explicit TChain(const TOptions& options)
        : options(options), channels(static_cast<int>(options.leads.size())),
          // 1024-sample blocks, 81.92 s of ring, as the test manager makes it.
          signal(1024, 20480, channels, rate), beats(&signal, 200)
    {
        signal.setResolution(bitsPerSample);
        signal.setGain(-options.gain, options.gain);
        detector.beatList = &beats;
    }

    TBufferedSignal<short>& liveSignal() { return signal; }
    TOnlineWaveletQRSDetector<short>& qrsDetector() { return detector; }
    int channelCount() const { return channels; }

    // The sample of a beat's fused fiducial.
    static int fiducialSample(const TBeat& beat)
    {
        return beat.signal->timeToSample(beat.getLeadValue(0, TBeat::lvFiducial));
    }

    ~TChain()
    {
        if (file)
            std::fclose(file);
    }
    TChain(const TChain&) = delete;
    TChain& operator=(const TChain&) = delete;

    // Opens the recording; false with a message on standard error.
    bool open(const char* tool)
    {
        file = std::fopen(options.fileName, "rb");
        if (file == nullptr)
            std::fprintf(stderr, "%s: cannot open %s\n", tool, options.fileName);
        return file != nullptr;
    }

    // Replays the opened file. onFileFrames, when given, receives every
    // block of frames (counts, one array per channel) before the detector
    // sees it. Returns false with a message on standard error
    // when the file cannot be read.
    bool run(const char* tool, const std::function<void(short**, int)>& onFileFrames = {})
    {
        if (file == nullptr)
            return false;
        detector.start(&signal, 0.0, 0.0);
        const std::size_t frameBytes = fileChannels * 8;
        std::vector<unsigned char> raw(frameBytes * framesPerBlock);
        std::vector<std::vector<short>> block(channels, std::vector<short>(framesPerBlock));
        std::vector<short*> perChannel(channels);
        for (;;) {
            const std::size_t got = std::fread(raw.data(), frameBytes, framesPerBlock, file);
            if (got == 0)
                break;
            for (std::size_t f = 0; f < got; ++f)
                for (int c = 0; c < channels; ++c) {
                    const double mv = readLittleEndianDouble(raw.data() + f * frameBytes + options.leads[c] * 8);
                    block[c][f] = static_cast<short>(sampleconv::toCounts(mv, options.gain, bitsPerSample));
                }
            for (int c = 0; c < channels; ++c)
                perChannel[c] = block[c].data();
            if (onFileFrames)
                onFileFrames(perChannel.data(), static_cast<int>(got));
            signal.appendData(perChannel.data(), static_cast<int>(got));
            if (signal.getDuration() >= detector.getProcessedTime() + detector.getLatency() + 0.2)
                detector.process();
        }
        const bool readError = std::ferror(file) != 0;
        std::fclose(file);
        file = nullptr;
        if (!readError)
            detector.finish();
        detector.stop();
        if (readError) {
            std::fprintf(stderr, "%s: error reading %s\n", tool, options.fileName);
            return false;
        }
        return true;
    }

private:
    TOptions options;
    int channels;
    TBufferedSignal<short> signal;
    TBufferedBeatList beats;
    TOnlineWaveletQRSDetector<short> detector;
    FILE* file = nullptr;
};

} // namespace detectchain

// gen_demo OUT.ecg OUT.truth.csv
//
// Writes the demo recording that the product replays when no acquisition
// unit is connected (13 leads, little-endian float64 mV, 250 frames/s, no
// header) and its ground truth, one line per beat. The output depends on
// nothing but this program, so every build ships the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TDemoRecording.h"

namespace {

using demogen::LEAD_COUNT;
using demogen::TDemoRecording;

// The recorder's full scale at the default ECG gain.
constexpr double kFullScale = 2.0;

void appendLittleEndian(std::vector<unsigned char>& out, double value)
{
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

bool writeFile(const std::string& path, const void* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    const bool closed = std::fclose(f) == 0;
    return written && closed;
}

std::string truthText(const TDemoRecording& recording)
{
    std::string text = "sample_at_250Hz,symbol,time,rr,hr";
    for (int lead = 0; lead < LEAD_COUNT; ++lead)
        text += std::string(",st_") + demogen::TLeadSystem::leadName(lead);
    text += '\n';
    long previous = -1;
    char line[64];
    for (const demogen::TTruthBeat& beat : recording.beats()) {
        const double rr
            = previous < 0 ? 0.0 : static_cast<double>(beat.sample - previous) / TDemoRecording::kRate;
        const double hr = rr > 0.0 ? 60.0 / rr : 0.0;
        std::snprintf(line, sizeof line, "%ld,%c,%.3f,%.3f,%.2f", beat.sample, beat.symbol,
            static_cast<double>(beat.sample) / TDemoRecording::kRate, rr, hr);
        text += line;
        for (double st : beat.st) {
            // Rounded to 0.1 uV; "-0.0000" would read oddly, so zero is written as such.
            std::snprintf(line, sizeof line, ",%.4f", std::abs(st) < 0.00005 ? 0.0 : st);
            text += line;
        }
        text += '\n';
        previous = beat.sample;
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: gen_demo OUT.ecg OUT.truth.csv\n");
        return 2;
    }
    const TDemoRecording recording;

    const std::vector<double>& samples = recording.samples();
    std::vector<unsigned char> bytes;
    bytes.reserve(samples.size() * 8);
    for (double v : samples) {
        // A value the recorder would clip would make the truth a lie: refuse.
        if (!(std::abs(v) < kFullScale)) {
            std::fprintf(
                stderr, "gen_demo: a sample of %g mV is outside the recorder's +-%g mV\n", v, kFullScale);
            return 1;
        }
        appendLittleEndian(bytes, v);
    }
    if (!writeFile(argv[1], bytes.data(), bytes.size())) {
        std::fprintf(stderr, "gen_demo: cannot write %s\n", argv[1]);
        return 1;
    }
    const std::string truth = truthText(recording);
    if (!writeFile(argv[2], truth.data(), truth.size())) {
        std::fprintf(stderr, "gen_demo: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("gen_demo: %d frames (%.0f s), %zu beats\n", recording.frameCount(),
        static_cast<double>(recording.frameCount()) / TDemoRecording::kRate, recording.beats().size());
    return 0;
}

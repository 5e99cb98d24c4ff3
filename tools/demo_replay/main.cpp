// demo_replay: replays the demo recording beside the executable through the
// acquisition thread into a live signal, as a session would, and prints once a second how many frames
// arrived and the mean amplitude of lead II. Ends on Ctrl+C, after
// --seconds N, or when acquisition stops.
#include "engine/IErgoDriverObserver.h"
#include "engine/TSimRealTimeSourceDouble.h"
#include "engine/TVclErgoDriver.h"
#include "platform/base/NumberText.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/qt/TQtUiHandOver.h"
#include "signal/TBufferedSignal.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace {

constexpr int kChannels = 13;
constexpr int kRate = 250;
constexpr int kBitsPerSample = 10;
const char* const kLeadNames[kChannels] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1",
                                           "V2", "V3", "V4", "V5", "V6", "CM5"};

// Set from the SIGINT and SIGTERM handlers, which only store this atomic; the 50 ms poll timer in
// main reads it and quits the event loop from the Qt thread.
std::atomic<bool> interrupted{false};

void onInterrupt(int)
{
    interrupted = true;
}

// The configured ECG gain; 2.0 unless the stored text reads as a number
// greater than 0.
double configuredGain(IConfiguration& store)
{
    const auto gain = numtext::parseDouble(store.getConfig("adquisition/ECGGain"));
    return gain && *gain > 0.0 ? *gain : 2.0;
}

// Counts what arrives and keeps the sum of lead II's amplitude since the last
// report; runs on the user-interface thread like every driver observer.
class TReplayMonitor : public IErgoDriverObserver {
public:
    explicit TReplayMonitor(TSignal& signal) : signal(signal) {}

    // Sums only samples not seen before: counted is the index of the first new sample, so with
    // counted 500 and 750 samples present, indices 500 to 749 are added and framesSinceReport
    // grows by 250. Lead 1 is II in kLeadNames; raw values are scaled by the LSB into mV.
    void onData(TErgoDriver*) override
    {
        const int lead = 1;
        for (int i = counted; i < signal.getSampleCount(); ++i) {
            sumAbsII += std::abs(signal.getSample(lead, i)) * signal.getLsb();
        }
        framesSinceReport += signal.getSampleCount() - counted;
        counted = signal.getSampleCount();
    }
    // Both stop and error end the event loop with code 1 and set failed, so main returns 1 even if
    // a quit was already pending.
    void onStopped(TErgoDriver*) override
    {
        std::fprintf(stderr, "acquisition stopped: the demo recording cannot be replayed\n");
        failed = true;
        QCoreApplication::exit(1);
    }
    void onError(TErgoDriver*, const char* message) override
    {
        std::fprintf(stderr, "acquisition error: %s\n", message);
        failed = true;
        QCoreApplication::exit(1);
    }

    void report(int second)
    {
        // With no frames since the last report the mean prints as 0 rather than dividing by zero.
        const double mean = framesSinceReport > 0 ? sumAbsII / framesSinceReport : 0.0;
        std::printf("%4d s  frames %7d (+%3d)  mean |II| %s mV\n", second, counted, framesSinceReport,
                    numtext::formatFixed(mean, 3).c_str());
        std::fflush(stdout);
        // Only the per-second accumulators reset; counted keeps the running total that is printed.
        framesSinceReport = 0;
        sumAbsII = 0.0;
    }

    bool failed = false;

private:
    TSignal& signal;
    int counted = 0;
    int framesSinceReport = 0;
    double sumAbsII = 0.0;
};

std::optional<int> parseSeconds(int argc, char** argv)
{
    // A trailing "--seconds" with no value is ignored, and the first occurrence wins; values
    // outside 1 to 999999 end the program with code 2.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            const auto n = numtext::parseIntStrict(argv[i + 1]);
            if (n && *n > 0 && *n < 1000000) return static_cast<int>(*n);
            std::fprintf(stderr, "--seconds needs a positive whole number\n");
            std::exit(2);
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv)
{
    // Created first because applicationDirPath, the timers and exec all need the application
    // object.
    QCoreApplication app(argc, argv);
    const std::optional<int> seconds = parseSeconds(argc, argv);

    const std::string recording = (QCoreApplication::applicationDirPath() + QDir::separator()).toStdString() + "demo.ecg";
    if (!std::filesystem::is_regular_file(recording)) {
        std::fprintf(stderr, "no demo recording at %s\n", recording.c_str());
        return 1;
    }

    // Configuration and UI hand-over are installed before the gain is read and the driver runs,
    // and uninstalled in reverse order at the end.
    TIniConfiguration settings;
    config::install(&settings);
    TQtUiHandOver handOver;
    uihandover::install(&handOver);
    const double gain = configuredGain(settings);

    TSimRealTimeSourceDouble source(recording.c_str(), kChannels, kRate, gain, 2, kBitsPerSample, 0);
    TBufferedSignal<short> signal(1024, 20480, kChannels, source.getSampleRate());
    signal.setResolution(source.getBitsPerSample());
    signal.setGain(-gain, gain);
    for (int c = 0; c < kChannels; ++c) signal.getChannel(c)->setName(kLeadNames[c]);

    TReplayMonitor monitor(signal);
    int exitCode = 0;
    {
        TVclErgoDriver driver(&source, &signal);
        driver.observers.push_back(&monitor);

        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
        QTimer interruptPoll;
        QObject::connect(&interruptPoll, &QTimer::timeout, [] {
            if (interrupted) QCoreApplication::quit();
        });
        interruptPoll.start(50);

        int elapsed = 0;
        QTimer everySecond;
        // elapsed counts timer ticks, not wall time: with --seconds 10 the tenth report quits.
        QObject::connect(&everySecond, &QTimer::timeout, [&] {
            monitor.report(++elapsed);
            if (seconds && elapsed >= *seconds) QCoreApplication::quit();
        });
        // Precise timing keeps ticks close to 1000 ms so each report covers about one second of
        // frames.
        everySecond.setTimerType(Qt::PreciseTimer);
        everySecond.start(1000);

        std::printf("replaying %s at %d frames/s, gain %s mV\n", recording.c_str(), kRate,
                    numtext::formatFixed(gain, 2).c_str());
        driver.start();
        exitCode = app.exec();
        // Reached however the loop ended: a quit, an interrupt, or exit(1) from the monitor.
        driver.stop();
    }
    source.stop();
    uihandover::install(nullptr);
    config::install(nullptr);
    // A quit returns 0 from exec; a recorded failure turns the result into 1.
    return monitor.failed ? 1 : exitCode;
}

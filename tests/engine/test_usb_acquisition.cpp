// The simulated unit through the USB source and the acquisition driver into
// a live signal, as a test runs it: every sample must arrive.
#include "engine/TUSBSource.h"
#include "engine/TVclErgoDriver.h"
#include "platform/ftdi/TSimulatedErgoUnit.h"
#include "platform/threading/TPumpedUiHandOver.h"
#include "signal/TBufferedSignal.h"
#include "support/UsbLeads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

class TRecorder : public IErgoDriverObserver {
public:
    void onData(TErgoDriver*) override { ++blocks; }
    void onStopped(TErgoDriver*) override { ++stopped; }
    void onError(TErgoDriver*, const char* message) override { errors.push_back(message); }

    int blocks = 0;
    int stopped = 0;
    std::vector<std::string> errors;
};

class UsbAcquisition : public ::testing::Test {
protected:
    UsbAcquisition() : source(unit), signal(1024, 20480, 13, source.getSampleRate())
    {
        // As the test manager builds its live signal.
        signal.setResolution(source.getBitsPerSample());
        signal.setGain(-2.0, 2.0);
        driver.observers.push_back(&recorder);
    }

    TSimulatedErgoUnit unit;  // the synthetic ECG
    TUSBSource source;
    TBufferedSignal<short> signal;
    TPumpedUiHandOver handOver;
    TRecorder recorder;
    TVclErgoDriver driver{&source, &signal, handOver};
};

TEST_F(UsbAcquisition, everySampleOfTheWaveformReachesTheLiveSignal)
{
    driver.start();
    ASSERT_TRUE(handOver.pumpUntil([&] { return signal.getSampleCount() >= 3 * 250; }, 10s));
    driver.stop();

    const int frames = signal.getSampleCount();
    EXPECT_GE(recorder.blocks, 2);
    EXPECT_EQ(recorder.stopped, 0);
    EXPECT_TRUE(recorder.errors.empty());
    int mismatches = 0;
    int peakII = 0;
    for (int i = 0; i < frames; ++i) {
        const TUsbLeads expected = expectedUsbLeads(TSimulatedErgoUnit::syntheticFrame(i));
        for (int lead = 0; lead < 13; ++lead) {
            if (signal.getSample(lead, i) != expected[static_cast<size_t>(lead)] && ++mismatches <= 10)
                ADD_FAILURE() << "frame " << i << " lead " << lead << ": " << signal.getSample(lead, i)
                              << " instead of " << expected[static_cast<size_t>(lead)];
        }
        peakII = std::max(peakII, signal.getSample(1, i));
    }
    EXPECT_EQ(mismatches, 0);
    // The synthetic R waves are about 1 mV: upright after the host's sign rule.
    EXPECT_NEAR(peakII * signal.getLsb(), 1.0, 0.05);
}

TEST_F(UsbAcquisition, unpluggedUnitIsReportedAsAStop)
{
    unit.setTimeScale(0.01);  // 30 ms read time-outs
    driver.start();
    ASSERT_TRUE(handOver.pumpUntil([&] { return signal.getSampleCount() >= 100; }, 10s));
    unit.setSilent(true);
    ASSERT_TRUE(handOver.pumpUntil([&] { return recorder.stopped == 1; }, 10s))
        << "the monitors would freeze with no message";
    driver.stop();
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_FALSE(source.isOk());  // the driver stopped the source
}

}  // namespace

#pragma once
// The road after a test, on a recording made up by a test: the live detector
// over the signal as it arrives (13 frames at a time), every beat it emits
// stored with the study's recording as a running test stores it, then the
// clustering and labelling the main window runs once the test is over.
#include <algorithm>
#include <functional>
#include <vector>

#include "signal/IOnlineQRSDetectorObserver.h"
#include "signal/TBeat.h"
#include "signal/TBeatClusterizer.h"
#include "signal/TBufferedBeatList.h"
#include "signal/TBufferedSignal.h"
#include "signal/TECGWaveletTransform.h"
#include "signal/TOnlineWaveletQRSDetector.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "support/TempDir.h"
#include "support/TestBeatLabels.h"

namespace labellingroad {

// Stores every beat the live detector emits in the study's beat list, on
// the study's recording, as a running test does.
class TBeatStore : public IOnlineQRSDetectorObserver {
public:
    TBeatStore(TSignal* study, TBeatList* beats) : study(study), beats(beats) {}
    void onBeat(TOnlineQRSDetector*, TBeat* beat) override
    {
        TBeat copy = *beat;
        copy.set(beats->getCount(), study);
        beats->addBeat(copy);
    }

private:
    TSignal* study;
    TBeatList* beats;
};

// Runs the road over `leads` (10-bit counts at 250 Hz, one vector per
// channel); `inspect` sees the study's beats and their classification.
inline void run(const std::vector<std::vector<short>>& leads,
                const std::function<void(TBeatList&, TBeatClassification&)>& inspect)
{
    constexpr int rate = 250;
    registerTestBeatLabels();
    const int channels = static_cast<int>(leads.size());
    const int samples = static_cast<int>(leads[0].size());
    TTempDir dir;
    TRawFileSignal<short> study(dir.file("s.ecg").c_str(), channels, rate, 4096, 1);
    study.setResolution(10);
    TRawFileBeatList beats(&study, dir.file("s.beats").c_str(), 1);
    {
        TBufferedSignal<short> live(1024, 20480, channels, rate);
        live.setResolution(10);
        TBufferedBeatList ring(&live, 200);
        TOnlineWaveletQRSDetector<short> detector;
        TBeatStore store(&study, &beats);
        detector.beatList = &ring;
        detector.addObserver(&store);
        detector.start(&live, 0.0, 0.0);
        std::vector<short*> block(channels);
        for (int at = 0; at < samples; at += 13) {
            const int n = std::min(13, samples - at);
            for (int c = 0; c < channels; ++c)
                block[c] = const_cast<short*>(leads[c].data()) + at;
            study.appendData(block.data(), n);
            live.appendData(block.data(), n);
            if (live.getDuration() >= detector.getProcessedTime() + detector.getLatency() + 0.2)
                detector.process();
        }
        detector.stop();
    }
    TRawFileBeatClassification classification(&study, &beats, dir.file("s.class"), 1);
    {
        TECGWaveletTransform<short> transform(&study);
        TBeatClusterizer clusterizer(&transform, false);
        clusterizer.classification = &classification;
        clusterizer.begin(&beats, &study, nullptr);
        clusterizer.classifyAll();
        clusterizer.end();
    }
    inspect(beats, classification);
}

} // namespace labellingroad

#pragma once
// A small classified recording for the full-disclosure and beat-grid tests:
// two leads in the live format, one beat a second (0.4 .. 0.6 s of every
// second) with a triangular QRS in lead II, a classification in a temporary
// class file. Tests choose which beats go to which class.
#include "PaperFixtures.h"

#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TRawFileBeatClassification.h"
#include "support/TMemoryBeatList.h"
#include "support/TempDir.h"
#include "support/TestBeatLabels.h"

#include <cmath>
#include <memory>

struct TBeatRecording {
    std::unique_ptr<TBufferedSignal<short>> signal;
    std::unique_ptr<TMemoryBeatList> beats;
    TTempDir dir;
    std::unique_ptr<TRawFileBeatClassification> classification;

    // `seconds` of signal, one beat per second; `rr(k)` gives beat k's RR.
    explicit TBeatRecording(int seconds, int channels = 2)
    {
        registerTestBeatLabels();
        // The ring holds whole blocks of 1024 samples.
        signal = liveFormatSignal(channels, (250 * seconds / 1024 + 1) * 1024);
        appendSamples(*signal, 250 * seconds, [](int channel, int index) {
            // A 40-sample triangle of 200 counts centred on 0.5 s of every second.
            const int offset = index % 250 - 125;
            const int peak = std::abs(offset) < 20 ? (20 - std::abs(offset)) * 10 : 0;
            return channel == 1 ? peak : peak / 2;
        });
        beats = std::make_unique<TMemoryBeatList>(signal.get());
        for (int k = 0; k < seconds; ++k) {
            TBeat beat(0, signal.get());
            beat.time = k + 0.4;
            beat.duration = 0.2;
            beat.valid = true;
            beat.setValue(TBeat::bvRR, 1.0);
            beat.setValue(TBeat::bvMeanRR, 1.0);
            for (int lead = 0; lead < channels; ++lead)
                beat.setLeadValue(lead, TBeat::lvFiducial, k + 0.5);
            beats->addBeat(beat);
        }
        classification = std::make_unique<TRawFileBeatClassification>(
            signal.get(), beats.get(), dir.file("test.class"), 1);
    }

    // A new class of the basic type holding the given beats.
    TBeatClass* addClass(int type, std::initializer_list<int> ids)
    {
        TBeatClass* cls = classification->newClass();
        cls->setLabel(type, nullptr);
        for (int id : ids)
            cls->addBeat(id);
        return cls;
    }
};

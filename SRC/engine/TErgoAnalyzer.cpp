/*
 * Passes each beat to the registered analyses in the order they were added. analyze() does this
 * over a stored classification; onBeat does it live once begin() has been given a detector.
 * begin() must come before any beat so that each analysis resets. end() detaches from the detector
 * and calls finish() on every analysis. Observers hear onStart with the total, onProgress after
 * every 1000 valid beats, and onFinish after end().
 */
#include "engine/TErgoAnalyzer.h"

#include "engine/IErgoAnalyzerObserver.h"
#include "engine/TErgoAnalysis.h"
#include "signal/TBeat.h"
#include "signal/TBeatClassification.h"
#include "signal/TBeatList.h"
#include "signal/TOnlineQRSDetector.h"

namespace {

constexpr int kProgressStep = 1000;

}  // namespace

void TErgoAnalyzer::onBeat(TOnlineQRSDetector*, TBeat* beat)
{
    processBeat(beat);
}

void TErgoAnalyzer::addAnalysis(TErgoAnalysis* analysis)
{
    analyses.push_back(analysis);
}

void TErgoAnalyzer::addObserver(IErgoAnalyzerObserver* observer)
{
    observers.push_back(observer);
}

void TErgoAnalyzer::begin(TBeatClassification* classification, TOnlineQRSDetector* beatDetector)
{
    detector = beatDetector;
    // Registering with the detector is what routes its beats through onBeat; end() undoes it.
    if (detector) detector->addObserver(this);
    for (TErgoAnalysis* a : analyses) a->begin(classification);
}

void TErgoAnalyzer::processBeat(const TBeat* beat)
{
    for (TErgoAnalysis* a : analyses) a->processBeat(beat);
}

void TErgoAnalyzer::end()
{
    if (detector) {
        detector->removeObserver(this);
        detector = nullptr;
    }
    for (TErgoAnalysis* a : analyses) a->finish();
}

void TErgoAnalyzer::analyze(TBeatClassification* classification)
{
    const int total = classification ? classification->countBeats("") : 0;
    begin(classification, nullptr);
    for (IErgoAnalyzerObserver* o : observers) o->onStart(total);

    TBeatList* beats = classification ? classification->getBeats() : nullptr;
    if (beats) {
        TBeat beat;
        int done = 0;
        // A single beat record is reused, and each read asks for the beat after the current beat's
        // id; the loop ends when a read fails.
        for (bool read = beats->getFirstBeat(beat); read; read = beats->getNextBeat(beat.id, beat)) {
            // Deleted (false) beats are invisible to the analyses, so the
            // beats on either side of one count as consecutive.
            if (!beat.valid) continue;
            processBeat(&beat);
            // Only valid beats advance the count, so progress is reported at 1000, 2000, and so
            // on, valid beats.
            if (++done % kProgressStep == 0) {
                for (IErgoAnalyzerObserver* o : observers) o->onProgress(done);
            }
        }
    }

    // end() runs before onFinish, so open episodes are already closed when observers are told.
    end();
    for (IErgoAnalyzerObserver* o : observers) o->onFinish();
}

#pragma once
// Runs one exercise test on the user-interface thread: the live chain
// (acquisition driver, QRS detector, display filter, 35 Hz low-pass, beat
// averager and delineator), and once the protocol has started the copy of
// samples and beats into the study, the stages, the heart-rate, METs and ST
// trends, the per-stage results and the ergometer commands.
//
// Owner sequence: construct, append a listener to observers,
// startAcquisition; later stopAcquisition, then delete. Detecting again
// means a new manager.
#include "engine/IErgoDriverObserver.h"
#include "engine/IErgoManagerObserver.h"
#include "engine/TErgoProtocol.h"
#include "signal/IOnlineQRSDetectorObserver.h"
#include "signal/TBeat.h"

#include <deque>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TSource;
class TSignal;
class TErgoRecording;
class TErgoController;
class TErgoDriver;
class TVclErgoDriver;
class TBeat;
class TBeatList;
class TBufferedBeatList;
class TOnlineQRSDetector;
class TECGStreamFilter;
class TECGLowpassStreamFilter;
class TBeatAverager;
class TBeatDelineator;
template <typename T>
class TBufferedSignal;
template <typename T>
class TOnlineWaveletQRSDetector;

class TErgoManager : public IErgoDriverObserver, public IOnlineQRSDetectorObserver {
public:
    static constexpr int maxLeads = 16;
    static constexpr int liveBlockSize = 1024;
    static constexpr int liveRingSize = 20480;  // 81.92 s at 250 Hz
    static constexpr int liveBeatRingSize = 200;
    static constexpr double averagingWindow = 20.0;

    // The operator's texts, untranslated: the session screen shows them.
    static constexpr const char* acquisitionLostMessage =
        "Error de comunicación con el dispositivo adquisidor de ECG. La prueba debe ser finalizada.";
    static constexpr const char* controllerLostMessage =
        "Error de comunicación con el ergómetro/cinta. Deberá accionarlo en forma manual por el resto de la sesión.";
    static constexpr const char* recordingFailedMessage = "Error al grabar el estudio en el disco: ";

    // The ECG gain in mV that the source, the live signal and the study's
    // summary all use: the configured one when it reads above 0, else the
    // built-in default. One place, so a recording is never labelled with
    // another amplitude than it was acquired with.
    static double effectiveEcgGain();

    // A moving average over the last few values, including the newest one,
    // so the first ST point of a test is the first measurement rather than 0.
    class TAverager {
    public:
        explicit TAverager(int capacity);
        TAverager(const TAverager&) = delete;
        TAverager& operator=(const TAverager&) = delete;

        // Stores value and returns the mean of the values held, value
        // included.
        double add(double value);
        double getLast() const { return last; }
        int getCount() const { return count; }

    private:
        std::vector<double> values;
        double last = 0.0;
        int capacity;
        int position = 0;
        int count = 0;
    };

    // protocol is copied; source, study and controller are not owned. The
    // driver hands over through the program's installed hand-over.
    TErgoManager(TSource* source, TErgoRecording* study, TErgoProtocol* protocol, TErgoController* controller);
    // Does not stop acquisition: the owner calls stopAcquisition first.
    ~TErgoManager();
    TErgoManager(const TErgoManager&) = delete;
    TErgoManager& operator=(const TErgoManager&) = delete;

    void startAcquisition(bool QRSProcessing);
    // Waits for the acquisition thread, serving its hand-overs meanwhile.
    void stopAcquisition();
    // lead 0..12; takes effect with the next block.
    void setClearLead(int lead, bool clear);
    // One entry per live channel, non-zero for a muted lead.
    const char* getClearLeads();

    // Driver notifications.
    void onData(TErgoDriver* driver) override;
    void onStopped(TErgoDriver* driver) override;
    void onError(TErgoDriver* driver, const char* message) override;
    // Detector notification.
    void onBeat(TOnlineQRSDetector* detector, TBeat* beat) override;

    // Protocol run. startDateTime: "yyyymmddhhnnss". Throws ETextError
    // without QRS processing or for a protocol without stages.
    void startProtocol(const char* startDateTime);
    // Closes the current stage and enters the next one, then saves the
    // study; nothing on the last stage.
    void nextStage();
    // Closes the current stage and enters the first recovery stage at or
    // after it; nothing on the last stage or when no recovery stage lies
    // ahead. Does not save.
    void goToRecovery();
    // Closes the current stage and enters stage index; index equal to the
    // stage count closes the current stage without entering another.
    void goToStage(int index);
    // Gives the last seconds recorded their beats, closes the current stage,
    // sets the maxima and stops the ergometer. Nothing is detected after it.
    void endProtocol();
    // Saves the study's event list after the operator added an event to
    // it. A save the disk refuses waits with the rest of the test and is
    // written when there is room again; answers whether it was written now.
    bool saveEvents();
    // Ignored unless the protocol runs.
    void addBloodPressure(double systolic, double diastolic);
    void setTreadmillPause(bool paused);
    void applyStageToController();

    bool isStageAtRest();
    double getStageMETs(int stage);
    double getPredictedMaxBPM();
    double getPredictedSubMaxBPM();
    int getJToSTDistance();

    void notifyData();
    void notifyBeat(TBeat* beat);
    void notifyProtocolStarted();
    void notifyStageChanged();
    void notifyProtocolFinished();
    void notifyMessage(const char* text);

    TSignal* getSignal() const;
    // The display filter's output (the filtered live ECG).
    TSignal* getFilteredSignal() const;
    TBeatAverager* getAverager() const { return averager.get(); }
    TErgoRecording* getStudy() const { return study; }
    TErgoProtocol& getProtocol() { return protocol; }
    TErgoController* getController() const { return controller; }
    bool isQRSProcessing() const { return QRSProcessing; }
    bool isProtocolRunning() const { return protocolRunning; }
    // Seconds acquired since the protocol started, up to its end, whatever
    // reached the disk: the test's own clock (0 before the start).
    double getTestTime() const;
    // The test's ECG from the protocol's start, as long as getTestTime: the
    // study's recording as far as it reaches, then what a full disk held
    // back, from the backlog and the live ring. What shows or prints the
    // test's ECG reads it here, so a full disk never reads as a flat line.
    TSignal* getTestSignal() const;
    // The test's beats, ids as in the study: the study's beats, then those
    // a full disk held back. Read only.
    TBeatList* getTestBeats() const;
    // The study's files refused a write and what was acquired since has not
    // all reached them yet (the operator has been told).
    bool isRecordingFailed() const { return recordingFailed; }
    // Why and where the study's files last refused a write: the system's
    // cause (an errno value; ENOSPC and its kin for a disk without room)
    // and the folder; 0 and empty when the file classes gave no cause.
    const std::string& getRecordingFailureFolder() const { return recordingFailureFolder; }
    int getRecordingFailureError() const { return recordingFailureError; }
    // The text of the end-of-stage event of the stage closed last ("Fin de
    // etapa 2º Esfuerzo"); empty when that stage closed without one.
    const std::string& getClosedStageText() const { return closedStageText; }
    // What the study's files refused so far and still wait to be written:
    // seconds of ECG, beats, and closed stages whose averaged beats are held.
    double getUnwrittenTime() const;
    int getUnwrittenBeatCount() const { return static_cast<int>(unwrittenBeats.size()); }
    int getUnwrittenStageCount() const { return static_cast<int>(unwrittenAverages.size()); }
    // The event list, and the study file with the stage table and the
    // trends, whose last save was refused and waits to be written again.
    bool isEventListUnwritten() const { return eventsSaveDue; }
    bool isStudyFileUnwritten() const { return studySaveDue; }
    // Bytes held in memory for what is not yet written.
    size_t getUnwrittenBytes() const;
    // Tries again to write everything acquired that is not yet in the
    // study, also after the protocol ended; answers whether all of it is
    // there now.
    bool writeUnwritten();
    // Whether a message is the one that opens a failure episode.
    static bool isRecordingFailure(const char* text)
    {
        return text != nullptr && std::string_view(text).starts_with(recordingFailedMessage);
    }
    bool isErgometerRunning() const { return ergometerRunning; }
    bool isAutomaticST() const { return automaticST; }
    int getCurrentStage() const { return currentStage; }
    int getStageStartTime() const { return stageStartTime; }
    int getPhaseStartTime() const { return phaseStartTime; }
    int getCurrentPhase() const { return currentPhase; }
    int getStartSample() const { return startSample; }
    int getStageBeatCount() const { return stageBeatCount; }
    double getHeartRate() const { return heartRate; }
    double getStLevelMean(int lead) const { return stLevelMeans[lead]; }
    double getStSlopeMean(int lead) const { return stSlopeMeans[lead]; }

    // The operator's calipers, in samples from the averaged beat's alignment
    // point; the session screen moves them by one sample per press. The ST
    // measurement clamps them into the averaged beat.
    int isoOffset = 0;
    int jOffset = 0;
    int stOffset = 0;

    // The owner appends its listener; nothing removes one.
    std::list<IErgoManagerObserver*> observers;

private:
    class TTestSignal;
    class TTestBeatList;

    // One closed stage's averaged beat (all leads) that waits for its slot
    // in the averages file.
    struct TStageAverages {
        int firstSample = 0;  // where its slot starts in the averages file
        int length = 0;
        std::vector<std::vector<double>> leads;
    };

    // Copies the samples acquired since the last successful write into the
    // study's recording, then what waited behind them. Answers whether
    // everything acquired is in the study.
    bool recordPendingSamples();
    // Keeps the test's samples from first on out of the live ring, which
    // would lose them before a full disk frees.
    void holdSamples(int first, int end);
    bool writeHeldSamples(int first, int end);
    bool writeStageBacklog();
    void updateTrends(const TBeat& beat);
    void measureST(const TBeat& beat, double t);
    void measureAutomaticST(const TBeat& beat, double t, double scale);
    void measureCaliperST(double t, double scale);
    void addStLevel(int lead, double t, double level);
    void addStSlope(int lead, double t, double slope);
    void resetStageMeans();
    void stopErgometerAtRest();
    void dropController();
    std::string endOfStageText(int phase);
    // Runs a write into the study's files; a file failure (disk full) is
    // told to the operator once per run of failures instead of ending the
    // acquisition. Answers whether the write went through.
    template <typename Write>
    bool writeToStudy(Write write);

    TErgoRecording* study;
    TErgoProtocol protocol;
    TErgoController* controller;
    // Owned; the destructor releases them in the chain's order.
    std::unique_ptr<TVclErgoDriver> driver;
    std::unique_ptr<TBufferedSignal<short>> signal;
    std::unique_ptr<TBufferedBeatList> beatList;
    std::unique_ptr<TOnlineWaveletQRSDetector<short>> detector;
    std::unique_ptr<TECGStreamFilter> ecgFilter;
    std::unique_ptr<TECGLowpassStreamFilter> lowpassFilter;
    std::unique_ptr<TBeatAverager> averager;
    std::unique_ptr<TBeatDelineator> delineator;
    std::unique_ptr<TAverager> stLevelAveragers[maxLeads];
    std::unique_ptr<TAverager> stSlopeAveragers[maxLeads];
    bool QRSProcessing = false;
    bool ergometerRunning = false;
    bool protocolRunning = false;
    int currentStage = 0;
    int stageStartTime = 0;
    int phaseStartTime = 0;
    int currentPhase = -1;
    int startSample = 0;
    int stageBeatCount = 0;
    double heartRate = 0.0;
    // The stage's smoothed rate starts from its first beat's rate.
    bool heartRateSeeded = false;
    double stageMaxSystolic = 0.0;
    double stageMaxDiastolic = 0.0;
    double stLevelMeans[maxLeads] = {};
    double stSlopeMeans[maxLeads] = {};
    // Values in each lead's stage mean: a lead skips the beats whose ST
    // points fall outside the averaged beat, so the beat count would pull
    // its mean toward 0.
    int stLevelCounts[maxLeads] = {};
    int stSlopeCounts[maxLeads] = {};
    bool automaticST = false;
    bool treadmillPaused = false;
    int restStageCount = 0;
    int exerciseStageCount = 0;
    int recoveryStageCount = 0;
    // A write into the study failed and the operator was told; cleared when
    // every sample and beat acquired has reached the study.
    bool recordingFailed = false;
    std::string recordingFailureFolder;
    int recordingFailureError = 0;
    std::string closedStageText;
    // Beats of the running test that the study's files refused, oldest
    // first, waiting with the sample backlog.
    std::deque<TBeat> unwrittenBeats;
    // The test's samples the disk refused, frames of all channels in the
    // live signal's order, from live sample heldStart on (heldFront frames
    // at the front are already written). Unlike the live ring they are
    // kept however long the disk stays full.
    std::vector<short> heldFrames;
    int heldStart = 0;
    int heldFront = 0;
    // The live sample count at the last recorded block: the end of the test
    // once the protocol has ended.
    int endSample = 0;
    // Averaged beats of closed stages, in stage order, behind the samples.
    std::deque<TStageAverages> unwrittenAverages;
    // The event list and the study file are rewritten whole: a refused save
    // is retried once the samples and averaged beats before it are written.
    bool eventsSaveDue = false;
    bool studySaveDue = false;
    std::vector<char> clearLeadsCopy;
    std::unique_ptr<TTestSignal> testSignal;
    std::unique_ptr<TTestBeatList> testBeats;
};

#include "engine/TErgoManager.h"

#include "engine/BodyMeasures.h"
#include "engine/TErgoManagerTestRecording.h"
#include "engine/TErgoResultSet.h"
#include "engine/TSource.h"
#include "engine/TTrend.h"
#include "engine/TValue.h"
#include "engine/TValueArray.h"
#include "engine/TVclErgoDriver.h"
#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/base/NumberText.h"
#include "platform/config/IConfiguration.h"
#include "platform/controller/TErgoController.h"
#include "platform/i18n/Translation.h"
#include "signal/LeadNames.h"
#include "signal/TBeat.h"
#include "signal/TBeatAverager.h"
#include "signal/TBeatDelineator.h"
#include "signal/TBufferedBeatList.h"
#include "signal/TBufferedSignal.h"
#include "signal/TECGLowpassStreamFilter.h"
#include "signal/TECGStreamFilter.h"
#include "signal/TOnlineWaveletQRSDetector.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "signal/Vector.h"
#include "engine/TErgoRecording.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr int kLiveChannels = leadnames::kCount;
constexpr int kStAveragerCapacity = 3;
// The end-of-stage event shows the last seconds of the stage.
constexpr double kStageEventSeconds = 7.0;
// A backlog of samples is written in runs of at most this many frames.
constexpr int kLargestWrite = 4 * TErgoManager::liveBlockSize;

// A stage's speed, incline or workload as the METs are worked out from it.
// The protocol keeps what was stored, but an earlier build's editor stored
// any number typed (1e308 km/h, a sign too): from such a value the oxygen
// uptake overflows to infinity, or to no number at all on a level stage
// (infinity times 0), and the study would hold METs no reader takes. Beyond
// the largest an entry takes in any unit no treadmill or ergometer runs, so
// the arithmetic takes a value beyond it as that largest, its sign kept.
double stageValueForMETs(const TErgoProtocolStage& stage, const char* name)
{
    using S = TErgoProtocolStage;
    // Typed in mph, the largest speed is the fastest; in watts, the largest
    // workload is the heaviest.
    static const double kFastest = S::convertToDefaultUnits("speed", S::kLargestTypedSpeed, "mph");
    static const double kHeaviest = S::convertToDefaultUnits("workload", S::kLargestTypedWorkload, "watts");
    const double largest = std::strcmp(name, "speed") == 0      ? kFastest
                           : std::strcmp(name, "workload") == 0 ? kHeaviest
                                                                : S::kLargestTypedIncline;
    return std::clamp(stage.getParameter(name, S::getDefaultUnits(name)), -largest, largest);
}

// The leading number of a text, as the C library reads it; 0 without one.
double leadingNumber(const std::string& text)
{
    return numtext::parseDouble(text).value_or(0.0);
}

// A number of the patient's data as every other reader takes it ("72,5"
// from a Spanish desktop is 72.5, not 72); 0 where it holds none.
double demographicNumber(const TErgoRecording* study, const char* key)
{
    const auto it = study->demographics.find(key);
    if (it == study->demographics.end()) return 0.0;
    return bodymeasures::storedNumber(it->second).value_or(0.0);
}

TTrend* trend(TErgoRecording* study, const std::string& name)
{
    return static_cast<TTrend*>(study->results->getResult(name.c_str()));
}

TValue* value(TErgoRecording* study, const char* name)
{
    return static_cast<TValue*>(study->results->getResult(name));
}

TValueArray* valueArray(TErgoRecording* study, const std::string& name)
{
    return static_cast<TValueArray*>(study->results->getResult(name.c_str()));
}

std::string leadName(const char* prefix, int lead)
{
    return std::string(prefix) + "(" + std::to_string(lead) + ")";
}

// A running mean over n values, extended by x.
double runningMean(double mean, int n, double x)
{
    return (n * mean + x) / (n + 1);
}

bool insideBeat(int index, int length)
{
    return index >= 0 && index < length;
}

}  // namespace

// --- TAverager ---------------------------------------------------------------

TErgoManager::TAverager::TAverager(int capacity) : values(static_cast<size_t>(std::max(capacity, 1)), 0.0),
                                                   capacity(std::max(capacity, 1))
{
}

double TErgoManager::TAverager::add(double v)
{
    values[static_cast<size_t>(position)] = v;
    position = (position + 1) % capacity;
    if (count < capacity) ++count;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += values[static_cast<size_t>(i)];
    last = sum / count;
    return last;
}

// --- construction ------------------------------------------------------------

double TErgoManager::effectiveEcgGain()
{
    IConfiguration& store = config::current();
    const double configured = leadingNumber(store.getConfig("adquisition/ECGGain"));
    return configured > 0.0 ? configured : leadingNumber(store.getDefaultConfig("adquisition/ECGGain"));
}

TErgoManager::TErgoManager(TSource* source, TErgoRecording* study, TErgoProtocol* protocol, TErgoController* controller)
    : study(study), protocol(*protocol), controller(controller)
{
    const int rate = source->getSampleRate();
    const int bits = source->getBitsPerSample();

    const double gain = effectiveEcgGain();

    signal = std::make_unique<TBufferedSignal<short>>(liveBlockSize, liveRingSize, kLiveChannels, rate);
    signal->setResolution(bits);
    signal->setGain(-gain, gain);
    for (int c = 0; c < kLiveChannels; ++c) signal->getChannel(c)->setName(leadnames::kNames[c]);

    driver = std::make_unique<TVclErgoDriver>(source, signal.get());
    driver->observers.push_back(this);

    detector = std::make_unique<TOnlineWaveletQRSDetector<short>>();
    detector->addObserver(this);
    beatList = std::make_unique<TBufferedBeatList>(signal.get(), liveBeatRingSize);
    detector->beatList = beatList.get();

    ecgFilter = std::make_unique<TECGStreamFilter>(signal.get());
    lowpassFilter = std::make_unique<TECGLowpassStreamFilter>(signal.get());
    averager = std::make_unique<TBeatAverager>(lowpassFilter->getOutput(), beatList.get(), averagingWindow);
    delineator = std::make_unique<TBeatDelineator>();
    for (int i = 0; i < maxLeads; ++i) {
        stLevelAveragers[i] = std::make_unique<TAverager>(kStAveragerCapacity);
        stSlopeAveragers[i] = std::make_unique<TAverager>(kStAveragerCapacity);
    }

    automaticST = strcasecmp(config::current().getConfig("process/STCalc").c_str(), "manual") != 0;

    TSignal* studySignal = study->signal;
    isoOffset = studySignal->timeToSample(-0.05);
    jOffset = studySignal->timeToSample(0.04);
    stOffset = studySignal->timeToSample(0.12);

    value(study, "PREDICTED_MAX_BPM")->value = getPredictedMaxBPM();
    value(study, "PREDICTED_SUBMAX_BPM")->value = getPredictedSubMaxBPM();
    clearLeadsCopy.assign(driver->clearLeads.size(), 0);
    testSignal = std::make_unique<TTestSignal>(*this);
    testBeats = std::make_unique<TTestBeatList>(*this);
}

TErgoManager::~TErgoManager()
{
    delineator.reset();
    averager.reset();
    lowpassFilter.reset();
    ecgFilter.reset();
    for (int i = 0; i < maxLeads; ++i) {
        stLevelAveragers[i].reset();
        stSlopeAveragers[i].reset();
    }
    detector.reset();
    beatList.reset();
    driver.reset();
    signal.reset();
}

// --- acquisition -------------------------------------------------------------

void TErgoManager::startAcquisition(bool processing)
{
    QRSProcessing = processing;
    if (QRSProcessing) detector->start(signal.get(), 0.0, 0.0);
    driver->start();
}

void TErgoManager::stopAcquisition()
{
    driver->stop();
    if (QRSProcessing) detector->stop();
}

void TErgoManager::setClearLead(int lead, bool clear)
{
    driver->clearLeads[static_cast<size_t>(lead)] = clear ? 1 : 0;
}

const char* TErgoManager::getClearLeads()
{
    for (size_t i = 0; i < clearLeadsCopy.size(); ++i) clearLeadsCopy[i] = static_cast<char>(driver->clearLeads[i].load());
    return clearLeadsCopy.data();
}

TSignal* TErgoManager::getSignal() const
{
    return signal.get();
}

TSignal* TErgoManager::getFilteredSignal() const
{
    return ecgFilter->getOutput();
}

TSignal* TErgoManager::getTestSignal() const
{
    return testSignal.get();
}

TBeatList* TErgoManager::getTestBeats() const
{
    return testBeats.get();
}

template <typename Write>
bool TErgoManager::writeToStudy(Write write)
{
    // The file classes fail with a plain text, the event list with the
    // application exception; anything else is not a refused write and goes
    // on to the driver. The last refusal's cause is kept: what the operator
    // is told to do about it is what holds now.
    std::string failure;
    try {
        write();
    } catch (const EWriteError& e) {
        failure = e.what();
        recordingFailureFolder = e.folder();
        recordingFailureError = e.error();
    } catch (const ETextError& e) {
        failure = e.what();
        recordingFailureFolder.clear();
        recordingFailureError = 0;
    } catch (const EAppError& e) {
        failure = e.what();
        recordingFailureFolder.clear();
        recordingFailureError = 0;
    }
    if (!failure.empty()) {
        if (!recordingFailed) {
            recordingFailed = true;
            notifyMessage((std::string(recordingFailedMessage) + failure).c_str());
        }
        return false;
    }
    return true;
}

void TErgoManager::onData(TErgoDriver*)
{
    if (QRSProcessing &&
        signal->getDuration() >= detector->getProcessedTime() + detector->getLatency() + 0.2) {
        detector->process();
    }
    ecgFilter->process();
    lowpassFilter->process();

    if (protocolRunning) {
        recordPendingSamples();
        // The stage clock runs on what was acquired, not on what reached the
        // disk: a full disk must not hold the treadmill at its workload.
        if (protocol.getStage(currentStage)->getDuration() <= getTestTime() - stageStartTime) nextStage();
    }
    notifyData();
}

double TErgoManager::getTestTime() const
{
    return signal->sampleToTime((protocolRunning ? signal->getSampleCount() : endSample) - startSample);
}

double TErgoManager::getUnwrittenTime() const
{
    if (endSample <= startSample) return 0.0;
    return signal->sampleToTime(std::max(0, endSample - startSample - study->signal->getSampleCount()));
}

size_t TErgoManager::getUnwrittenBytes() const
{
    size_t bytes = heldFrames.capacity() * sizeof(short) + unwrittenBeats.size() * sizeof(TBeat);
    for (const TStageAverages& stage : unwrittenAverages)
        bytes += stage.leads.size() * static_cast<size_t>(stage.length) * sizeof(double);
    return bytes;
}

bool TErgoManager::writeUnwritten()
{
    return recordPendingSamples();
}

void TErgoManager::holdSamples(int first, int end)
{
    const int channels = signal->getChannelCount();
    const int held = static_cast<int>(heldFrames.size()) / channels - heldFront;
    if (held == 0) {
        heldFrames.clear();
        heldFront = 0;
        heldStart = first;
    }
    const int from = heldStart + held;
    const int n = end - from;
    if (n <= 0) return;
    std::vector<double> lead(static_cast<size_t>(n));
    const size_t base = heldFrames.size();
    heldFrames.resize(base + static_cast<size_t>(n) * static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        signal->getSamples(c, from, n, lead.data());
        for (int i = 0; i < n; ++i)
            heldFrames[base + static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<short>(lead[static_cast<size_t>(i)]);
    }
}

bool TErgoManager::writeHeldSamples(int first, int end)
{
    // Writes the held frames from first on (first is where the recording
    // ends now: a refused run may have put part of its frames on disk).
    TSignal* studySignal = study->signal;
    const size_t channels = static_cast<size_t>(signal->getChannelCount());
    for (;;) {
        const int held = static_cast<int>(heldFrames.size() / channels) - heldFront;
        const int done = std::clamp(first - heldStart, 0, held);
        heldFront += done;
        heldStart += done;
        const int n = std::min({held - done, end - first, kLargestWrite});
        if (n <= 0) break;
        const short* frames = heldFrames.data() + static_cast<size_t>(heldFront) * channels;
        const bool written = writeToStudy(
            [&] { studySignal->appendData(frames, static_cast<unsigned>(static_cast<size_t>(n) * channels * sizeof(short))); });
        first = studySignal->getSampleCount() + startSample;
        if (!written) return false;
    }
    if (static_cast<size_t>(heldFront) * channels == heldFrames.size()) {
        // Everything held is written: give the memory back.
        std::vector<short>().swap(heldFrames);
        heldFront = 0;
    } else if (heldFront * 2 > static_cast<int>(heldFrames.size() / channels)) {
        heldFrames.erase(heldFrames.begin(), heldFrames.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(heldFront) * channels));
        heldFront = 0;
    }
    return true;
}

bool TErgoManager::recordPendingSamples()
{
    // After failed writes the backlog can span hours; it is written in
    // bounded runs, and the first refused run ends the attempt until the
    // next block. Whatever the disk refused is held here, not in the live
    // ring, so no sample of the test is ever lost or replaced.
    TSignal* studySignal = study->signal;
    if (protocolRunning) endSample = signal->getSampleCount();
    testSignal->follow();
    const int end = endSample;
    const int channels = signal->getChannelCount();
    if (!heldFrames.empty() && !writeHeldSamples(studySignal->getSampleCount() + startSample, end)) {
        holdSamples(studySignal->getSampleCount() + startSample, end);
        return false;
    }
    std::vector<std::vector<double>> samples(static_cast<size_t>(channels));
    std::vector<double*> perChannel(static_cast<size_t>(channels));
    for (;;) {
        const int first = studySignal->getSampleCount() + startSample;
        const int n = std::min(end - first, kLargestWrite);
        if (n <= 0) break;
        for (int c = 0; c < channels; ++c) {
            std::vector<double>& lead = samples[static_cast<size_t>(c)];
            lead.resize(static_cast<size_t>(n));
            signal->getSamples(c, first, n, lead.data());
            perChannel[static_cast<size_t>(c)] = lead.data();
        }
        if (!writeToStudy([&] { studySignal->appendData(perChannel.data(), n); })) {
            holdSamples(studySignal->getSampleCount() + startSample, end);
            return false;
        }
    }
    // The beats that waited are written after the samples they lie on, in
    // the order they were detected, so their ids stay their positions.
    while (!unwrittenBeats.empty()) {
        if (!writeToStudy([&] { study->beats->addBeat(unwrittenBeats.front()); })) return false;
        unwrittenBeats.pop_front();
    }
    if (!writeStageBacklog()) return false;
    // Everything acquired is on disk: a later failure is a new episode the
    // operator is told about again. A run of writes that only partly went
    // through is not the end of one.
    recordingFailed = false;
    recordingFailureFolder.clear();
    recordingFailureError = 0;
    return true;
}

bool TErgoManager::writeStageBacklog()
{
    // Each closed stage's averaged beat goes into its own slot, in stage
    // order; a slot a refused write filled in part is completed, not
    // written again.
    TSignal* averages = study->averages;
    while (!unwrittenAverages.empty()) {
        TStageAverages& stage = unwrittenAverages.front();
        const int done = std::clamp(averages->getSampleCount() - stage.firstSample, 0, stage.length);
        const int n = stage.length - done;
        if (n > 0) {
            std::vector<double*> perLead(stage.leads.size());
            for (size_t i = 0; i < perLead.size(); ++i) perLead[i] = stage.leads[i].data() + done;
            if (!writeToStudy([&] { averages->appendData(perLead.data(), n); })) return false;
        }
        unwrittenAverages.pop_front();
    }
    // The two documents hold nothing of each other: one the disk refuses
    // does not keep the other from being written.
    if (eventsSaveDue && writeToStudy([&] { study->saveTestEvents(); })) eventsSaveDue = false;
    if (studySaveDue && writeToStudy([&] { study->saveDuringTest(); })) studySaveDue = false;
    return !eventsSaveDue && !studySaveDue;
}

void TErgoManager::onStopped(TErgoDriver*)
{
    notifyMessage(acquisitionLostMessage);
}

void TErgoManager::onError(TErgoDriver*, const char* message)
{
    notifyMessage(message);
}

void TErgoManager::onBeat(TOnlineQRSDetector*, TBeat* beat)
{
    averager->addBeat(*beat);
    if (protocolRunning) {
        const double start = signal->sampleToTime(startSample);
        if (beat->time < start) return;
        TBeat copy = *beat;
        copy.set(study->beats->getCount() + static_cast<int>(unwrittenBeats.size()), study->signal);
        copy.shiftTime(-start);
        // A beat the study's files refuse waits with the samples for space;
        // the live display hears of it all the same.
        if (!unwrittenBeats.empty() || !writeToStudy([&] { study->beats->addBeat(copy); }))
            unwrittenBeats.push_back(copy);
        if (copy.valid) {
            updateTrends(copy);
            notifyBeat(&copy);
        }
    } else if (beat->valid) {
        notifyBeat(beat);
    }
}

void TErgoManager::updateTrends(const TBeat& beat)
{
    const double t = beat.time;
    const double hr = beat.getValue(TBeat::bvHeartRate);
    if (hr > 0.0) {
        heartRate = heartRateSeeded ? 0.8 * heartRate + 0.2 * hr : hr;
        heartRateSeeded = true;
        trend(study, "BPM_TREND")->add(t, hr);
    }
    trend(study, "METS_TREND")->add(t, getStageMETs(currentStage));
    measureST(beat, t);
    ++stageBeatCount;
}

// --- ST measurement ----------------------------------------------------------

void TErgoManager::measureST(const TBeat& beat, double t)
{
    const double scale = 10.0 * study->signal->getLsb();
    if (automaticST) {
        measureAutomaticST(beat, t, scale);
    } else {
        measureCaliperST(t, scale);
    }
}

void TErgoManager::addStLevel(int lead, double t, double level)
{
    trend(study, leadName("STLEVEL_TREND", lead))->add(t, level);
    stLevelMeans[lead] = runningMean(stLevelMeans[lead], stLevelCounts[lead], level);
    ++stLevelCounts[lead];
}

void TErgoManager::addStSlope(int lead, double t, double slope)
{
    trend(study, leadName("STSLOPE_TREND", lead))->add(t, slope);
    stSlopeMeans[lead] = runningMean(stSlopeMeans[lead], stSlopeCounts[lead], slope);
    ++stSlopeCounts[lead];
}

void TErgoManager::measureAutomaticST(const TBeat& beat, double t, double scale)
{
    const int leads = std::min(beat.signal->getChannelCount(), maxLeads);
    const int trigger = averager->getTriggerIndex();
    const int length = averager->getLength();
    const int rr = signal->timeToSample(beat.getValue(TBeat::bvRR));
    const int tenMs = signal->timeToSample(0.01);
    const int eightyMs = signal->timeToSample(0.08);
    for (int i = 0; i < leads; ++i) {
        const Vector average = averager->getAverage(i);
        delineator->delineate(average, signal->getSamplingRate(), trigger, rr);
        if (delineator->qrsOnset == 0 || delineator->qrsEnd == 0) continue;
        const int iso = delineator->pEnd != 0 ? (delineator->pEnd + delineator->qrsOnset) / 2 : delineator->qrsOnset - tenMs;
        const int j = delineator->qrsEnd + tenMs;
        const int st = delineator->qrsEnd + eightyMs;
        // A point the delineator placed beyond the averaged beat has no
        // sample to read: the lead sits this beat out.
        if (!insideBeat(iso, length) || !insideBeat(j, length) || !insideBeat(st, length)) continue;
        const double level = (average.data[j] - average.data[iso]) * scale;
        const double slope = st > j ? (average.data[st] - average.data[j]) * scale / signal->sampleToTime(st - j) : 0.0;
        addStLevel(i, t, stLevelAveragers[i]->add(level));
        addStSlope(i, t, stSlopeAveragers[i]->add(slope));
    }
}

void TErgoManager::measureCaliperST(double t, double scale)
{
    const int trigger = averager->getTriggerIndex();
    const int length = averager->getLength();
    // The caliper buttons move the offsets without limit; keep each caliper
    // on a sample of the averaged beat.
    isoOffset = std::clamp(isoOffset, -trigger, length - 1 - trigger);
    jOffset = std::clamp(jOffset, -trigger, length - 1 - trigger);
    stOffset = std::clamp(stOffset, -trigger, length - 1 - trigger);
    const int iso = trigger + isoOffset;
    const int j = trigger + jOffset;
    const int st = trigger + stOffset;
    const int leads = std::min(study->signal->getChannelCount(), maxLeads);
    for (int i = 0; i < leads; ++i) {
        const Vector average = averager->getAverage(i);
        addStLevel(i, t, (average.data[st] - average.data[iso]) * scale);
        if (st > j) addStSlope(i, t, (average.data[st] - average.data[j]) * scale / study->signal->sampleToTime(st - j));
    }
}

void TErgoManager::resetStageMeans()
{
    for (int i = 0; i < maxLeads; ++i) {
        stLevelMeans[i] = 0.0;
        stSlopeMeans[i] = 0.0;
        stLevelCounts[i] = 0;
        stSlopeCounts[i] = 0;
    }
}

// --- protocol run ------------------------------------------------------------

void TErgoManager::startProtocol(const char* startDateTime)
{
    if (!QRSProcessing) throw ETextError("TErgoManager::startProtocol : QRSProcessing not enabled");
    // Every stage operation reads the current stage: a protocol without one
    // cannot run.
    if (protocol.getStageCount() == 0) throw ETextError("TErgoManager::startProtocol : protocol without stages");

    std::memset(study->recordingDateTime, 0, sizeof study->recordingDateTime);
    if (startDateTime) std::strncpy(study->recordingDateTime, startDateTime, sizeof study->recordingDateTime - 1);
    study->protocol->setType(protocol.getType());
    study->protocol->setMode(protocol.getMode());
    study->protocol->setName(protocol.getName());

    startSample = signal->getSampleCount();
    protocolRunning = true;
    ergometerRunning = false;
    currentStage = 0;
    stageStartTime = 0;
    phaseStartTime = 0;
    currentPhase = -1;
    stageBeatCount = 0;
    heartRate = 0.0;
    heartRateSeeded = false;
    stageMaxSystolic = stageMaxDiastolic = 0.0;
    resetStageMeans();
    notifyProtocolStarted();

    if (controller && !controller->start()) dropController();
    applyStageToController();
    ergometerRunning = true;
}

std::string TErgoManager::endOfStageText(int phase)
{
    const char* phaseName = phase == TErgoProtocolStage::REST       ? "Reposo"
                            : phase == TErgoProtocolStage::EXERCISE ? "Esfuerzo"
                                                                    : "Recuperación";
    const std::string name = i18n::translate(phaseName);
    if (protocol.getMode() != TErgoProtocol::STAGE) return name;

    int count = 0;
    if (phase == TErgoProtocolStage::REST) {
        count = ++restStageCount;
    } else if (phase == TErgoProtocolStage::EXERCISE) {
        count = ++exerciseStageCount;
    } else {
        count = ++recoveryStageCount;
    }
    // The catalogue's text carries the stage number where "%i" stands; it is
    // substituted here rather than handed to printf as a format.
    std::string text = i18n::translate("Fin de etapa %iº ");
    const size_t mark = text.find("%i");
    if (mark != std::string::npos) text.replace(mark, 2, std::to_string(count));
    return text + name;
}

void TErgoManager::goToStage(int index)
{
    if (!protocolRunning) return;
    const double now = getTestTime();
    // The next stage starts on the stage clock's whole second, so the closed
    // stage ends there: its stored duration and its end-of-stage event reach
    // exactly to the next stage's start, and the durations add up to every
    // stage's start on the study's time line. Measured to the instant instead,
    // each stage overlapped the next by the fraction of a second, and the
    // stored starts drifted ahead of the recording stage by stage. The last
    // stage has no successor and runs to the end of the recording.
    const double end = index < protocol.getStageCount() ? std::floor(now) : now;
    const double elapsed = end - stageStartTime;
    const TErgoProtocolStage closed = *protocol.getStage(currentStage);

    TErgoProtocol* run = study->protocol;
    TErgoProtocolStage* stored = run->insertStage(run->getStageCount());
    *stored = closed;
    stored->setDuration(elapsed);
    const int n = run->getStageCount();
    const size_t k = static_cast<size_t>(n - 1);

    auto setEntry = [&](const std::string& name, double v) {
        TValueArray* array = valueArray(study, name);
        array->values.resize(static_cast<size_t>(n), 0.0);
        array->values[k] = v;
    };
    setEntry("BPM_PER_STAGE", static_cast<int>(heartRate));
    setEntry("SYS_BP_PER_STAGE", static_cast<int>(stageMaxSystolic));
    setEntry("DIA_BP_PER_STAGE", static_cast<int>(stageMaxDiastolic));
    setEntry("METS_PER_STAGE", getStageMETs(currentStage));
    setEntry("DP_PER_STAGE", heartRate * stageMaxSystolic);
    const int leads = std::min(study->signal->getChannelCount(), maxLeads);
    for (int i = 0; i < leads; ++i) {
        setEntry(leadName("STLEVEL_PER_STAGE", i), stLevelMeans[i]);
        setEntry(leadName("STSLOPE_PER_STAGE", i), stSlopeMeans[i]);
    }

    const bool stageMode = protocol.getMode() == TErgoProtocol::STAGE;
    stageBeatCount = 0;
    heartRate = 0.0;
    heartRateSeeded = false;
    if (stageMode || closed.getPrintStage()) stageMaxSystolic = stageMaxDiastolic = 0.0;
    resetStageMeans();

    // One averaged beat per lead for the closed stage, behind whatever the
    // disk still holds back, so it lands in this stage's slot.
    TStageAverages closing;
    closing.length = averager->getLength();
    closing.firstSample = unwrittenAverages.empty() ? study->averages->getSampleCount()
                                                    : unwrittenAverages.back().firstSample + unwrittenAverages.back().length;
    closing.leads.resize(static_cast<size_t>(leads));
    for (int i = 0; i < leads; ++i) {
        const Vector average = averager->getAverage(i);
        closing.leads[static_cast<size_t>(i)].assign(average.data, average.data + closing.length);
    }
    unwrittenAverages.push_back(std::move(closing));

    closedStageText.clear();
    if (stageMode || closed.getPrintStage()) {
        const std::string text = endOfStageText(closed.getPhase());
        closedStageText = text;
        const double position = end > kStageEventSeconds ? end - kStageEventSeconds : 0.0;
        // The event joins the list at once, in its order among the
        // operator's events; a refused save of the list waits with the rest.
        if (!writeToStudy([&] { study->addTestEvent(position, kStageEventSeconds, text, closed.getPrintStage()); }))
            eventsSaveDue = true;
    }
    recordPendingSamples();

    if (index < protocol.getStageCount()) {
        currentStage = index;
        stageStartTime = static_cast<int>(end);
    }
    notifyStageChanged();
    const int phase = protocol.getStage(currentStage)->getPhase();
    if (phase != currentPhase) {
        phaseStartTime = static_cast<int>(end);
        currentPhase = phase;
    }
}

void TErgoManager::stopErgometerAtRest()
{
    if (controller && isStageAtRest() && ergometerRunning) {
        if (!controller->stop()) dropController();
        ergometerRunning = false;
    }
}

void TErgoManager::nextStage()
{
    if (!protocolRunning) return;
    if (currentStage >= protocol.getStageCount() - 1) return;
    goToStage(currentStage + 1);
    applyStageToController();
    if (protocol.getStage(currentStage)->getPhase() == TErgoProtocolStage::RECOVERY) stopErgometerAtRest();
    // Refused like any recording write: the operator is told, the test goes
    // on, and the save waits with what the disk held back.
    studySaveDue = true;
    recordPendingSamples();
}

void TErgoManager::goToRecovery()
{
    if (!protocolRunning) return;
    const int count = protocol.getStageCount();
    if (currentStage >= count - 1) return;
    int recovery = currentStage;
    while (recovery < count && protocol.getStage(recovery)->getPhase() != TErgoProtocolStage::RECOVERY) ++recovery;
    // Offered during any exercise stage: without a recovery stage ahead
    // there is nowhere to go.
    if (recovery >= count) return;
    goToStage(recovery);
    applyStageToController();
    stopErgometerAtRest();
}

void TErgoManager::endProtocol()
{
    // A second end would store the last stage twice.
    if (!protocolRunning) return;
    // A last try at what a full disk held back, while the test's end still
    // leaves room for it.
    recordPendingSamples();
    // The detector reports a complex seconds after it, once the complexes
    // after it are in: the last seconds recorded get their beats now, into
    // the last stage, before it closes.
    if (QRSProcessing) detector->finish();
    goToStage(protocol.getStageCount());
    protocolRunning = false;
    // While the disk refuses, the study file with the last stage's row and
    // the maxima joins what waits, so the finishing retry writes it or
    // names it; otherwise the new-study road saves it after the screen.
    if (recordingFailed) studySaveDue = true;

    const std::pair<const char*, const char*> maxima[] = {{"MAX_BPM", "BPM_PER_STAGE"},
                                                          {"MAX_SYS_BP", "SYS_BP_PER_STAGE"},
                                                          {"MAX_DIA_BP", "DIA_BP_PER_STAGE"},
                                                          {"MAX_METS", "METS_PER_STAGE"},
                                                          {"MAX_DP", "DP_PER_STAGE"}};
    for (const auto& [maxName, arrayName] : maxima) {
        TValue* max = value(study, maxName);
        max->value = 0.0;
        for (double v : valueArray(study, arrayName)->values) {
            if (v > max->value) max->value = v;
        }
    }
    value(study, "MAX_VO2")->value = 3.5 * value(study, "MAX_METS")->value;

    if (controller && !controller->stop()) dropController();
    notifyProtocolFinished();
}

bool TErgoManager::saveEvents()
{
    // Behind what the disk still holds back, like the end-of-stage events.
    if (!eventsSaveDue && writeToStudy([&] { study->saveTestEvents(); })) return true;
    eventsSaveDue = true;
    return false;
}

void TErgoManager::addBloodPressure(double systolic, double diastolic)
{
    if (!protocolRunning) return;
    const double t = getTestTime();
    trend(study, "SYS_BP_TREND")->add(t, systolic);
    trend(study, "DIA_BP_TREND")->add(t, diastolic);
    trend(study, "DP_TREND")->add(t, heartRate * systolic);
    if (systolic > stageMaxSystolic) stageMaxSystolic = systolic;
    if (diastolic > stageMaxDiastolic) stageMaxDiastolic = diastolic;
}

void TErgoManager::setTreadmillPause(bool paused)
{
    treadmillPaused = paused;
    applyStageToController();
}

void TErgoManager::dropController()
{
    notifyMessage(controllerLostMessage);
    controller = nullptr;
}

void TErgoManager::applyStageToController()
{
    if (!controller || protocol.getStageCount() == 0) return;
    const TErgoProtocolStage* stage = protocol.getStage(currentStage);
    bool ok = true;
    switch (protocol.getType()) {
    case TErgoProtocol::TREADMILL:
        ok = controller->setParameter("speed", treadmillPaused ? 0.0 : stage->getParameter("speed", "km/h"));
        if (ok) ok = controller->setParameter("incline", stage->getParameter("incline", "%"));
        controller->commit();
        break;
    case TErgoProtocol::ERGOMETER:
        ok = controller->setParameter("workload", stage->getParameter("workload", "watts"));
        controller->commit();
        break;
    default:
        break;
    }
    if (!ok) dropController();
}

// --- measurements ------------------------------------------------------------

bool TErgoManager::isStageAtRest()
{
    const TErgoProtocolStage* stage = protocol.getStage(currentStage);
    if (stage->getPhase() == TErgoProtocolStage::REST) return true;
    switch (protocol.getType()) {
    case TErgoProtocol::TREADMILL:
        return stage->getParameter("speed", "km/h") == 0.0 && stage->getParameter("incline", "%") == 0.0;
    case TErgoProtocol::ERGOMETER:
        return stage->getParameter("workload", "watts") == 0.0;
    default:
        return stage->getPhase() != TErgoProtocolStage::EXERCISE;
    }
}

double TErgoManager::getStageMETs(int index)
{
    if (index < 0 || index >= protocol.getStageCount()) return 0.0;
    const TErgoProtocolStage* stage = protocol.getStage(index);
    switch (protocol.getType()) {
    case TErgoProtocol::TREADMILL: {
        // The walking and running equations of the ACSM; 83.3333 m/min lies
        // just below 5 km/h, so 5 km/h already counts as running.
        const double s = stageValueForMETs(*stage, "speed") * 1000.0 / 60.0;
        const double g = stageValueForMETs(*stage, "incline") * 0.01;
        const double vo2 = s >= 83.3333 ? 0.2 * s + 0.9 * s * g + 3.5 : 0.1 * s + 1.8 * s * g + 3.5;
        return vo2 * 2.0 / 7.0;
    }
    case TErgoProtocol::ERGOMETER: {
        const double w = stageValueForMETs(*stage, "workload");
        const double weight = demographicNumber(study, "patient/weight");
        // Worked out per kilogram: a weight lighter than any person's (one
        // an earlier build stored, "1e-310") gives none, as no weight does,
        // rather than a quotient beyond any number.
        return weight >= bodymeasures::kMinWeightKg ? (10.8 * w / weight + 7.0) * 2.0 / 7.0 : 0.0;
    }
    default:
        return 0.0;
    }
}

double TErgoManager::getPredictedMaxBPM()
{
    return demographicNumber(study, "patient/trainingZoneMax");
}

double TErgoManager::getPredictedSubMaxBPM()
{
    return demographicNumber(study, "patient/trainingZoneSubMax");
}

int TErgoManager::getJToSTDistance()
{
    // Whole milliseconds in integer arithmetic: through seconds in floating
    // point, 21 samples at 250 Hz would come out as 83 ms.
    return (stOffset - jOffset) * 1000 / study->signal->getSamplingRate();
}

// --- notifications -----------------------------------------------------------

void TErgoManager::notifyData()
{
    for (IErgoManagerObserver* o : observers) o->onData();
}

void TErgoManager::notifyBeat(TBeat* beat)
{
    for (IErgoManagerObserver* o : observers) o->onBeat(beat);
}

void TErgoManager::notifyProtocolStarted()
{
    for (IErgoManagerObserver* o : observers) o->onProtocolStarted();
}

void TErgoManager::notifyStageChanged()
{
    for (IErgoManagerObserver* o : observers) o->onStageChanged();
}

void TErgoManager::notifyProtocolFinished()
{
    for (IErgoManagerObserver* o : observers) o->onProtocolFinished();
}

void TErgoManager::notifyMessage(const char* text)
{
    for (IErgoManagerObserver* o : observers) o->onMessage(text);
}

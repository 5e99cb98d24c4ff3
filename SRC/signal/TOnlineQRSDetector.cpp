#include "signal/TOnlineQRSDetector.h"

#include <algorithm>

#include "signal/IOnlineQRSDetectorObserver.h"
#include "signal/SampleMath.h"
#include "signal/TBeatList.h"
#include "signal/TSignal.h"
#include "signal/Vector.h"

namespace {

// Linear-phase low-pass (about unit gain below 5 Hz, half gain near 10 Hz at
// 250 Hz) that keeps the QRS energy but drops the mains and muscle noise a
// disconnected lead picks up, so a flat lead reads flat.
const double activityLowpass[48] = {
    -0.00416575, -0.00435634, -0.00486754, -0.00561775, -0.0064733,  -0.00725617,
    -0.00775638, -0.00774813, -0.00700871, -0.00533848, -0.00258033, 0.00136292,
    0.00651498,  0.01281743,  0.02012703,  0.02821945,  0.03679935,  0.04551617,
    0.05398476,  0.06180921,  0.06860835,  0.0740408,   0.07782786,  0.07977242,
    0.07977242,  0.07782786,  0.0740408,   0.06860835,  0.06180921,  0.05398476,
    0.04551617,  0.03679935,  0.02821945,  0.02012703,  0.01281743,  0.00651498,
    0.00136292,  -0.00258033, -0.00533848, -0.00700871, -0.00774813, -0.00775638,
    -0.00725617, -0.0064733,  -0.00561775, -0.00486754, -0.00435634, -0.00416575};

double leadFiducialTime(const TBeat& beat) { return beat.getLeadValue(0, TBeat::lvFiducial); }

// Ascending insertion before the first element that is not smaller.
void insertAscending(std::vector<double>& list, double value) {
    auto it = list.begin();
    while (it != list.end() && *it < value) ++it;
    list.insert(it, value);
}

}  // namespace

// ---------------------------------------------------------------- BeatData

void TOnlineQRSDetector::BeatData::clear() {
    fiducial = pPeak = qPeak = rPeak = sPeak = tPeak = absentPosition;
    qrsOnset = qrsEnd = qrsOnsetBound = qrsEndBound = absentPosition;
    pOnset = pEnd = tOnset = tEnd = absentPosition;
    pPolarity = qrsPolarity = tPolarity = 0;
}

// ---------------------------------------------------------------- TAverager

TOnlineQRSDetector::TAverager::TAverager(int capacity_) : values(capacity_, 0.0), capacity(capacity_) {}

double TOnlineQRSDetector::TAverager::add(double value) {
    double sum = 0.0;
    int count = 0;
    for (double v : values) {
        if (v > 0.0) {
            sum += v;
            ++count;
        }
    }
    const double m = count > 0 ? sum / count : 0.0;
    values[position] = value;
    position = (position + 1) % capacity;
    mean = m;
    return m;
}

void TOnlineQRSDetector::TAverager::reset() {
    position = 0;
    mean = 0.0;
    std::fill(values.begin(), values.end(), 0.0);
}

int TOnlineQRSDetector::TAverager::getCount() const {
    return static_cast<int>(std::count_if(values.begin(), values.end(), [](double v) { return v > 0.0; }));
}

// ---------------------------------------------------------------- detector

TOnlineQRSDetector::TOnlineQRSDetector() {
    std::fill(std::begin(lastDelivered), std::end(lastDelivered), absentPosition);
    std::fill(std::begin(activityCheckedPass), std::end(activityCheckedPass), -1);
    std::fill(std::begin(activityCached), std::end(activityCached), false);
}

TOnlineQRSDetector::~TOnlineQRSDetector() { delete rrAverager; }

void TOnlineQRSDetector::start(TSignal* signal_, double fromTime_, double toTime_) {
    signal = signal_;
    processed = signal->timeToSample(fromTime_);
    nextBeatId = 0;
    waitCount = 0;
    fromTime = fromTime_;
    toTime = toTime_ > fromTime_ ? toTime_ : 0.0;
    delete rrAverager;
    rrAverager = new TAverager(8);
    lastAveragedId = 0;
    hasLastBeat = false;
    hasHeldBeat = false;
    finishing = false;
    finished = false;
    std::fill(std::begin(lastDelivered), std::end(lastDelivered), absentPosition);
    std::fill(std::begin(activityCheckedPass), std::end(activityCheckedPass), -1);
}

void TOnlineQRSDetector::stop() {
    for (auto& queue : leadQueues) queue.clear();
    delete rrAverager;
    rrAverager = nullptr;
    hasHeldBeat = false;
}

double TOnlineQRSDetector::getProcessedTime() const { return signal ? signal->sampleToTime(processed) : 0.0; }

double TOnlineQRSDetector::getLatency() const { return signal ? signal->sampleToTime(latency) : 0.0; }

void TOnlineQRSDetector::addObserver(IOnlineQRSDetectorObserver* observer) { observers.push_back(observer); }

void TOnlineQRSDetector::removeObserver(IOnlineQRSDetectorObserver* observer) {
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

void TOnlineQRSDetector::notifyBeat(TBeat* beat) {
    // Walk by index over a list that an observer may shrink while notified:
    // an observer that removes itself must not make the next one skipped.
    for (std::size_t i = 0; i < observers.size();) {
        IOnlineQRSDetectorObserver* observer = observers[i];
        observer->onBeat(this, beat);
        if (i < observers.size() && observers[i] == observer) ++i;
    }
}

int TOnlineQRSDetector::getStepLength() const {
    return std::max(1, static_cast<int>(signal->getSamplingRate() * 0.2));
}

void TOnlineQRSDetector::process() {
    // The new samples go to the lead detectors in steps of one fixed length
    // counted from the start, never in the caller's blocks: thresholds taken
    // at a step's end and groups waiting a number of passes would otherwise
    // make the beats depend on how the acquisition happened to cut the
    // signal. What is left short of a whole step waits for the next call.
    if (finished) return;
    const int to = signal->getSampleCount() - latency;
    const int step = getStepLength();
    while (processed + step <= to) runPass(processed, processed + step);
}

void TOnlineQRSDetector::finish() {
    if (signal == nullptr || rrAverager == nullptr || finished) return;
    // The steps a longer recording would have been handed come first, as
    // they would have come, so that the beats before the end are the ones
    // it would have given; the rest, short of a step, ends the recording.
    const int end = signal->getSampleCount() - lookAhead;
    const int step = getStepLength();
    while (processed + step <= end) runPass(processed, processed + step);
    finishing = true;
    runPass(processed, std::max(processed, end));
    finishing = false;
    finished = true;
    // A premature beat waits for the next beat to tell a real one (followed
    // by a compensatory pause) from a false one. None will come: without the
    // RR that would decide it, it goes the way a next beat without an RR
    // sends it, stored as a false beat the review can restore.
    if (hasHeldBeat) {
        heldBeat.classId = -1;
        heldBeat.valid = false;
        emitBeat(heldBeat, false);
        hasHeldBeat = false;
    }
}

void TOnlineQRSDetector::runPass(int from, int to) {
    const int channels = signal->getChannelCount();
    const int capacity = signal->getBlockSize();
    scratch.resize(static_cast<std::size_t>(capacity) * channels);
    BeatData* arrays[16];
    int counts[16] = {};
    for (int lead = 0; lead < channels; ++lead) {
        arrays[lead] = scratch.data() + static_cast<std::size_t>(lead) * capacity;
        counts[lead] = detectLead(lead, from, to, arrays[lead]);
    }
    ++activityPass;
    fuseDetections(arrays, counts);
    processed = to;
}

bool TOnlineQRSDetector::isLeadActive(int lead, double t) const {
    const int rate = signal->getSamplingRate();
    const int resolution = signal->getResolution();

    // Three seconds low-passed (the full convolution, advanced by half the
    // kernel with zero fill): the spread of its values, the 24 zeros of the
    // fill included. Each output adds its products in ascending tap order
    // from 0, as the vector convolution does, whether it is computed here or
    // taken from the lead's previous window, where the same samples gave it.
    // The buffers are the previous window's, swapped back and forth: this
    // runs for every lead at every beat.
    constexpr int taps = 48;
    const int start = static_cast<int>((t - 2.0) * rate);
    const int count = static_cast<int>(rate * 3.0);
    std::vector<double>& samples = activityScratch.samples;
    samples.resize(static_cast<std::size_t>(count));
    signal->getSamples(lead, start, count, samples.data());

    // The second around t that tells clipping lies inside those three.
    const int clipStart = static_cast<int>((t - 0.5) * rate);
    const int clipCount = static_cast<int>(rate * 1.0);
    const double* clip = nullptr;
    if (clipStart >= start && clipStart + clipCount <= start + count) {
        clip = samples.data() + (clipStart - start);
    } else {
        activityScratch.filtered.resize(static_cast<std::size_t>(clipCount));
        signal->getSamples(lead, clipStart, clipCount, activityScratch.filtered.data());
        clip = activityScratch.filtered.data();
    }
    if (isLeadSaturated(clip, clipCount, rate, resolution)) return false;

    TActivityWindow& window = activityWindows[lead];
    const int fullSize = count + taps - 1;
    std::vector<double>& full = activityScratch.filtered;
    full.resize(static_cast<std::size_t>(fullSize));
    // Outputs whose every tap falls inside both windows on equal samples.
    int reuseFrom = 0, reuseTo = 0;
    if (window.valid && static_cast<int>(window.samples.size()) == count) {
        const int shift = start - window.start;  // previous index = index + shift
        const int first = std::max(0, -shift), last = std::min(count, count - shift);
        if (first < last && std::equal(samples.begin() + first, samples.begin() + last,
                                       window.samples.begin() + (first + shift))) {
            reuseFrom = std::max(first + taps - 1, taps - 1);
            reuseTo = std::min(last, count);
            for (int i = reuseFrom; i < reuseTo; ++i) full[i] = window.filtered[i + shift];
        }
    }
    for (int i = 0; i < fullSize; ++i) {
        if (i >= reuseFrom && i < reuseTo) continue;
        double sum = 0.0;
        for (int j = std::max(0, i - count + 1); j <= std::min(taps - 1, i); ++j) sum += activityLowpass[j] * samples[i - j];
        full[i] = sum;
    }
    double lo = 0.0, hi = 0.0;  // the zero fill
    for (int i = taps / 2; i < fullSize; ++i) {
        lo = std::min(lo, full[i]);
        hi = std::max(hi, full[i]);
    }
    window.start = start;
    window.valid = true;
    std::swap(window.samples, samples);
    std::swap(window.filtered, full);
    return hi - lo >= static_cast<double>(samplemath::resolutionCounts(resolution) >> 5);
}

bool TOnlineQRSDetector::couldStillDeliver(int lead, int32_t groupFiducial) {
    // A lead that has not delivered a detection for three seconds before this
    // group is silent (muted, electrode off, or too flat to detect on): the
    // group is not held back for it.
    const int32_t recent = groupFiducial - 3 * signal->getSamplingRate();
    if (!isPresent(lastDelivered[lead]) || lastDelivered[lead] < recent) return false;
    if (activityCheckedPass[lead] != activityPass) {
        activityCheckedPass[lead] = activityPass;
        activityCached[lead] = isLeadActive(lead, signal->sampleToTime(groupFiducial));
    }
    return activityCached[lead];
}

void TOnlineQRSDetector::fuseDetections(BeatData* const* arrays, const int* counts) {
    const int channels = signal->getChannelCount();
    for (int lead = 0; lead < channels; ++lead) {
        for (int i = 0; i < counts[lead]; ++i) {
            leadQueues[lead].push_back(arrays[lead][i]);
            lastDelivered[lead] = arrays[lead][i].fiducial;
        }
    }

    // Detections within the refractory period of the last beat can only be
    // late echoes of it.
    if (hasLastBeat) {
        const double t = leadFiducialTime(lastBeat);
        if (t > 0.0) {
            const int limit = signal->timeToSample(t + 0.2);
            for (int lead = 0; lead < channels; ++lead) {
                auto& queue = leadQueues[lead];
                while (!queue.empty() && queue.front().fiducial < limit) queue.pop_front();
            }
        }
    }

    const int window = static_cast<int>(signal->getSamplingRate() * 0.075);
    // A detection is fused once some lead has a later one queued: the leads
    // that are slower to report it have then had their chance. At the end
    // of the recording every lead has reported all it will.
    const std::size_t ahead = finishing ? 1 : 2;
    for (;;) {
        bool someLeadAhead = false;
        for (int lead = 0; lead < channels; ++lead) {
            if (leadQueues[lead].size() >= ahead) someLeadAhead = true;
        }
        if (!someLeadAhead) return;

        int n = 0;
        int earliest = -1;
        for (int lead = 0; lead < channels; ++lead) {
            if (leadQueues[lead].empty()) continue;
            ++n;
            if (earliest < 0 || leadQueues[lead].front().fiducial < leadQueues[earliest].front().fiducial) earliest = lead;
        }
        const int32_t earliestFiducial = leadQueues[earliest].front().fiducial;

        // With many leads a group that few leads have reported yet may be
        // completed by the others in the next pass. Only leads that are
        // detecting can complete it: counting silent or muted leads here made
        // every group wait two passes and capped the rate that could be
        // followed.
        if (channels > 4 && waitCount < 2 && !finishing) {
            int waitable = 0;
            for (int lead = 0; lead < channels; ++lead) {
                if (leadQueues[lead].empty() && couldStillDeliver(lead, earliestFiducial)) ++waitable;
            }
            if (waitable > 0 && n <= (n + waitable) / 2) {
                ++waitCount;
                return;
            }
        }
        waitCount = 0;

        BeatData records[16];
        bool takingPart[16] = {};
        std::vector<int32_t> fiducials;
        for (int lead = 0; lead < channels; ++lead) {
            if (!leadQueues[lead].empty() && leadQueues[lead].front().fiducial - earliestFiducial <= window) {
                takingPart[lead] = true;
                records[lead] = leadQueues[lead].front();
                auto it = fiducials.begin();
                while (it != fiducials.end() && *it < records[lead].fiducial) ++it;
                fiducials.insert(it, records[lead].fiducial);
            } else {
                records[lead].clear();
            }
        }
        const int32_t median = fiducials[fiducials.size() / 2];
        for (int lead = 0; lead < channels; ++lead) records[lead].fiducial = median;

        buildBeat(records, takingPart);

        for (int lead = 0; lead < channels; ++lead) {
            if (takingPart[lead]) leadQueues[lead].pop_front();
        }
    }
}

void TOnlineQRSDetector::emitBeat(TBeat& beat, bool real) {
    beat.id = nextBeatId++;
    beatList->addBeat(beat);
    notifyBeat(&beat);
    if (real) {
        lastBeat = beat;
        hasLastBeat = true;
    }
}

void TOnlineQRSDetector::buildBeat(BeatData* records, const bool* takingPart) {
    if (beatList == nullptr) return;
    const int channels = signal->getChannelCount();
    const double t = signal->sampleToTime(records[0].fiducial);
    if (t < fromTime) return;
    if (toTime > 0.0 && t > toTime) return;
    if (hasLastBeat) {
        const double tl = leadFiducialTime(lastBeat);
        if (tl > 0.0 && !(tl + 0.2 < t)) return;
    }

    if (hasHeldBeat) {
        const double th = leadFiducialTime(heldBeat);
        if (th > 0.0 && t <= th + 0.15) hasHeldBeat = false;
    }

    // Agreement among the leads that carry an ECG: a beat that too few of
    // them saw is noise in one lead.
    int active = 0;
    if (channels > 1) {
        for (int lead = 0; lead < channels; ++lead) {
            if (isLeadActive(lead, t)) {
                ++active;
            } else {
                const int32_t median = records[lead].fiducial;
                records[lead].clear();
                records[lead].fiducial = median;
            }
        }
    } else if (records[0].qrsPolarity != 0) {
        // A single lead has no other lead to agree with; it counts as active
        // once its complex was delineated (otherwise no one-lead signal could
        // ever yield a beat).
        active = 1;
    }
    int polarized = 0;
    for (int lead = 0; lead < channels; ++lead) {
        if (records[lead].qrsPolarity != 0) ++polarized;
    }
    const double ratio = active > 0 ? static_cast<double>(polarized) / active : 0.0;
    if (ratio < 0.2) return;

    TBeat beat(nextBeatId, signal);
    std::vector<double> candidates;
    auto time = [this](int32_t position) { return signal->sampleToTime(position); };
    for (int lead = 0; lead < channels; ++lead) {
        const BeatData& r = records[lead];
        beat.setLeadValue(lead, TBeat::lvFiducial, time(r.fiducial));
        if (isPresent(r.pPeak)) beat.setLeadValue(lead, TBeat::lvP, time(r.pPeak));
        if (isPresent(r.qPeak)) beat.setLeadValue(lead, TBeat::lvQ, time(r.qPeak));
        if (isPresent(r.rPeak)) beat.setLeadValue(lead, TBeat::lvR, time(r.rPeak));
        if (isPresent(r.sPeak)) beat.setLeadValue(lead, TBeat::lvS, time(r.sPeak));
        if (isPresent(r.tPeak)) beat.setLeadValue(lead, TBeat::lvT, time(r.tPeak));
        beat.setLeadValue(lead, TBeat::lvPPolarity, r.pPolarity);
        beat.setLeadValue(lead, TBeat::lvQRSPolarity, r.qrsPolarity);
        beat.setLeadValue(lead, TBeat::lvTPolarity, r.tPolarity);

        const bool p = isPresent(r.pPeak), q = isPresent(r.qPeak), rr = isPresent(r.rPeak);
        const bool s = isPresent(r.sPeak), tw = isPresent(r.tPeak);
        if (q && s) {
            beat.setLeadValue(lead, TBeat::lvQRSWidth, (time(r.sPeak) + 0.02) - (time(r.qPeak) - 0.01));
        } else if (rr && s) {
            beat.setLeadValue(lead, TBeat::lvQRSWidth, (time(r.sPeak) + 0.02) - (time(r.rPeak) - 0.02));
        } else if (q && rr) {
            beat.setLeadValue(lead, TBeat::lvQRSWidth, (time(r.rPeak) + 0.02) - (time(r.qPeak) - 0.01));
        }
        if (p && q) beat.setLeadValue(lead, TBeat::lvPRInterval, (time(r.qPeak) - 0.01) - (time(r.pPeak) + 0.01));
        if (q && tw) {
            beat.setLeadValue(lead, TBeat::lvQTInterval, (time(r.tPeak) + 0.1) - (time(r.qPeak) - 0.01));
        } else if (rr && tw) {
            beat.setLeadValue(lead, TBeat::lvQTInterval, (time(r.tPeak) + 0.1) - (time(r.rPeak) - 0.02));
        }

        if (hasLastBeat) {
            double d;
            if (rr && time(r.rPeak) > 0.0 && lastBeat.hasLeadValue(lead, TBeat::lvR)) {
                d = time(r.rPeak) - lastBeat.getLeadValue(lead, TBeat::lvR);
            } else {
                d = time(r.fiducial) - lastBeat.getLeadValue(lead, TBeat::lvFiducial);
            }
            if (d > 0.0) insertAscending(candidates, d);
        }
        beat.setLeadValue(lead, TBeat::lvDetected, takingPart[lead] ? 1.0 : 0.0);
    }

    // Integer means of the positions over the leads where they are present;
    // a mean of 0 counts as absent.
    auto meanOf = [&](int32_t BeatData::*field) {
        int32_t sum = 0;
        int32_t count = 0;
        for (int lead = 0; lead < channels; ++lead) {
            if (isPresent(records[lead].*field)) {
                sum += records[lead].*field;
                ++count;
            }
        }
        return count > 0 ? sum / count : 0;
    };
    const int32_t meanFiducial = meanOf(&BeatData::fiducial);
    const int32_t meanP = meanOf(&BeatData::pPeak);
    const int32_t meanQ = meanOf(&BeatData::qPeak);
    const int32_t meanR = meanOf(&BeatData::rPeak);
    const int32_t meanS = meanOf(&BeatData::sPeak);
    const int32_t meanT = meanOf(&BeatData::tPeak);
    double begin;
    if (meanP != 0) begin = time(meanP) - 0.05;
    else if (meanQ != 0) begin = time(meanQ) - 0.1;
    else if (meanR != 0) begin = time(meanR) - 0.15;
    else begin = time(meanFiducial) - 0.2;
    double end;
    if (meanT != 0) end = time(meanT) + 0.1;
    else if (meanS != 0) end = time(meanS) + 0.15;
    else if (meanR != 0) end = time(meanR) + 0.2;
    else end = time(meanFiducial) + 0.25;
    beat.time = begin;
    beat.duration = end - begin;

    const double rr = candidates.empty() ? 0.0 : candidates[candidates.size() / 2];
    beat.setValue(TBeat::bvRR, rr);
    beat.setValue(TBeat::bvMeanRR, rr);
    beat.setValue(TBeat::bvHeartRate, rr > 0.0 ? 60.0 / rr : 0.0);

    if (nextBeatId == 0) {
        emitBeat(beat, true);
        return;
    }

    bool regular = true;
    const double m = lastBeat.getValue(TBeat::bvMeanRR);
    if (ratio < 0.6 && rr > 0.0 && rr < 1.0 && m > 0.0 && m < 2.0) {
        if (ratio >= 0.4) {
            if (rr < 0.5 * m) return;
            if (rr < 0.75 * m) regular = false;
        } else {
            if (rr < 0.6 * m) return;
            if (rr < 0.85 * m) regular = false;
        }
    }

    if (hasHeldBeat) {
        const double q = (rr > 0.0 && m > 0.0) ? rr / m : 0.0;
        if (q <= 1.7 || q >= 4.0) {
            heldBeat.classId = -1;
            heldBeat.valid = false;
            emitBeat(heldBeat, false);
        } else {
            heldBeat.classId = 0;
            heldBeat.valid = true;
            const double heldRR = heldBeat.getValue(TBeat::bvRR);
            emitBeat(heldBeat, true);
            beat.setValue(TBeat::bvRR, rr - heldRR);
        }
        hasHeldBeat = false;
    }

    const int n = nextBeatId;
    double mean;
    if (n >= 8 && n - lastAveragedId <= 3) {
        mean = rrAverager->getMean();
        if ((mean == 0.0 || (rr > 0.0 && rr < 2.0 && 0.7 * mean < rr && rr < 1.4 * mean)) && regular) {
            mean = rrAverager->add(rr);
            lastAveragedId = n;
        }
    } else {
        if (n - lastAveragedId > 3) rrAverager->reset();
        mean = 0.0;
        if (rr > 0.0 && rr < 2.0) {
            mean = rrAverager->add(rr);
            lastAveragedId = n;
        }
    }
    beat.setValue(TBeat::bvMeanRR, mean);
    beat.setValue(TBeat::bvHeartRate,
                  (getProcessedTime() > 5.0 && rrAverager->getCount() >= 4 && mean > 0.0) ? 60.0 / mean : 0.0);

    if (regular) {
        emitBeat(beat, true);
    } else {
        heldBeat = beat;
        hasHeldBeat = true;
    }
}

bool TOnlineQRSDetector::isLeadSaturated(const double* w, int size, int rate, int resolution) {
    double lo = w[0];
    double hi = w[0];
    for (int i = 1; i < size; ++i) {
        if (w[i] > hi) hi = w[i];
        else if (w[i] < lo) lo = w[i];
    }
    lo += 2.0;
    hi -= 2.0;
    const double half = static_cast<double>(samplemath::resolutionCounts(resolution - 2));
    if (hi < half && lo > -half) return false;

    int lowRuns = 0, highRuns = 0, lowSum = 0, highSum = 0;
    int lowRun = 0, highRun = 0;
    auto closeRun = [](int& run, int& runs, int& sum) {
        if (run >= 2) {
            ++runs;
            sum += run;
        }
        run = 0;
    };
    for (int i = 0; i < size; ++i) {
        if (w[i] <= lo) ++lowRun;
        else closeRun(lowRun, lowRuns, lowSum);
        if (w[i] >= hi) ++highRun;
        else closeRun(highRun, highRuns, highSum);
    }
    closeRun(lowRun, lowRuns, lowSum);
    closeRun(highRun, highRuns, highSum);
    // Only an extreme out near a rail can be clipping: a tall, clean R wave
    // takes the window beyond half the range, and its quiet baseline then
    // sits within 2 counts of the other extreme for most of the second.
    const bool lowRail = lo <= -half;
    const bool highRail = hi >= half;
    if ((lowRail && lowRuns >= 4) || (highRail && highRuns >= 4)) return true;
    const int limit = (rate * 35) / 100;
    return (lowRail && lowSum > limit) || (highRail && highSum > limit);
}

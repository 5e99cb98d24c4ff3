#include "signal/TOnlineWaveletQRSDetector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "signal/TBufferedSignal.h"
#include "signal/TConvolutionStreamFilter.h"
#include "signal/TSignal.h"
#include "signal/FilterTables.h"
#include "signal/SampleMath.h"

namespace {

using BeatData = TOnlineQRSDetector::BeatData;
using LeadState = TOnlineWaveletQRSDetector<short>::LeadState;
using TMarker = TOnlineWaveletQRSDetector<short>::TMarker;

int sign(int x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }
int toSamples(double x) { return static_cast<int>(x); }

using TScaleHistory = TOnlineWaveletQRSDetector<short>::TScaleHistory;

// One detectLead call on one lead: the marking, pairing and delineation of
// the block with the lead's thresholds of this call.
class TLeadPass {
public:
    TLeadPass(LeadState& state, const TScaleHistory& w, const double* thr) : S(state), W(w), marker(*state.marker) {
        thr1 = thr[0];
        thr2 = thr[1];
        thr3 = thr[2];
        thr4 = thr[3];
    }

    // last: the block ends the recording; every complex found is settled
    // and the one that waits for the next complex is reported too.
    int run(int from, int end, BeatData* out, int capacity, bool last);

private:
    int W1(int k) const { return W.at(0, k); }
    int W2(int k) const { return W.at(1, k); }
    int W3(int k) const { return W.at(2, k); }
    int W4(int k) const { return W.at(3, k); }
    // A local extremum seen n samples away on each side.
    bool ext(int s, int k, int n) const {
        const int v = W.at(s, k), a = W.at(s, k - n), b = W.at(s, k + n);
        return (v > a && v > b) || (v < a && v < b);
    }
    int mark(int k) const { return marker.get(k); }
    // First marked sample in (after, before); -1 when none.
    int nextMarked(int after, int before) const {
        for (int k = after + 1; k < before; ++k) {
            if (marker.get(k) != 0) return k;
        }
        return -1;
    }
    void markMaxima(double t2, double t3, double t4, int a, int b);
    void markLines(double t2, double t3, double t4, int a, int b);
    void clearIsolated(int a, int b);
    void clearRedundant(int a, int b);
    BeatData delineate(int r0, int nextR, double meanRR);

    LeadState& S;
    const TScaleHistory& W;
    TMarker& marker;
    double thr1, thr2, thr3, thr4;
    // The last block of a recording: the coarsest scale ends two samples
    // after it, and nothing is recorded beyond.
    bool lastBlock = false;
    int blockEnd = 0;
};

void TLeadPass::markMaxima(double t2, double t3, double t4, int a, int b) {
    markLines(t2, t3, t4, a, b);
    clearIsolated(a, b);
    clearRedundant(a, b);
}

void TLeadPass::markLines(double t2, double t3, double t4, int a, int b) {
    const double L = S.lineWindow * S.rate;
    for (int k = a; k < b; ++k) {
        const int w4 = W4(k);
        if (!(std::abs(w4) >= t4 && ext(3, k, 2))) continue;
        for (int j = toSamples(k - L); j <= k + L; ++j) {
            const int w3 = W3(j);
            if (sign(w3) != sign(w4) || !(std::abs(w3) >= t3) || !(ext(2, j, 2) || ext(2, j, 3))) continue;
            for (int i = toSamples(j - L); i <= j + L; ++i) {
                const int w2 = W2(i);
                if (sign(w2) == sign(w3) && std::abs(w2) >= t2 && (ext(1, i, 2) || ext(1, i, 3) || ext(1, i, 4))) {
                    marker.set(i, sign(w2));
                }
            }
        }
    }
}

// A slope without an opposite slope close by is no complex.
void TLeadPass::clearIsolated(int a, int b) {
    const double isolation = 0.15 * S.rate;
    for (int k = a; k < b; ++k) {
        const int m = mark(k);
        if (m == 0) continue;
        bool paired = false;
        for (int j = toSamples(k - isolation); j <= k + isolation && !paired; ++j) {
            if (mark(j) == -m) paired = true;
        }
        if (!paired) marker.clear(k);
    }
}

// Of maxima of one sign close together only the strongest on W3 stays.
void TLeadPass::clearRedundant(int a, int b) {
    const double V = S.redundancyWindow * S.rate;
    for (int k = a; k < b; ++k) {
        for (int i = toSamples(k - V); i <= k + V && mark(k) != 0; ++i) {
            if (i == k || mark(i) != mark(k)) continue;
            if (std::abs(W3(i)) > std::abs(W3(k))) marker.clear(k);
            else marker.clear(i);
        }
    }
}

int TLeadPass::run(int from, int end, BeatData* out, int capacity, bool last) {
    lastBlock = last;
    blockEnd = end;
    int count = 0;
    // A flat lead (electrode off, lead muted, a pause longer than the 4 s
    // the thresholds look back) has nothing to detect; its marker keeps
    // moving so detection resumes as soon as the ECG returns. Flat is judged
    // on the scales that mark: the finest, used for nothing else, carries
    // mostly the quantisation noise and kept a quiet baseline above the
    // floor, whose noise then lined up across the others as complexes.
    const double minThr = 0.005 * static_cast<double>(samplemath::resolutionCounts(S.resolution));
    const bool flat = !(thr2 > minThr || thr3 > minThr || thr4 > minThr);
    if (flat && !last) {
        marker.advance(end - from);
        return 0;
    }
    // The maxima lines of this block may mark samples up to two line
    // windows on either side of it, so a mark is settled only once the
    // block after it has been marked too. A mark is checked for an opposite
    // partner only when every mark within reach of it is settled, for a
    // stronger neighbour of its sign only when those are checked, and the
    // pairs are formed only from marks no later check can clear; a search
    // back, which reaches a little beyond the complex it precedes, stays
    // clear of the marks still open. Checking a mark before the samples
    // after it were seen cleared both slopes of a QRS that a block end cut
    // in two, and the search back that followed took P and T waves for
    // beats.
    if (!flat) markLines(thr2, thr3, thr4, from, end);
    const int lineReach = toSamples(2.0 * S.lineWindow * S.rate) + 2;
    const int isolationReach = toSamples(0.15 * S.rate) + 1;
    const int redundancyReach = toSamples(S.redundancyWindow * S.rate) + 1;
    const int windowStart = marker.getOrigin() - marker.getHalfLength();
    // At the end of the recording no later mark will come: every mark is
    // checked and may pair.
    const int isolationTo = last ? end + lineReach : end - lineReach - isolationReach;
    if (S.isolationCheckedTo < isolationTo) {
        clearIsolated(std::max(S.isolationCheckedTo, windowStart), isolationTo);
        S.isolationCheckedTo = isolationTo;
    }
    const int redundancyTo = last ? isolationTo : isolationTo - redundancyReach;
    if (S.redundancyCheckedTo < redundancyTo) {
        clearRedundant(std::max(S.redundancyCheckedTo, windowStart), redundancyTo);
        S.redundancyCheckedTo = redundancyTo;
    }
    // A search back ends 0.15 s before the complex that set it off, and its
    // own check for stronger neighbours reaches the redundancy window beyond.
    const int searchBackReach = std::max(0, redundancyReach - isolationReach) + 1;
    const int settled = last ? redundancyTo : redundancyTo - redundancyReach - searchBackReach;
    if (!S.hasCandidate) {
        const int c = nextMarked(S.lastExamined, settled);
        if (c >= 0) {
            S.candidate = c;
            S.hasCandidate = true;
        }
    }
    bool searchedBack = false;
    while (S.hasCandidate) {
        int c = S.candidate;
        const int n = nextMarked(c, settled);
        if (n < 0) break;
        if (mark(c) == mark(n) || n - c >= 0.15 * S.rate) {
            marker.clear(c);
            S.candidate = n;
            continue;
        }
        // The reference point is the zero crossing of W2 between the pair.
        int R = toSamples((c + n) / 2.0);
        if (mark(c) > mark(n)) {
            int j = c;
            while (j <= n && !(W2(j) < 0)) ++j;
            if (W2(j) < 0) R = j;
        } else {
            int j = c;
            while (j <= n && !(W2(j) > 0)) ++j;
            if (W2(j) > 0) R = j;
        }
        const double RR = S.hasPrevious ? (R - S.previousR) * S.period : 0.0;
        if (RR > 0.0 && RR < 0.15) {
            marker.clear(c);
            marker.clear(n);
        } else {
            if (!searchedBack && RR > 1.4 * S.meanRR) {
                // A long gap may hide a smaller complex: look again between
                // the two with lower thresholds before taking the late one.
                markMaxima(0.7 * thr2, 0.7 * thr3, 0.7 * thr4, toSamples(S.previousR + 0.15 * S.rate),
                           toSamples(R - 0.15 * S.rate));
                searchedBack = true;
                int i = S.previousR;
                while (i < settled && mark(i) == 0) ++i;
                S.lastExamined = i;
                const int next = nextMarked(i, settled);
                if (next < 0) {
                    S.hasCandidate = false;
                    break;
                }
                S.candidate = next;
                continue;
            }
            if (S.hasPrevious && count < capacity) out[count++] = delineate(S.previousR, R, S.meanRR);
            S.previousR = R;
            S.hasPrevious = true;
            searchedBack = false;
            if (RR > 0.15 && RR < 2.0) S.meanRR = 0.8 * S.meanRR + 0.2 * RR;
        }
        S.lastExamined = n;
        const int next = nextMarked(n, settled);
        if (next < 0) {
            S.hasCandidate = false;
            break;
        }
        S.candidate = next;
    }
    // The last complex has no next one to wait for: its waves are looked for
    // in what was recorded after it.
    if (last && S.hasPrevious && count < capacity) {
        out[count++] = delineate(S.previousR, end + toSamples(0.1 * S.rate) - 2, S.meanRR);
        S.hasPrevious = false;
    }
    marker.advance(end - from);
    return count;
}

BeatData TLeadPass::delineate(int r0, int nextR, double meanRR) {
    const double rate = S.rate;
    BeatData d;
    d.clear();
    d.fiducial = r0;
    auto present = [](int32_t p) { return TOnlineQRSDetector::isPresent(p); };

    // QRS: the strongest positive and negative W2 maxima around R0.
    int maxV = 0, minV = 0, kMax = -1, kMin = -1;
    for (int k = toSamples(r0 - 0.1 * rate); k <= r0 + 0.1 * rate; ++k) {
        if (!(ext(1, k, 2) || ext(1, k, 3))) continue;
        const int v = W2(k);
        if (v > maxV) {
            maxV = v;
            kMax = k;
        } else if (v < minV) {
            minV = v;
            kMin = k;
        }
    }
    if (kMax >= 0 && kMin >= 0) {
        const double side = 0.05 * rate;
        auto extremum2 = [this](int k) { return ext(1, k, 2) || ext(1, k, 3); };
        if (kMin < kMax) {
            d.qrsPolarity = 1;
            int j = kMin;
            while (j <= kMax && !(W2(j) > 0)) ++j;
            d.rPeak = std::abs(W2(j)) >= std::abs(W2(j - 1)) ? j - 1 : j;
            // S side: the deepest negative maximum just after the upstroke.
            int sIdx = -1;
            double sVal = -0.1 * thr2;
            for (int k = kMax; k <= kMax + side; ++k) {
                if (extremum2(k) && W2(k) < sVal) {
                    sVal = W2(k);
                    sIdx = k;
                }
            }
            if (sIdx >= 0 && sIdx > kMax) {
                d.qrsEndBound = toSamples(sIdx + 0.005 * rate);
                int k = kMax;
                while (k < sIdx && !(W2(k) < 0)) ++k;
                if (W2(k) < 0) d.sPeak = k - 1;
            } else if (sIdx < 0) {
                d.qrsEndBound = toSamples(kMax + side - 0.01 * rate);
            }
            // Q side: the highest positive maximum just before.
            int qIdx = -1;
            double qVal = 0.1 * thr2;
            for (int k = kMin; k >= kMin - side; --k) {
                if (extremum2(k) && W2(k) > qVal) {
                    qVal = W2(k);
                    qIdx = k;
                }
            }
            if (qIdx >= 0 && qIdx < kMin) {
                d.qrsOnsetBound = toSamples(qIdx - 0.005 * rate);
                int k = kMin;
                while (k > qIdx && W2(k) <= 0) --k;
                if (W2(k) > 0) d.qPeak = k + 1;
            } else if (qIdx < 0) {
                d.qrsOnsetBound = toSamples(kMin - side + 0.01 * rate);
            }
        } else {
            d.qrsPolarity = -1;
            int c = kMax;
            while (c <= kMin && !(W2(c) < 0)) ++c;
            if (std::abs(W2(c)) >= std::abs(W2(c - 1))) c = c - 1;
            int earlierR = TOnlineQRSDetector::absentPosition;
            int laterR = TOnlineQRSDetector::absentPosition;
            int a = -1;
            double aVal = -0.1 * thr2;
            for (int k = kMax; k >= kMax - side; --k) {
                if (extremum2(k) && W2(k) < aVal) {
                    aVal = W2(k);
                    a = k;
                }
            }
            if (a >= 0 && a < kMax) {
                d.qrsOnsetBound = toSamples(a - 0.005 * rate);
                int j = kMax;
                while (j > a && W2(j) >= 0) --j;
                if (W2(j) < 0) earlierR = j + 1;
            } else if (a < 0) {
                d.qrsOnsetBound = toSamples(kMax - side + 0.01 * rate);
            }
            int b = -1;
            double bVal = 0.1 * thr2;
            for (int k = kMin; k <= kMin + side; ++k) {
                if (extremum2(k) && W2(k) > bVal) {
                    bVal = W2(k);
                    b = k;
                }
            }
            if (b >= 0 && b > kMin) {
                d.qrsEndBound = toSamples(b + 0.005 * rate);
                int j = kMin;
                while (j < b && W2(j) <= 0) ++j;
                if (W2(j) > 0) laterR = j - 1;
            } else if (b < 0) {
                d.qrsEndBound = toSamples(kMin + side - 0.01 * rate);
            }
            if (present(earlierR)) {
                d.rPeak = earlierR;
                d.sPeak = c;
            } else if (present(laterR)) {
                d.qPeak = c;
                d.rPeak = laterR;
            } else {
                d.qPeak = d.sPeak = c;
            }
        }
    }

    // P wave on W4, before the QRS and after the previous beat's waves.
    {
        int base;
        double startOffset, endOffset;
        if (present(d.qrsOnsetBound)) {
            base = d.qrsOnsetBound;
            startOffset = 0.25;
            endOffset = 0.005;
        } else if (present(d.qPeak)) {
            base = d.qPeak;
            startOffset = 0.25;
            endOffset = 0.01;
        } else if (present(d.rPeak)) {
            base = d.rPeak;
            startOffset = 0.3;
            endOffset = 0.05;
        } else {
            base = r0;
            startOffset = 0.3;
            endOffset = 0.05;
        }
        const int start = (S.hasWaveEnd && S.waveEnd > r0 - 0.3 * rate) ? toSamples(S.waveEnd + 0.05 * rate)
                                                                          : toSamples(base - startOffset * rate);
        const int stop = toSamples(base - endOffset * rate);
        int pMax = 0, pMin = 0, pMaxIdx = -1, pMinIdx = -1;
        for (int k = start; k <= stop; ++k) {
            const int v = W4(k);
            if (!(std::abs(v) > 0.3 * thr4 && ext(3, k, 2))) continue;
            if (v > pMax) {
                pMax = v;
                pMaxIdx = k;
            }
            if (v < pMin) {
                pMin = v;
                pMinIdx = k;
            }
        }
        if (pMaxIdx >= 0 && pMinIdx >= 0) {
            if (pMinIdx < pMaxIdx) {
                int j = pMaxIdx;
                while (j >= pMinIdx && W4(j) >= 0) --j;
                if (j >= pMinIdx) {
                    if (std::abs(W4(j + 1)) <= std::abs(W4(j))) j = j + 1;
                    d.pPeak = j;
                    d.pPolarity = 1;
                    d.pOnset = toSamples(pMinIdx - 0.01 * rate);
                    d.pEnd = toSamples(pMaxIdx + 0.01 * rate);
                }
            } else {
                int j = pMinIdx;
                while (j >= pMaxIdx && W4(j) <= 0) --j;
                if (j >= pMaxIdx) {
                    if (std::abs(W4(j + 1)) <= std::abs(W4(j))) j = j + 1;
                    d.pPeak = j;
                    d.pPolarity = -1;
                    d.pOnset = toSamples(pMaxIdx - 0.01 * rate);
                    d.pEnd = toSamples(pMinIdx + 0.01 * rate);
                }
            }
        }
    }

    // T wave on W4, ending well before the next complex.
    {
        const int start = toSamples(r0 + 0.1 * rate);
        int stop;
        if (nextR - 0.1 * rate < r0 + 0.35 * rate) {
            stop = toSamples(nextR - 0.1 * rate);
        } else {
            stop = meanRR < 0.7 ? toSamples(r0 + 0.5 * meanRR * rate) : toSamples(r0 + 0.4 * rate);
            stop = std::min(stop, toSamples(nextR - 0.1 * rate));
        }
        int tMax = 0, tMin = 0, tMaxIdx = -1, tMinIdx = -1;
        for (int k = start; k <= stop; ++k) {
            const int v = W4(k);
            if (!(std::abs(v) > 0.5 * thr4 && ext(3, k, 2))) continue;
            if (v > tMax) {
                tMax = v;
                tMaxIdx = k;
            }
            if (v < tMin) {
                tMin = v;
                tMinIdx = k;
            }
        }
        if (tMaxIdx >= 0 && tMinIdx >= 0) {
            if (tMinIdx < tMaxIdx) {
                int j = tMinIdx;
                while (j <= tMaxIdx && W4(j) <= 0) ++j;
                if (j <= tMaxIdx) {
                    if (std::abs(W4(j - 1)) <= std::abs(W4(j))) j = j - 1;
                    d.tPeak = j;
                    d.tPolarity = 1;
                    d.tOnset = toSamples(tMinIdx - 0.02 * rate);
                    d.tEnd = toSamples(tMaxIdx + 0.02 * rate);
                }
            } else {
                int j = tMaxIdx;
                while (j <= tMinIdx && W4(j) >= 0) ++j;
                if (j <= tMinIdx) {
                    if (std::abs(W4(j - 1)) <= std::abs(W4(j))) j = j - 1;
                    d.tPeak = j;
                    d.tPolarity = -1;
                    d.tOnset = toSamples(tMaxIdx - 0.02 * rate);
                    d.tEnd = toSamples(tMinIdx + 0.02 * rate);
                }
            }
        }
    }

    // QRS onset: walking back from the Q (or R) wave to where the coarse
    // scales stop changing.
    if (present(d.rPeak)) {
        const bool q = present(d.qPeak);
        const int lower = q ? toSamples(d.qPeak - 0.1 * rate) : toSamples(d.rPeak - 0.2 * rate);
        int j = q ? toSamples(d.qPeak - 0.01 * rate) : toSamples(d.rPeak - 0.02 * rate);
        while (j > lower) {
            if (std::abs(W4(j - 1) - W4(j + 1)) / 2 < 0.1) break;
            if (std::abs(W3(j - 1) - W3(j + 1)) / 2 < 0.1) break;
            --j;
        }
        if (j > lower) d.qrsOnset = j;
    }

    // QRS end: the last sign change of W4 before the T wave.
    {
        int a = TOnlineQRSDetector::absentPosition;
        if (present(d.sPeak)) a = toSamples(d.sPeak + 0.01 * rate);
        else if (present(d.rPeak)) a = toSamples(d.rPeak + 0.05 * rate);
        if (present(a)) {
            int b = present(d.tPeak) ? toSamples(d.tPeak - 0.05 * rate) : toSamples(a + 0.2 * rate);
            // A sign read beyond the end of a recording is no wave's.
            if (lastBlock) b = std::min(b, blockEnd - 3);
            for (int j = a; j <= b; ++j) {
                if (sign(W4(j - 2)) != sign(W4(j + 2))) d.qrsEnd = j;
            }
        }
    }

    if (present(d.tEnd)) S.waveEnd = d.tEnd;
    else if (present(d.tPeak)) S.waveEnd = toSamples(d.tPeak + 0.1 * rate);
    else if (present(d.tOnset)) S.waveEnd = toSamples(d.tOnset + 0.2 * rate);
    else if (present(d.qrsEndBound)) S.waveEnd = toSamples(d.qrsEndBound + 0.3 * rate);
    else if (present(d.sPeak)) S.waveEnd = toSamples(d.sPeak + 0.4 * rate);
    else if (present(d.rPeak)) S.waveEnd = toSamples(d.rPeak + 0.4 * rate);
    else S.waveEnd = toSamples(r0 + 0.4 * rate);
    S.hasWaveEnd = true;
    return d;
}

}  // namespace

// ---------------------------------------------------------------- TMarker

TOnlineWaveletQRSDetector<short>::TMarker::TMarker(int halfLength_)
    : halfLength(halfLength_),
      marks(std::bit_ceil(2 * static_cast<std::size_t>(halfLength_)), 0),
      mask(marks.size() - 1) {}

// The marks live in a ring indexed by sample number: the ring holds at least
// the window's samples, so each has a slot of its own, and sliding the
// window only clears the slots of the samples that enter it. Every mark is
// read and written through here, so the slot is a mask, not a division.
std::size_t TOnlineWaveletQRSDetector<short>::TMarker::slot(long long sample) const {
    return static_cast<std::size_t>(sample) & mask;
}

bool TOnlineWaveletQRSDetector<short>::TMarker::holds(long long sample) const {
    const long long i = sample - origin + halfLength;
    return i >= 0 && i < 2 * static_cast<long long>(halfLength);
}

int TOnlineWaveletQRSDetector<short>::TMarker::get(int sample) const {
    return holds(sample) ? marks[slot(sample)] : 0;
}

void TOnlineWaveletQRSDetector<short>::TMarker::set(int sample, int mark) {
    if (holds(sample)) marks[slot(sample)] = mark;
}

void TOnlineWaveletQRSDetector<short>::TMarker::advance(int n) {
    if (n <= 0) return;
    const long long entering = std::min<long long>(n, 2 * static_cast<long long>(halfLength));
    const long long end = static_cast<long long>(origin) + n + halfLength;
    for (long long sample = end - entering; sample < end; ++sample) marks[slot(sample)] = 0;
    origin += n;
}

// ---------------------------------------------------------------- detector

double TOnlineWaveletQRSDetector<short>::scaleThreshold(int64_t sumOfSquares, double divisor, double factor) {
    return std::sqrt(static_cast<double>(sumOfSquares) / divisor) * factor;
}

TOnlineWaveletQRSDetector<short>::TOnlineWaveletQRSDetector() {
    parameters.lineWindow = 0.05;
    parameters.redundancyWindow = 0.2;
}

TOnlineWaveletQRSDetector<short>::~TOnlineWaveletQRSDetector() { release(); }

void TOnlineWaveletQRSDetector<short>::release() {
    for (auto& state : leadStates) {
        delete state.marker;
        state.marker = nullptr;
    }
    for (int i = 0; i < 4; ++i) {
        delete scaleSignals[i];
        scaleSignals[i] = nullptr;
        scaleInputs[i] = nullptr;
        delete scaleFilters[i];
        scaleFilters[i] = nullptr;
    }
}

void TOnlineWaveletQRSDetector<short>::start(TSignal* signal_, double fromTime_, double toTime_) {
    TOnlineQRSDetector::start(signal_, fromTime_, toTime_);
    release();
    const int rate = signal->getSamplingRate();
    latency = rate;
    const int blockSize = signal->getBlockSize();
    lookAhead = 0;
    for (int i = 0; i < 4; ++i) {
        const auto kernel = filtertables::waveletKernel(i);
        // A scale trails the signal by half its kernel, and a maximum is
        // told two samples on.
        lookAhead = std::max(lookAhead, static_cast<int>(kernel.size()) / 2 + 2);
        scaleSignals[i] = new TBufferedSignal<double>(blockSize, 10 * blockSize, signal->getChannelCount(), rate);
        scaleFilters[i] = new TConvolutionStreamFilter<short, double>(kernel.data(), static_cast<int>(kernel.size()));
        scaleFilters[i]->setInput(signal);
        scaleFilters[i]->setOutput(scaleSignals[i]);
        scaleInputs[i] = scaleSignals[i];
    }
    for (auto& history : histories) history.reset();
    for (auto& state : leadStates) {
        state = LeadState();
        state.marker = new TMarker(10 * rate);
        state.rate = rate;
        state.period = 1.0 / rate;
        state.resolution = signal->getResolution();
        state.lineWindow = parameters.lineWindow;
        state.redundancyWindow = parameters.redundancyWindow;
    }
}

void TOnlineWaveletQRSDetector<short>::stop() {
    release();
    TOnlineQRSDetector::stop();
}

int TOnlineWaveletQRSDetector<short>::detectLead(int lead, int from, int to, BeatData* out) {
    for (auto* filter : scaleFilters) filter->process();
    LeadState& state = leadStates[lead];
    const int end = to;
    TScaleHistory& history = histories[lead];
    history.update(scaleInputs, lead);

    static const double factors[4] = {1.0, 1.25, 1.25, 0.5};
    double thr[4];
    const int thrFrom = toSamples(end - 4.0 * state.rate);
    int64_t sums[4];
    history.squareSums(thrFrom, end, sums);
    for (int s = 0; s < 4; ++s) thr[s] = scaleThreshold(sums[s], 4.0 * state.rate, factors[s]);
    TLeadPass pass(state, history, thr);
    return pass.run(from, end, out, signal->getBlockSize(), finishing);
}

// ---------------------------------------------------------------- TScaleHistory

void TOnlineWaveletQRSDetector<short>::TScaleHistory::reset() {
    for (int s = 0; s < 4; ++s) {
        values[s].assign(length, 0);
        to[s] = 0;
        held[s] = 0;
    }
    hasSums = false;
}

void TOnlineWaveletQRSDetector<short>::TScaleHistory::update(TSignal* const* scales, int lead_) {
    scaleSignals = scales;
    lead = lead_;
    for (int s = 0; s < 4; ++s) {
        const int count = scales[s]->getSampleCount();
        if (count <= to[s]) continue;
        const int first = std::max(to[s], count - length);
        buffer.resize(static_cast<std::size_t>(count - first));
        scales[s]->getSamples(lead, first, count - first, buffer.data());
        for (int k = first; k < count; ++k) {
            values[s][static_cast<unsigned>(k) & (length - 1)] = samplemath::truncateToInt(buffer[k - first]);
        }
        to[s] = count;
        held[s] = std::max(0, count - length);
    }
}

void TOnlineWaveletQRSDetector<short>::TScaleHistory::squareSums(int first, int end, int64_t* out) {
    // The window moves forward by whole steps: the squares that enter are
    // added and those that leave taken back, in exact integer arithmetic,
    // so the sums equal those of the whole window. Values once computed
    // never change, and the window always lies inside what the scales hold.
    auto add = [this](int a, int b, int64_t sign) {
        for (int s = 0; s < 4; ++s) {
            int64_t sum = 0;
            for (int k = a; k < b; ++k) {
                const int64_t v = at(s, k);
                sum += v * v;
            }
            sums[s] += sign * sum;
        }
    };
    const bool forward = hasSums && first >= sumFirst && end >= sumEnd && first <= sumEnd;
    if (!forward) {
        for (int64_t& sum : sums) sum = 0;
        add(first, end, 1);
    } else {
        add(sumEnd, end, 1);
        add(sumFirst, first, -1);
    }
    sumFirst = first;
    sumEnd = end;
    hasSums = true;
    for (int s = 0; s < 4; ++s) out[s] = sums[s];
}

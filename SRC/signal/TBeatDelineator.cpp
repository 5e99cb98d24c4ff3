/*
 * Finds the wave boundaries of one beat on wavelet scales of it. The kernels are built once; each
 * delineate call convolves the beat with them, places the QRS from the strongest opposite-signed
 * W2 extrema near the fiducial index, then searches W4 for a P wave before the QRS onset and a T
 * wave after it, so the QRS step must come first.
 */
#include "signal/TBeatDelineator.h"

#include <cmath>
#include <initializer_list>

#include "platform/base/Errors.h"

namespace {

// Truncates toward zero, so 138.75 becomes 138 and -1.5 becomes -1; the offsets below are cut, not
// rounded.
int toSamples(double x) { return static_cast<int>(x); }

Vector fromTaps(std::initializer_list<double> taps) {
    Vector v(static_cast<int>(taps.size()));
    int i = 0;
    for (double t : taps) v.data[i++] = t;
    return v;
}

Vector upsampled(const Vector& v, int times) { return times == 0 ? Vector(v) : upsampled(upsample(v), times - 1); }

// Equivalent filter of the wavelet detail at scale 2^(index + 1): h
// upsampled m times for every m below index, convolved with g upsampled
// index times (2, 6, 14 and 30 taps).
Vector cascade(const Vector& h, const Vector& g, int index, int m) {
    if (m == index) return upsampled(g, index);
    return convolve(upsampled(h, m), cascade(h, g, index, m + 1));
}

// A scale of the beat, read as 0 beyond its ends.
struct TScale {
    const Vector& v;
    // Indices off either end read 0, so the extremum tests and the search windows below may run
    // past the beat without bounds checks.
    double operator[](int k) const { return (k >= 0 && k < v.size) ? v.data[k] : 0.0; }
};

// A local extremum seen n samples away on each side.
bool ext(const TScale& w, int k, int n) {
    const double x = w[k], a = w[k - n], b = w[k + n];
    return (x > a && x > b) || (x < a && x < b);
}

}  // namespace

TBeatDelineator::TBeatDelineator() {
    const Vector h = fromTaps({0.125, 0.375, 0.375, 0.125});
    const Vector g = fromTaps({-2.0, 2.0});
    kernels.reserve(4);
    for (int i = 0; i < 4; ++i) kernels.push_back(cascade(h, g, i, 0));
}

TBeatDelineator::~TBeatDelineator() = default;

void TBeatDelineator::delineate(const Vector& beat, int samplingRate, int fiducialIndex, int rrSamples) {
    if (samplingRate != 250) throw ETextError("TBeatDelineator::delineate : expecting 250 hz sampling rate");
    // Reset on each call, so a wave not found reads 0 rather than a previous beat's value.
    pOnset = pPeak = pEnd = 0;
    qrsOnset = qrsPeak = qPeak = rPeak = sPeak = qrsEnd = 0;
    tOnset = tPeak = tEnd = 0;
    const double rate = samplingRate;
    const int fid = fiducialIndex;

    // Each scale is centred on the beat: sample k of a scale belongs to
    // sample k of the beat. No rule reads scale 2^3, so it is not computed.
    auto scale = [&](int i) { return shift(convolve(beat, kernels[i]), -(kernels[i].size / 2)); };
    const Vector scale1 = scale(0), scale2 = scale(1), scale4 = scale(3);
    const TScale W1{scale1}, W2{scale2}, W4{scale4};
    const double thr2 = 1.25 * std::sqrt(scale2.sumOfSquares() / scale2.size);
    const double thr4 = 0.5 * std::sqrt(scale4.sumOfSquares() / scale4.size);
    auto extremum = [&](int k) { return ext(W1, k, 1) || ext(W2, k, 2); };

    double maxV = 0.0, minV = 0.0;
    int kMax = -1, kMin = -1;
    // At 250 Hz this scans 25 samples each side of the fiducial index, and only W1 or W2 local
    // extrema count; as both limits start at 0, kMax needs a positive W2 and kMin a negative one.
    for (int k = toSamples(fid - 0.1 * rate); k <= fid + 0.1 * rate; ++k) {
        if (!(ext(W2, k, 2) || ext(W1, k, 1))) continue;
        if (W2[k] > maxV) {
            maxV = W2[k];
            kMax = k;
        } else if (W2[k] < minV) {
            minV = W2[k];
            kMin = k;
        }
    }
    // 12.5 samples, so each side-wave window below spans 13 samples.
    const double side = 0.05 * rate;
    // Missing either extremum leaves every QRS field 0; the P range then ends at -1 and is empty.
    if (kMax >= 0 && kMin >= 0) {
        if (kMin < kMax) {
            int j = kMin;
            while (j <= kMax && !(W1[j] > 0)) ++j;
            // Keeps whichever of the first positive-W1 sample and the one before it is nearer
            // zero, the earlier on a tie.
            if (std::abs(W1[j - 1]) <= std::abs(W1[j])) j = j - 1;
            qrsPeak = rPeak = j;
            // Provisional 5-sample margins (0.02 s): kMin 100 and kMax 110 give onset 95 and end
            // 115, replaced if Q or S candidates are found.
            qrsOnset = toSamples(kMin - 0.02 * rate);
            qrsEnd = toSamples(kMax + 0.02 * rate);

            int sIdx = -1;
            double sMin = -0.1 * thr2;
            for (int k = kMax; k <= kMax + side; ++k) {
                if (extremum(k) && W2[k] < sMin) {
                    sMin = W2[k];
                    sIdx = k;
                }
            }
            if (sIdx > kMax) {
                qrsEnd = toSamples(sIdx + 0.01 * rate);
                int k = kMax;
                while (k < sIdx && W2[k] >= 0) ++k;
                if (W2[k] < 0) sPeak = k - 1;
                // The QRS ends where W2 has come back to half the S-side
                // extremum.
                k = sIdx;
                while (k < sIdx + side && W2[k] < 0.5 * sMin) ++k;
                if (W2[k] >= 0.5 * sMin) qrsEnd = k;
            }

            int qIdx = -1;
            double qMax = 0.1 * thr2;
            for (int k = kMin; k >= kMin - side; --k) {
                if (extremum(k) && W2[k] > qMax) {
                    qMax = W2[k];
                    qIdx = k;
                }
            }
            if (qIdx >= 0 && qIdx < kMin) {
                qrsOnset = toSamples(qIdx - 0.01 * rate);
                int k = kMin;
                while (k > qIdx && W2[k] <= 0) --k;
                if (W2[k] > 0) qPeak = k + 1;
            }
        } else {
            // Here kMax comes first: the main peak c is where W1 first turns negative after kMax,
            // picked nearer zero as above.
            int c = kMax;
            while (c <= kMin && !(W1[c] < 0)) ++c;
            if (std::abs(W1[c - 1]) <= std::abs(W1[c])) c = c - 1;
            qrsPeak = c;
            qrsOnset = toSamples(kMax - 0.02 * rate);
            qrsEnd = toSamples(kMin + 0.02 * rate);

            int rBefore = -1, rAfter = -1;
            int a = -1;
            double aMin = -0.1 * thr2;
            // Up to 12 samples before kMax, the most negative W2 extremum below -0.1 of thr2 moves
            // the onset to 2 samples before it and yields rBefore, the sample after the last
            // negative W2 before kMax.
            for (int k = kMax; k >= kMax - side; --k) {
                if (extremum(k) && W2[k] < aMin) {
                    aMin = W2[k];
                    a = k;
                }
            }
            if (a >= 0 && a < kMax) {
                qrsOnset = toSamples(a - 0.01 * rate);
                int j = kMax;
                while (j > a && W2[j] >= 0) --j;
                if (W2[j] < 0) rBefore = j + 1;
            }
            int b = -1;
            double bMax = 0.1 * thr2;
            // After kMin, the most positive W2 extremum above 0.1 of thr2 moves the end to 2
            // samples after it and yields rAfter, the sample before W2 first turns positive.
            for (int k = kMin; k <= kMin + side; ++k) {
                if (extremum(k) && W2[k] > bMax) {
                    bMax = W2[k];
                    b = k;
                }
            }
            if (b > kMin) {
                qrsEnd = toSamples(b + 0.01 * rate);
                int j = kMin;
                while (j < b && W2[j] <= 0) ++j;
                if (W2[j] > 0) rAfter = j - 1;
            }
            // When both are found rBefore wins and c becomes S; with only rAfter, c becomes Q;
            // with neither, c is both Q and S and rPeak stays 0.
            if (rBefore >= 0) {
                rPeak = rBefore;
                sPeak = c;
            } else if (rAfter >= 0) {
                qPeak = c;
                rPeak = rAfter;
            } else {
                qPeak = sPeak = c;
            }
        }
    }

    // P wave on W4 between 0.2 s (at most 0.4 RR) before the QRS and its
    // onset.
    {
        int start = toSamples(qrsOnset - 0.2 * rate);
        // Starts 50 samples before the QRS onset but no earlier than 0.4 RR before the fiducial
        // index: fid 150, onset 140 and RR 100 give max(90, 110) = 110.
        if (start < fid - 0.4 * rrSamples) start = toSamples(fid - 0.4 * rrSamples);
        if (start < 2) start = 2;
        const int stop = toSamples(qrsOnset - 0.005 * rate);
        double pMax = 0.0, pMin = 0.0;
        int pMaxIdx = -1, pMinIdx = -1;
        for (int k = start; k <= stop; ++k) {
            if (!(std::abs(W4[k]) > 0.15 * thr4 && ext(W4, k, 2))) continue;
            if (W4[k] > pMax) {
                pMax = W4[k];
                pMaxIdx = k;
            }
            if (W4[k] < pMin) {
                pMin = W4[k];
                pMinIdx = k;
            }
        }
        if (pMaxIdx >= 0 && pMinIdx >= 0) {
            // When the minimum comes first, from is the later maximum; either way the walk goes
            // back from the later extremum to the first sign change and keeps the sample there
            // nearer zero.
            const bool upright = pMinIdx < pMaxIdx;
            const int from = upright ? pMaxIdx : pMinIdx;
            const int to = upright ? pMinIdx : pMaxIdx;
            int j = from;
            while (j >= to && (upright ? W4[j] >= 0 : W4[j] <= 0)) --j;
            if (j >= to) {
                if (std::abs(W4[j + 1]) <= std::abs(W4[j])) j = j + 1;
                pPeak = j;
                // Five-sample margins outside the two extrema, clamped to start at 0 or later and
                // to end before the QRS onset.
                pOnset = toSamples(to - 0.02 * rate);
                pEnd = toSamples(from + 0.02 * rate);
                if (pOnset < 0) pOnset = 0;
                if (pEnd >= qrsOnset) pEnd = qrsOnset - 1;
            }
        }
    }

    // T wave on W4 from 0.1 s after the R wave to half the RR (fast rates)
    // or 0.4 s.
    {
        const int start = toSamples(fid + 0.1 * rate);
        // For RR under 175 samples (0.7 s) the window ends at half the RR, otherwise 100 samples
        // after fid: RR 150 gives fid + 75.
        int stop = rrSamples < 0.7 * rate ? toSamples(fid + 0.5 * rrSamples) : toSamples(fid + 0.4 * rate);
        if (stop > beat.size - 3) stop = beat.size - 3;
        double tMax = 0.0, tMin = 0.0;
        int tMaxIdx = -1, tMinIdx = -1;
        for (int k = start; k <= stop; ++k) {
            // A T candidate needs |W4| above 0.2 of thr4, stricter than the 0.15 used for P.
            if (!(std::abs(W4[k]) > 0.2 * thr4 && ext(W4, k, 2))) continue;
            if (W4[k] > tMax) {
                tMax = W4[k];
                tMaxIdx = k;
            }
            if (W4[k] < tMin) {
                tMin = W4[k];
                tMinIdx = k;
            }
        }
        if (tMaxIdx >= 0 && tMinIdx >= 0) {
            // Mirror of the P step: from is always the earlier extremum and the walk goes forward,
            // keeping j - 1 on a tie.
            const bool upright = tMinIdx < tMaxIdx;
            const int from = upright ? tMinIdx : tMaxIdx;
            const int to = upright ? tMaxIdx : tMinIdx;
            int j = from;
            while (j <= to && (upright ? W4[j] <= 0 : W4[j] >= 0)) ++j;
            if (j <= to) {
                if (std::abs(W4[j - 1]) <= std::abs(W4[j])) j = j - 1;
                tPeak = j;
                // Ten-sample margins (0.04 s), with the onset pushed past qrsEnd and the end kept
                // inside the beat.
                tOnset = toSamples(from - 0.04 * rate);
                tEnd = toSamples(to + 0.04 * rate);
                if (tOnset <= qrsEnd) tOnset = qrsEnd + 1;
                if (tEnd >= beat.size) tEnd = beat.size - 1;
            }
        }
    }
}

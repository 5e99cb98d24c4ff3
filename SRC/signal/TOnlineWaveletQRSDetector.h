#pragma once
// Wavelet lead detector: finds QRS complexes in every lead of a 16-bit signal
// as pairs of opposite-sign modulus maxima of the quadratic-spline wavelet
// that line up from scale 2^4 down to 2^2, and delineates each complex with
// its P and T waves once the following complex is found.
#include <cstdint>
#include <vector>

#include "signal/TOnlineQRSDetector.h"
#include "signal/TSignal.h"

template <typename TIn, typename TOut>
class TConvolutionStreamFilter;
template <typename T>
class TBufferedSignal;

template <typename T>
class TOnlineWaveletQRSDetector;

template <>
class TOnlineWaveletQRSDetector<short> : public TOnlineQRSDetector {
public:
    // The +1/-1 marks of one lead over a window of 10 s on each side of the
    // processed position; marks outside the window read as absent.
    class TMarker {
    public:
        explicit TMarker(int halfLength);
        int get(int sample) const;
        void set(int sample, int mark);
        void clear(int sample) { set(sample, 0); }
        // Slides the window n samples forward.
        void advance(int n);
        int getOrigin() const { return origin; }
        int getHalfLength() const { return halfLength; }

    private:
        std::size_t slot(long long sample) const;
        bool holds(long long sample) const;

        int halfLength;
        // The window's 2 * halfLength samples in a ring of a power-of-two
        // size, so that a sample's slot is a mask of its number.
        std::vector<int32_t> marks;
        std::size_t mask;
        int origin = 0;
    };

    struct LeadState {
        TMarker* marker = nullptr;
        double rate = 0.0;
        double period = 0.0;
        int resolution = 0;
        double lineWindow = 0.0;
        double redundancyWindow = 0.0;
        double meanRR = 0.75;
        int lastExamined = 0;
        bool hasCandidate = false;
        int candidate = 0;
        bool hasPrevious = false;
        int previousR = 0;
        bool hasWaveEnd = false;
        int waveEnd = 0;
        // Marks are checked for a partner and for a stronger neighbour only
        // once every mark that could decide it is in place; the checks have
        // been made below these samples.
        int isolationCheckedTo = 0;
        int redundancyCheckedTo = 0;
    };

    struct Parameters {
        double lineWindow;        // half width of the search on the next finer scale, s
        double redundancyWindow;  // half width within which maxima of one sign compete, s
    };

    TOnlineWaveletQRSDetector();
    int detectLead(int lead, int from, int to, BeatData* out) override;
    ~TOnlineWaveletQRSDetector() override;
    void start(TSignal* signal, double fromTime, double toTime) override;
    void stop() override;

    const LeadState& getLeadState(int lead) const { return leadStates[lead]; }

    // Threshold of one scale: the root mean square of the values whose
    // squares sum to sumOfSquares over `divisor` samples, times the scale's
    // factor. The squares are summed in 64 bits: four seconds of
    // rail-to-rail noise overflow 32.
    static double scaleThreshold(int64_t sumOfSquares, double divisor, double factor);

    // The recent scale values of one lead as the lead algorithm reads them
    // (truncated to integers), kept from pass to pass so that each pass only
    // converts the samples the filters added, and the sums of squares of the
    // threshold window, moved along with it. Reads outside what it holds go
    // to the scale rings, which answer them alike.
    class TScaleHistory {
    public:
        static constexpr int length = 4096;  // a power of two, > 12 s at 250 Hz
        void reset();
        // Converts what the scale rings gained since the last call.
        void update(TSignal* const* scales, int lead);
        int at(int scale, int k) const {
            if (k >= held[scale] && k < to[scale]) return values[scale][static_cast<unsigned>(k) & (length - 1)];
            return scaleSignals[scale]->getSample(lead, k);
        }
        // Sum of the squared values over [first, end) of each scale, in 64
        // bits.
        void squareSums(int first, int end, int64_t* sums);

    private:
        std::vector<int> values[4];
        int to[4] = {};
        int held[4] = {};
        TSignal* const* scaleSignals = nullptr;
        int lead = 0;
        std::vector<double> buffer;
        int sumFirst = 0;
        int sumEnd = 0;
        bool hasSums = false;
        int64_t sums[4] = {};
    };

private:
    void release();

    TBufferedSignal<double>* scaleSignals[4] = {};
    TSignal* scaleInputs[4] = {};
    TScaleHistory histories[16];
    TConvolutionStreamFilter<short, double>* scaleFilters[4] = {};
    LeadState leadStates[16];
    Parameters parameters;
};

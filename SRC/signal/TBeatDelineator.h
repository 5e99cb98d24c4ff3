#pragma once
// Wave boundaries of one averaged beat: P onset, peak and end, QRS onset,
// main peak, Q, R and S waves, QRS end, and T onset, peak and end, as sample
// indices into the beat (0 = not found). The ST measurement points are
// placed from the P end, the QRS onset and the QRS end.
#include <vector>

#include "signal/Vector.h"

class TBeatDelineator {
public:
    TBeatDelineator();
    ~TBeatDelineator();

    // fiducialIndex: the beat's R wave in its reference lead; rrSamples: the
    // beat's RR interval in samples. Only 250 Hz beats are supported.
    void delineate(const Vector& beat, int samplingRate, int fiducialIndex, int rrSamples);

    int pOnset = 0, pPeak = 0, pEnd = 0;
    int qrsOnset = 0, qrsPeak = 0, qPeak = 0, rPeak = 0, sPeak = 0, qrsEnd = 0;
    int tOnset = 0, tPeak = 0, tEnd = 0;

private:
    std::vector<Vector> kernels;
};

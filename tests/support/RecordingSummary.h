#pragma once
// The index entry of a study recorded as the acquisition records: 13 leads
// at 250 Hz, 10-bit samples over plus and minus 2 mV. Header-only, so the
// benchmarks can use it too.
#include "study/StudyRecords.h"

inline StudySummary recordingSummary(const char* protocolType = "TREADMILL")
{
    StudySummary s;
    fixedtext::store(s.ECGChannels, "13");
    fixedtext::store(s.ECGSamplingRate, "250");
    fixedtext::store(s.ECGResolution, "10");
    fixedtext::store(s.ECGGainMin, "-2.00");
    fixedtext::store(s.ECGGainMax, "2.00");
    fixedtext::store(s.protocolType, protocolType);
    return s;
}

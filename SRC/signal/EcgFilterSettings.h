#pragma once
// Which stages the configurable ECG chains run, from the two filter keys of
// the configuration. Shared by the block chain (recordings) and the stream
// chain (live signal) so both clean the ECG the same way.
#include <span>

namespace ecgfilter {

struct TStages {
    std::span<const double> noise;  // empty: no noise stage
    bool baseline = false;
};

// Reads filter/noise and filter/baseline now. Values are compared exactly;
// an unknown value leaves its stage out.
TStages configuredStages();

}  // namespace ecgfilter

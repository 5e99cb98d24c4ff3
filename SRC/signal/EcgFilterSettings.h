#pragma once
// Which stages the configurable ECG chains run, from the two filter keys of
// the configuration. Shared by the block chain (recordings) and the stream
// chain (live signal) so both clean the ECG the same way.
#include <span>
#include <string_view>

namespace ecgfilter {

struct TStages {
    std::span<const double> noise;  // empty: no noise stage
    bool baseline = false;
};

// Reads filter/noise and filter/baseline now. Values are compared exactly;
// an unknown value leaves its stage out.
TStages configuredStages();

// The name the operator knows a noise stage by, as the filter dialog
// labels its choice (a message id: "50 Hz", "60 Hz", "< 35 Hz"), for the
// stored value of filter/noise; nullptr for "no" and for any other value.
const char* noiseStageName(std::string_view noise);

}  // namespace ecgfilter

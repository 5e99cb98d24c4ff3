#pragma once
#include "engine/TResult.h"

#include <vector>

// In the study's result set, index i is protocol stage i.
class TValueArray : public TResult {
public:
    explicit TValueArray(const char* caption = "") : TResult(rtValueArray, caption) {}

    std::vector<double> values;
};

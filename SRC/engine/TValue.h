/*
 * A result holding a single number, zero until set, under a caption.
 */
#pragma once
#include "engine/TResult.h"

class TValue : public TResult {
public:
    explicit TValue(const char* caption = "") : TResult(rtValue, caption) {}

    double value = 0.0;
};

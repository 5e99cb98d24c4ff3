#pragma once
#include "engine/TGroupTrend.h"

// Counts the entries that fall into each bin; their values are ignored.
class TCountGroupTrend : public TGroupTrend {
public:
    explicit TCountGroupTrend(const char* caption = "") : TGroupTrend(caption) {}

    void reset() override;
    void accumulate(int bin, double value) override;
};

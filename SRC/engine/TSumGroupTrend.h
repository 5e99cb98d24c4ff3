#pragma once
#include "engine/TGroupTrend.h"

// Adds up the values of the entries that fall into each bin.
class TSumGroupTrend : public TGroupTrend {
public:
    explicit TSumGroupTrend(const char* caption = "") : TGroupTrend(caption) {}

    void reset() override;
    void accumulate(int bin, double value) override;
};

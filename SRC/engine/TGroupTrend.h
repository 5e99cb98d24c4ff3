#pragma once
// A time series folded into fixed-width time bins (per hour, per minute):
// what the analyses report, so a 24-hour recording costs 24 numbers.
#include "engine/TTrend.h"

#include <cstdint>
#include <vector>

class TGroupTrend : public TTrend {
public:
    // Lays out `count` bins of `width` seconds and empties them.
    void setBins(double width, int count);

    void clear() override;
    // Entries outside the bins are dropped; the bin is the time over the
    // width truncated toward zero, so -0.5 s still lands in bin 0.
    void add(double time, double value) override;
    int getCount() const override;
    double getTime(int i) const override;  // start of bin i
    double getValue(int i) const override;

    double getBinWidth() const { return binWidth; }

    virtual void reset() = 0;
    virtual void accumulate(int bin, double value) = 0;

protected:
    explicit TGroupTrend(const char* caption) : TTrend(caption) {}

    double binWidth = 1.0;
    int32_t binCount = 0;
    std::vector<double> bins;
};

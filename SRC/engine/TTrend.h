#pragma once
#include "engine/TResult.h"

#include <vector>

// A time series; times are seconds from the start of the recording. The
// accessors are virtual because the group trends keep bins instead.
class TTrend : public TResult {
public:
    explicit TTrend(const char* caption = "") : TResult(rtTrend, caption) {}

    virtual void clear();
    virtual void add(double time, double value);
    virtual int getCount() const;
    // The caller keeps 0 <= i < getCount().
    virtual double getTime(int i) const;
    virtual double getValue(int i) const;

protected:
    std::vector<double> timestamps;
    std::vector<double> values;
};

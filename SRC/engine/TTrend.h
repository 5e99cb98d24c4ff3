#pragma once
#include "engine/TResult.h"

#include <memory>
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

    // Lets two empty trends that gain their points at the same moments (the
    // ST level and slope of every lead, one point per beat) hold one copy
    // of their times. A trend whose times part from the other's goes on
    // with a copy of its own, so what either reads is never affected.
    void shareTimesWith(TTrend& other);
    // True when other's points stand at the very same times as this one's,
    // known without comparing them: the two hold one sequence of times and
    // as many points.
    bool hasTimesOf(const TTrend& other) const;

protected:
    // The times of the first `count` points are (*timestamps)[0 .. count);
    // trends sharing the sequence only ever append to it past what all of
    // them agree on.
    std::shared_ptr<std::vector<double>> timestamps = std::make_shared<std::vector<double>>();
    size_t count = 0;
    std::vector<double> values;
};

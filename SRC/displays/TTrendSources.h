#pragma once
// The trend charts' item sources over the test manager's trends: times in
// seconds from the start of the test become day fractions, so the charts'
// labels read as time elapsed since 00:00:00. The screens that show trends
// (session, graphics view, report) bind one of these per chart; the trends
// stay the result set's.
#include "displays/TMinMaxTrendGraphic.h"
#include "displays/TTrendGraphic.h"
#include "engine/TTrend.h"

#include <algorithm>

class TTrendValues : public TTrendGraphic::ITrendValues {
public:
    explicit TTrendValues(const TTrend* trend = nullptr) : trend(trend) {}
    void setTrend(const TTrend* value) { trend = value; }

    int count() override { return trend ? trend->getCount() : 0; }
    double time(int i) override { return trend->getTime(i) / 86400.0; }
    double value(int i) override { return trend->getValue(i); }

private:
    const TTrend* trend;
};

// Two trends filled together (systolic and diastolic pressure): item i pairs
// their i-th entries; a trend that holds fewer entries bounds the count.
class TMinMaxTrendValues : public TMinMaxTrendGraphic::IMinMaxTrendValues {
public:
    TMinMaxTrendValues(const TTrend* first = nullptr, const TTrend* second = nullptr)
        : first(first), second(second)
    {
    }
    void setTrends(const TTrend* firstTrend, const TTrend* secondTrend)
    {
        first = firstTrend;
        second = secondTrend;
    }

    int count() override
    {
        return first && second ? std::min(first->getCount(), second->getCount()) : 0;
    }
    double time(int i) override { return first->getTime(i) / 86400.0; }
    double firstValue(int i) override { return first->getValue(i); }
    double secondValue(int i) override { return second->getValue(i); }

private:
    const TTrend* first;
    const TTrend* second;
};

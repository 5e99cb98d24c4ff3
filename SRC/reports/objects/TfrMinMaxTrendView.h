#pragma once
// Pairs of values over time, one bar with a small circle at each end per
// item: the stress report's blood pressures (diastolic to systolic).
#include "reports/objects/TTrendChartView.h"

class TfrMinMaxTrendView : public TTrendChartView {
public:
    QString className() const override { return QStringLiteral("TfrMinMaxTrendView"); }

    // Item i of both trends belongs to the same moment; the items are
    // counted from the first trend, and a second trend with fewer items
    // gives 0 for the missing values.
    void setTrends(double base, TTrend* first, TTrend* second);

    std::vector<double> firstValues;
    std::vector<double> secondValues;

protected:
    void CustomDraw(QPainter& painter) override;
    void saveFields(TfrStream& out) const override;
    void loadFields(TfrStream& in) override;
    void assignFields(const TfrCustomGraphicView& source) override;
    std::unique_ptr<TfrCustomGraphicView> makeEmpty() const override
    {
        return std::make_unique<TfrMinMaxTrendView>();
    }
};

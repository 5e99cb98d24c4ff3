#pragma once
// One time series of the study printed as a chart: 1-2-5 value steps, a
// "hh:nn:ss" time axis, dotted grid lines, the series as a line or bars.
// The stress report's heart-rate, METs, double-product and per-lead ST
// charts.
#include "reports/objects/TTrendChartView.h"

class TfrTrendView : public TTrendChartView {
public:
    QString className() const override { return QStringLiteral("TfrTrendView"); }

    // Copies the trend's points as base + seconds / 86400; the window stays.
    void setTrend(double base, TTrend* trend);

    std::vector<double> values;

protected:
    void CustomDraw(QPainter& painter) override;
    void saveFields(TfrStream& out) const override;
    void loadFields(TfrStream& in) override;
    void assignFields(const TfrCustomGraphicView& source) override;
    std::unique_ptr<TfrCustomGraphicView> makeEmpty() const override { return std::make_unique<TfrTrendView>(); }
};

#pragma once
// An x/y plot drawn as points, a line or bars, on the trend object's frame.
// Templates may hold it; its data comes from a stream or a copy only.
#include "reports/objects/TfrCustomGraphicView.h"

#include <string>
#include <vector>

class TfrPlotView : public TfrCustomGraphicView {
public:
    static constexpr std::size_t formatWidth = 10;
    static constexpr std::size_t titleWidth = 40;

    QString className() const override { return QStringLiteral("TfrPlotView"); }
    int pointCount() const { return static_cast<int>(xValues.size()); }

    std::vector<double> xValues;
    std::vector<double> yValues;
    double xStep = 1.0, yStep = 1.0;
    double xMin = -1.0, xMax = 1.0;
    double yMin = -1.0, yMax = 1.0;
    std::string xFormat = "0.0", yFormat = "0.0";
    std::string title;
    int color = 0;
    int style = 0;  // 0 points, 1 line, other bars

protected:
    void CustomDraw(QPainter& painter) override;
    void saveFields(TfrStream& out) const override;
    void loadFields(TfrStream& in) override;
    void assignFields(const TfrCustomGraphicView& source) override;
    std::unique_ptr<TfrCustomGraphicView> makeEmpty() const override { return std::make_unique<TfrPlotView>(); }
};

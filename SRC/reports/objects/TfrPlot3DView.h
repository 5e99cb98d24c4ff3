#pragma once
// A waterfall of x/z curves stacked in depth along y, 40 mm of depth drawn
// up and to the right. Templates may hold it; its data comes from a stream
// or a copy only.
#include "reports/objects/TfrCustomGraphicView.h"

#include <string>
#include <vector>

class TfrPlot3DView : public TfrCustomGraphicView {
public:
    static constexpr std::size_t formatWidth = 10;
    static constexpr std::size_t titleWidth = 40;

    QString className() const override { return QStringLiteral("TfrPlot3DView"); }
    int xCount() const { return static_cast<int>(xValues.size()); }
    int yCount() const { return static_cast<int>(yValues.size()); }

    std::vector<double> xValues;  // x of each point of a row
    std::vector<double> yValues;  // y of each row
    std::vector<double> zValues;  // point j of row i at j + i x xCount
    double xStep = 1.0, yStep = 1.0, zStep = 1.0;
    double xMin = -1.0, xMax = 1.0;
    double yMin = -1.0, yMax = 1.0;
    double zMin = -1.0, zMax = 1.0;
    std::string xFormat = "0.0", yFormat = "0.0", zFormat = "0.0";
    std::string title;
    int color = 0;
    int style = 0;  // 0 rows; other values draw no data

protected:
    void CustomDraw(QPainter& painter) override;
    void saveFields(TfrStream& out) const override;
    void loadFields(TfrStream& in) override;
    void assignFields(const TfrCustomGraphicView& source) override;
    std::unique_ptr<TfrCustomGraphicView> makeEmpty() const override { return std::make_unique<TfrPlot3DView>(); }
};

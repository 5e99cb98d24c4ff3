#pragma once
// A bar histogram whose bars shade from half to full colour with their
// share of the fullest bar. Templates may hold it; its data comes from a
// stream or a copy only.
#include "reports/objects/TfrCustomGraphicView.h"

#include <cstdint>
#include <string>
#include <vector>

class TfrHistogramView : public TfrCustomGraphicView {
public:
    static constexpr std::size_t formatWidth = 10;
    static constexpr std::size_t titleWidth = 40;

    QString className() const override { return QStringLiteral("TfrHistogramView"); }

    // The default 0..1 axis in bins of 0.1 holds nine bins: the bin count
    // was taken as trunc(1.0 / 0.1) in extended precision.
    std::vector<std::int32_t> bins = std::vector<std::int32_t>(9, 0);
    double xMin = 0;
    double xMax = 1.0;
    double binWidth = 0.1;
    double labelStep = 0.1;
    std::string numberFormat = "0.0";
    std::string title;
    int color = 0;

    // The shade of bin `count` of `maxCount`: each component from half to
    // full intensity with the share.
    static QColor barColor(int color, std::int64_t count, std::int64_t maxCount);

protected:
    void CustomDraw(QPainter& painter) override;
    void saveFields(TfrStream& out) const override;
    void loadFields(TfrStream& in) override;
    void assignFields(const TfrCustomGraphicView& source) override;
    std::unique_ptr<TfrCustomGraphicView> makeEmpty() const override
    {
        return std::make_unique<TfrHistogramView>();
    }
};

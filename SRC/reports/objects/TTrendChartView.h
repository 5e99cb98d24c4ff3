#pragma once
// What the printed trend and min/max trend share: the time and value
// windows, the tick steps, the label format, the (undrawn) title, the
// colour and style, and the stream tail that carries them.
#include "reports/objects/ChartAxes.h"
#include "reports/objects/TfrCustomGraphicView.h"

#include <optional>

#include <string>
#include <vector>

class TTrend;

class TTrendChartView : public TfrCustomGraphicView {
public:
    static constexpr std::size_t formatWidth = 10;
    static constexpr std::size_t titleWidth = 40;

    void setTimeLimits(double min, double max)
    {
        timeMin = min;
        timeMax = max;
    }
    void setValueLimits(double min, double max)
    {
        valueMin = min;
        valueMax = max;
    }
    void setScaleInterval(double time, double value)
    {
        timeStep = time;
        valueStep = value;
    }
    void setNumberFormat(const char* format) { numberFormat = format ? format : ""; }
    // The first and last point's time, 0 without points.
    double getFirstTime() const { return times.empty() ? 0 : times.front(); }
    double getLastTime() const { return times.empty() ? 0 : times.back(); }
    int pointCount() const { return static_cast<int>(times.size()); }

    std::vector<double> times;  // TDateTime (days), increasing
    double timeStep = 10.0 / 86400;
    double valueStep = 1.0;
    double timeMin = 0;
    double timeMax = 0;
    double valueMin = -1.0;
    double valueMax = 1.0;
    std::string numberFormat = "0.0";
    std::string title;
    int color = 0;  // 0x00BBGGRR
    int style = 0;

protected:
    // timeStep .. style, the same in both objects' streams.
    void saveWindow(TfrStream& out) const;
    void loadWindow(TfrStream& in);
    void assignWindow(const TTrendChartView& source);

    // The box within the axes and its scales (pixels per day, per unit).
    struct TChartArea {
        chart::TLayout layout;
        double kx;
        double ky;
    };
    // Clears the box and measures it; no value when the windows or the box
    // leave nothing to draw.
    std::optional<TChartArea> beginChart(QPainter& painter);
    // The value grid at valueStep, the time grid (timeStep follows the
    // scale) and the axes.
    void drawGridAndAxes(QPainter& painter, const TChartArea& area);
};

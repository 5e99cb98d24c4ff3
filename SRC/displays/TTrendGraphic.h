#pragma once
// A chart of one time series: one value per item against the item's time, in
// line or bar style, with a value axis whose step follows the label height
// (1-2-5 steps), a time axis in "hh:nn:ss", and the selected item marked by a
// line and its value. The session screen shows heart rate, ST level and slope,
// METs and double product in these; the study's graphics view builds more.
#include "displays/TTrendChart.h"

class TTrendGraphic : public TTrendChart {
    Q_OBJECT

public:
    // The host's items: times as day fractions in non-decreasing order. The
    // host creates, binds, keeps alive and deletes it; the chart only reads.
    class ITrendValues {
    public:
        virtual int count() = 0;
        virtual TDateTime time(int i) = 0;
        virtual double value(int i) = 0;

    protected:
        ~ITrendValues() = default;
    };

    enum TGraphStyle : unsigned char { gsLine = 0, gsBar = 1 };

    explicit TTrendGraphic(QWidget* owner = nullptr);

    // Binds the source (null unbinds) and redraws.
    void setValues(ITrendValues* source);
    void setStyle(TGraphStyle value);
    // The value window from the data, a value step beyond either end; no
    // redraw.
    void normalize();

    ITrendValues* values = nullptr;
    TGraphStyle style = gsLine;
    double selectedValue = 0.0;

protected:
    int itemCount() const override;
    TDateTime itemTime(int i) const override;
    void takeSelection(int i) override;
    void draw() override;

private:
    void drawScales(QPainter& painter);
    void drawLineStyle(QPainter& painter);
    void drawBarStyle(QPainter& painter);
    void drawSelection(QPainter& painter);
};

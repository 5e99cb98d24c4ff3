#pragma once
// A chart of a pair of values per item (systolic over diastolic pressure):
// each item is a vertical line from its first to its second value with a
// hollow circle at each end. It shares the frame, the time axis and the
// interaction of the trend chart; its value grid keeps the step the host set.
#include "displays/TTrendChart.h"

class TMinMaxTrendGraphic : public TTrendChart {
    Q_OBJECT

public:
    class IMinMaxTrendValues {
    public:
        virtual int count() = 0;
        virtual TDateTime time(int i) = 0;
        virtual double firstValue(int i) = 0;
        virtual double secondValue(int i) = 0;

    protected:
        ~IMinMaxTrendValues() = default;
    };

    // gsLine draws nothing at all: the chart keeps its last picture.
    enum TGraphStyle : unsigned char { gsPoint = 0, gsLine = 1 };

    explicit TMinMaxTrendGraphic(QWidget* owner = nullptr);

    void setValues(IMinMaxTrendValues* source);
    void setStyle(TGraphStyle value);
    // The least first value and the greatest second value, a step beyond.
    void normalize();

    IMinMaxTrendValues* values = nullptr;
    TGraphStyle style = gsPoint;
    double selectedFirstValue = 0.0;
    double selectedSecondValue = 0.0;

protected:
    int itemCount() const override;
    TDateTime itemTime(int i) const override;
    void takeSelection(int i) override;
    void draw() override;

private:
    void drawPointStyle(QPainter& painter);
    void drawLineStyle(QPainter&) {}
};

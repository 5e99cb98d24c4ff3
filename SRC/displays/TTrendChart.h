#pragma once
// What the two trend charts share: a panel with a title and a drawing surface
// below it, an off-screen picture, a time window and a value window, the
// striped axis strips with their grids and labels, the selected item, and the
// drags, zoom keys and clicks that move the windows and select. The charts
// read their items through the host's value source, never own it and never
// change it; everything runs on the user-interface thread.
//
// TTrendGraphic (one value per item) and TMinMaxTrendGraphic (a pair per item)
// derive from it and draw their own items.
#include "displays/TrendScale.h"

#include <QFont>
#include <QFrame>
#include <QImage>
#include <QString>

class QPainter;

class TTrendChart : public QFrame {
    Q_OBJECT

public:
    enum TGraphInteraction : unsigned char { giPan = 0, giStretch = 1 };

    // A day fraction, as the host's sources give times.
    using TDateTime = double;

    ~TTrendChart() override;

    void setInteraction(TGraphInteraction value) { interaction = value; }
    // Windows and steps; none of these redraws, the host sets several and
    // then calls updateGraphic once.
    void setTimeLimits(TDateTime from, TDateTime to);
    void setValueLimits(double min, double max);
    void setScaleInterval(TDateTime timeStepDays, double valueStepUnits);
    void setNumberFormat(const QString& format) { numberFormat = format; }
    // Redraws the panel's caption only.
    void setTitle(const QString& title);
    // Colour of the data (a TColor, red in the low byte); redraws.
    void setColor(int color);
    // Selects the last item at or before t (item 0 before every item); nothing
    // without items or when t is the selected time already.
    void setSelectedTime(TDateTime t);
    // Time of the first and of the last item; 0 without items.
    TDateTime startTime() const;
    TDateTime endTime() const;
    // Kept for the hosts' call order; the chart holds nothing to clear.
    void clear() {}
    // Renders the whole picture and shows it.
    void updateGraphic();

    const QImage& getBitmap() const { return bitmap; }
    QWidget* getPaintBox() const { return paintBox; }
    trendscale::TTrendMapping mapping() const;
    trendscale::TChartAreas areas() const { return {plotArea, valueAxisArea, timeAxisArea}; }
    int getLabelHeight() const;
    int getLabelWidth() const;
    // The face of the axes' figures: 8-point Arial on a chart in the
    // program's own face, as many times larger as the chart's face is (a
    // screen that scales its texts).
    const QFont& getLabelFont() const { return labelFont; }

    TDateTime timeFrom = 0.0;
    double valueMin = -1.0;
    TDateTime timeTo = 0.0;
    double valueMax = 1.0;
    TDateTime timeStep = 10.0 / 86400.0;
    double valueStep = 1.0;
    QString numberFormat = QStringLiteral("0.0");
    QString Title;
    int Color = 0;
    TGraphInteraction interaction = giPan;
    TDateTime selectedTime = 0.0;

signals:
    // After each selection made by setSelectedTime, once the chart redrew.
    void OnSelectTime(QObject* sender);
    void OnDblClick(QObject* sender);

protected:
    explicit TTrendChart(QWidget* owner);

    // The item source, as the derived chart binds it.
    virtual int itemCount() const = 0;
    virtual TDateTime itemTime(int i) const = 0;
    // Takes the values of item i into the selection.
    virtual void takeSelection(int i) = 0;
    virtual void draw() = 0;

    // Drawing steps the charts share.
    void clearGraphic(QPainter& painter);
    void drawStrips();
    // The value grid with the given step, then the time grid (which rewrites
    // timeStep); labels in the label font.
    void drawGrids(QPainter& painter, double valueGridStep);
    void drawSelectionMark(QPainter& painter, int x, const QString& text);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    QImage bitmap;
    QWidget* paintBox = nullptr;
    trendscale::TArea plotArea;
    trendscale::TArea timeAxisArea;
    trendscale::TArea valueAxisArea;
    QFont labelFont;
    int lastMouseX = 0;
    int lastMouseY = 0;
    bool panning = false;
    bool stretching = false;

private:
    friend class TTrendPaintBox;
    void PaintBoxMouseDown(int x, int y, Qt::MouseButton button);
    void PaintBoxMouseMove(int x, int y);
    void PaintBoxMouseUp();
    void PaintBoxClick(int x, int y);
    void PaintBoxDblClick();
    void placePaintBox();
    void layoutAreas();
    // The chart's face over the program's.
    double textScale() const;
};

#pragma once
// The frame of the two controls drawn on ECG paper, the live monitor and the
// ECG strip: paper units (view time, paper speed, gain, vertical offset), the
// paper grid, one band per visible channel with its baseline, the conversion
// of sample counts to rows and the lead-name labels. The arithmetic is in
// PaperScale.h; this class keeps the settings and draws with them.
#include "displays/PaperScale.h"
#include "displays/TDisplayControl.h"

class QPainter;
class QRect;
class TSignal;

enum TInterpolateMode { imCubic = 0, imLinear = 1 };

class TPaperDisplay : public TDisplayControl {
    Q_OBJECT

public:
    // Keys of the monitor and the strip with their built-in colours;
    // `withWeakSignal` adds the monitor's sweep-cursor key.
    static std::vector<TColorCode::TEntry> paperColors(bool withWeakSignal);

    TPaperDisplay(QWidget* parent, std::vector<TColorCode::TEntry> defaultColors);

    // "Background", "Signal" and "Grid" (letter case counts here) also set
    // the cached colours; a removed one goes back to its built-in colour.
    void setColorCode(const std::string& key, int color) override;

    TSignal* getSignal() const { return signal; }

    // Seconds of 25 mm/s paper across the window, clamped to 1..60.
    void setViewTime(double seconds);
    // 25 / paper speed in mm/s; keeps the view time, so the span follows.
    void setWidthUnit(double unit);
    // 10 / gain in mm/mV; the caller passes a value above 0.
    void setHeightUnit(double unit);
    // Pixels per millimetre of the device the paper is shown on; when above
    // 0, the view time follows the graphic's width at every resize so that
    // 25 mm/s and 10 mm/mV are exact on that device. 0 (the default) keeps
    // the view time the host sets.
    void setPaperResolution(double pixelsPerMm);
    void setInterpolateMode(TInterpolateMode mode);
    void setSampleMarks(bool on);
    void setShowAnnotations(bool on);
    // Wall-clock time of the signal's first sample, in days (0: none).
    void setSignalStart(double days);
    void setHighlight(double fromSeconds, double toSeconds);

    double getViewTime() const { return viewTime; }
    double getWidthUnit() const { return widthUnit; }
    double getHeightUnit() const { return heightUnit; }
    double getVerticalOffset() const { return verticalOffset; }
    double getPaperResolution() const { return paperResolution; }
    TInterpolateMode getInterpolateMode() const { return interpolateMode; }
    int getBackgroundColor() const { return backgroundColor; }
    int getSignalColor() const { return signalColor; }
    int getGridColor() const { return gridColor; }

    // Paper sizes on the current graphic.
    paper::TGeometry paperGeometry() const;
    // Baseline row of each visible channel, in visibleChannelList() order.
    std::vector<int> baselines() const;

    // Seconds of signal across the window: viewTime x widthUnit. Public, as
    // the hosts place events over what the window shows.
    double viewSpan = 10.0;

protected:
    int shownChannelCount() const override;
    void resizeGraphic(int width, int height) override;

    // Fills `graphic` with the background colour.
    void clearGraphic();
    // The paper grid into `target` (nothing without a signal or with a zero
    // span). The monitor draws its corner dots in light grey whatever the
    // grid colour is; the strip in the grid colour.
    void drawPaperGrid(QImage& target, int cornerDotColor) const;
    // Lead names of the visible channels, bold, in the "NameLabel" colour;
    // the rectangles the texts cover are added to `drawn` when given.
    void drawNameLabels(QPainter& painter, std::vector<QRect>* drawn = nullptr) const;
    // Counts-to-rows factors of the current signal and units.
    paper::TSampleScale sampleScale() const;
    // Graphic height the bands share (the strip keeps room for its bar).
    int graphicWidth() const { return graphic.width(); }
    int graphicHeight() const { return graphic.height(); }

    TSignal* signal = nullptr;
    double viewTime = paper::defaultViewTime;
    double widthUnit = 1.0;
    double heightUnit = 1.0;
    double verticalOffset = 0.0; // millimetres of paper; positive moves down
    double paperResolution = 0.0;
    TInterpolateMode interpolateMode = imLinear;
    bool sampleMarks = false;
    bool showAnnotations = true;
    double signalStart = 0.0;
    double highlightStart = 0.0;
    double highlightEnd = 0.0;
    int backgroundColor;
    int signalColor;
    int gridColor;

    // Rows of graphic below the paper (the strip's scroll bar).
    int reservedBottom = 0;
};

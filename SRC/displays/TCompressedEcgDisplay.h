#pragma once
// Full disclosure: a recorded signal laid out as `lineCount` lines of
// `lineLength` seconds, one under the other, so that several minutes show at
// once. A line is drawn as one min-to-max stroke per pixel column when it has
// at least as many samples as columns, sample by sample otherwise; every valid
// beat is painted in its class colour, stretches outside beats in a weak grey;
// the selected beat is boxed behind the trace and every line carries its
// start time. A vertical scroll bar moves the page line by line; keys and the
// wheel page and change the line length; in beat-selection mode a click or a
// key selects a beat and OnSelectBeat tells the host.
#include "displays/CompressedLayout.h"
#include "displays/TDisplayControl.h"

#include <array>

class QScrollBar;
class TBeat;
class TBeatClassification;
class TBeatList;
class TSignal;

class TCompressedEcgDisplay : public TDisplayControl {
    Q_OBJECT

public:
    // Width of the scroll bar at the right edge.
    static constexpr int scrollWidth = 20;

    static std::vector<TColorCode::TEntry> compressedColors();

    explicit TCompressedEcgDisplay(QWidget* owner = nullptr);
    ~TCompressedEcgDisplay() override;

    // Shows the signal from its start.
    void setSignal(TSignal* value);
    void setBeatList(TBeatList* value);
    void setBeatClassification(TBeatClassification* value);
    // Seconds from the signal's start to the first line; not bounded.
    void setStartTime(double seconds);
    // Ignored below 10 s.
    void setLineLength(double seconds);
    // Ignored at 0 or below.
    void setLineCount(int count);
    double getChannelHeight(int channel) const;
    // Stores the amplitude factor only; the host sets every channel and then
    // calls updateGraphic.
    void setChannelHeight(int channel, double factor);
    // Date and time of the first sample as a day count (0: not known).
    void setSignalStart(double days);

    TSignal* getSignal() const { return signal; }
    TBeatList* getBeatList() const { return beatList; }
    double getStartTime() const { return startTime; }
    double getLineLength() const { return lineLength; }
    int getLineCount() const { return lineCount; }
    QScrollBar* getScrollBar() const { return scrollBar; }

    // Scroll bar range and position from the page, then updateGraphic.
    void changed() override;
    void draw() override;
    // The scroll bar back to the first line (and the page with it).
    void updateScroll();
    void selectionChanged();
    // The rectangle a beat covers on the graphic.
    compressedlayout::TSection section2graphic(const TBeat& beat) const;

    // Read and set by the host.
    int selectedBeatId = -1;
    bool beatSelectionMode = false;

signals:
    // After every selection by a click or a key, also of the same beat.
    void OnSelectBeat(QObject* sender);

protected:
    int shownChannelCount() const override;
    void resizeGraphic(int width, int height) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void scrollOnChange(int position);
    void clearGraphic();
    void buildColourMap();
    void drawSelection();
    void drawSignal();
    void drawSignalCompressed();
    void drawSignalExpanded();
    void drawTimeLabels();
    int currentLineHeight() const;
    int samplesPerLine() const;
    double page() const { return lineCount * lineLength; }
    bool selectionMode() const { return beatSelectionMode && beatList; }
    void selectBeat(const TBeat& beat);

    TSignal* signal = nullptr;
    TBeatList* beatList = nullptr;
    TBeatClassification* classification = nullptr;
    double startTime = 0.0;
    double lineLength = 10.0;
    int lineCount = 10;
    std::array<double, channelSlots> channelHeights;
    double signalStart = 0.0;
    QScrollBar* scrollBar = nullptr;
    compressedlayout::TColourMap colourMap;
    std::vector<int> minima;
    std::vector<int> maxima;
};

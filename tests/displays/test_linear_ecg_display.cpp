// The ECG strip: window arithmetic, drawing (paper scale, beat colours,
// selection, highlight, calibration pulse, labels, annotations) and input
// (selection, caliper, keys, wheel, scroll bar) on the real widget.
#include "PaperFixtures.h"

#include "displays/PaperNavigation.h"
#include "displays/StripLayout.h"
#include "displays/TLinearEcgDisplay.h"
#include "engine/AnalysisFixture.h"
#include "platform/qt/Colors.h"
#include "support/TMemoryBeatList.h"
#include "support/TestBeatLabels.h"
#include "support/qt/Pixels.h"
#include "support/qt/UserNumbers.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

TEST(StripLayout, beatSpansAreClippedToTheWindow)
{
    struct Case {
        double t0, duration, start;
        int left, right;
        bool empty;
    };
    const Case cases[] = {
        {12, 2, 10, 200, 400, false},  // 12..14 s in 10..20 s: 20 % to 40 %
        {8, 1, 10, 0, 0, true},        // wholly before
        {20, 1, 10, 0, 0, true},       // starts at the right edge
        {9, 2, 10, 0, 100, false},     // clipped at the left
        {19.5, 2, 10, 950, 1000, false},
        {5, 0.5, 4.5, 50, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t0);
        const strip::TSpan span = strip::section(c.t0, c.duration, c.start, 10, 1000);
        EXPECT_EQ(span.empty, c.empty);
        EXPECT_EQ(span.left, c.left);
        EXPECT_EQ(span.right, c.right);
    }
    EXPECT_DOUBLE_EQ(strip::xToTime(250, 10, 10, 1000), 12.5);
    EXPECT_EQ(strip::window(250, 2, 10).first, 500);
    EXPECT_EQ(strip::window(250, 2, 10).count, 2500);
}

TEST(StripLayout, timeLabelsStepAndText)
{
    struct Step {
        int textWidth;
        double span;
        int width, step;
    };
    const Step steps[] = {{50, 10, 1000, 1},  {50, 10, 300, 5},  {50, 60, 400, 10},
                          {50, 60, 150, 30},  {50, 60, 40, 60},  {90, 10, 1000, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.width);
        EXPECT_EQ(strip::labelStep(s.textWidth, s.span, s.width), s.step);
    }
    // From the signal's start: every second of a 10 s window, centred on
    // it; the two at the ends would be cut in half, so they are left out.
    const auto fromStart = strip::timeLabels(0, 0, 10, 1000, 50);
    ASSERT_EQ(fromStart.size(), 9u);
    EXPECT_EQ(fromStart[0].text, "00:00:01");
    EXPECT_EQ(fromStart[0].x, 75);
    EXPECT_EQ(fromStart[2].x, 275);
    EXPECT_EQ(fromStart[8].text, "00:00:09");
    EXPECT_EQ(fromStart[8].x, 875);
    // A window starting between seconds does not label the second it began
    // in: it lies before the window.
    const auto between = strip::timeLabels(0, 3725.5, 10, 1000, 50);
    EXPECT_EQ(between.front().text, "01:02:06");
    EXPECT_EQ(between.front().x, 50 - 25);
    // The last 20 columns hold the calibration pulse, whose lines would
    // cross a label: 9 s still ends left of it, 75 columns take it too.
    EXPECT_EQ(strip::timeLabels(0, 0, 10, 1000, 50, 20).back().x, 875);
    EXPECT_EQ(strip::timeLabels(0, 0, 10, 1000, 50, 75).back().text, "00:00:09");
    EXPECT_EQ(strip::timeLabels(0, 0, 10, 1000, 50, 76).back().text, "00:00:08");
    // Labels 60 pixels apart: still each at its own second.
    const auto crowded = strip::timeLabels(0, 0, 10, 600, 50);
    ASSERT_EQ(crowded.size(), 9u);
    EXPECT_EQ(crowded.front().text, "00:00:01");
    EXPECT_EQ(crowded.front().x, 35);
    EXPECT_EQ(crowded.back().text, "00:00:09");
    EXPECT_EQ(crowded.back().x, 515);
    // With a wall-clock start the labels show the time of day; 18:00:30
    // itself stands at the left edge, where it would be cut.
    const auto clock = strip::timeLabels(45000.75, 30, 10, 1000, 50); // 18:00:00 + 30 s
    EXPECT_EQ(clock.front().text, "18:00:31");
    EXPECT_EQ(strip::formatTimeOfDay(86400 + 61), "00:01:01");
}

// A time label marks its second: it stands centred on it, or, where it
// would be cut by an end of the strip or meet the calibration pulse, it is
// left out; it is never moved to another place, where it would read as
// another second ("00:11:41" two thirds of a second after "00:11:40").
TEST(StripLayout, timeLabelsStandAtTheirSecondOrAreLeftOut)
{
    struct Case {
        const char* what;
        double startTime;
        int width, pulse;
    };
    const int tw = 58;
    const Case cases[] = {
        {"on a second", 691, 1000, 0},
        {"the last label a third of a second from the end", 691.34, 1000, 20},
        {"the first label just inside the start (a jump to an event)", 391.83, 1060, 21},
        {"the signal's start", 0, 1000, 0},
        {"both ends a few columns in", 12.02, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<strip::TTimeLabel> labels = strip::timeLabels(0, c.startTime, 10, c.width, tw, c.pulse);
        const int right = c.width - c.pulse;
        std::size_t next = 0;
        for (long long s = static_cast<long long>(std::ceil(c.startTime)); s <= c.startTime + 10; ++s) {
            const int at = static_cast<int>(std::trunc(c.width * (s - c.startTime) / 10)) - tw / 2;
            const bool whole = at >= 0 && at + tw <= right;
            const bool shown = next < labels.size() && labels[next].second == s;
            EXPECT_EQ(shown, whole) << strip::formatTimeOfDay(s) << " at " << at;
            if (shown) {
                EXPECT_EQ(labels[next].x, at) << labels[next].text;
                ++next;
            }
        }
        EXPECT_EQ(next, labels.size());
    }
}

TEST(StripLayout, prematurityColourRunsFromDarkGreenToRed)
{
    struct Case {
        double rr, meanRr;
        int red, green;
    };
    const Case cases[] = {{1.0, 1.0, 0, 127},  {1.2, 1.0, 0, 127},   {0.75, 1.0, 126, 64},
                          {0.5, 1.0, 254, 0},  {0.2, 1.0, 254, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rr);
        const int color = strip::prematurityColor(c.rr, c.meanRr);
        EXPECT_EQ(color & 0xFF, c.red);
        EXPECT_EQ((color >> 8) & 0xFF, c.green);
        EXPECT_EQ(color >> 16, 0);
    }
    EXPECT_FALSE(strip::detailedAnnotations(100));
    EXPECT_TRUE(strip::detailedAnnotations(150));
}

TEST(StripLayout, calibrationPulseIsABigSquareWideAndOneMillivoltHigh)
{
    EXPECT_EQ(strip::calibrationWidth(20, 1), 20);
    EXPECT_EQ(strip::calibrationWidth(20, 2), 10);
    EXPECT_EQ(strip::calibrationWidth(20, 0), 0);
    // 128 counts of a 10-bit +-2 mV signal at 4 px/mm: half a millivolt.
    EXPECT_EQ(strip::calibrationHalfHeight(1024, 20, 10), 20);
}

TEST(StripLayout, caliperReadsWholeMilliseconds)
{
    struct Case {
        int dx, dy;
        const char* interval;
        const char* amplitude;
    };
    // 1000 px for 10 s and 40 px per mV.
    const Case cases[] = {
        {100, 40, "1000 ms.", "1.00 mV."},  // a whole second never reads 1000.50
        {-100, -40, "1000 ms.", "1.00 mV."},
        {1, 1, "10 ms.", "0.03 mV."},
        {33, 13, "330 ms.", "0.33 mV."},
        {0, 0, "0 ms.", "0.00 mV."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        const strip::TCaliperReading r = strip::caliperReading(c.dx, c.dy, 1000, 10, 40, 1);
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(strip::formatCaliperInterval(r.milliseconds), c.interval);
        EXPECT_EQ(strip::formatCaliperAmplitude(r.millivolts, '.'), c.amplitude);
    }
    EXPECT_EQ(strip::formatCaliperInterval(333.5), "334 ms.");
    // Rounded as every number shown: half away from zero on the value as
    // it reads, not on its binary neighbour just below.
    EXPECT_EQ(strip::formatCaliperAmplitude(1.005, ','), "1,01 mV.");
    EXPECT_EQ(strip::formatCaliperAmplitude(0.125, '.'), "0.13 mV.");
    EXPECT_EQ(strip::formatCaliperInterval(332.5), "333 ms.");
    EXPECT_FALSE(strip::caliperReading(10, 10, 1000, 0, 40, 1).valid);
}

TEST(StripLayout, scrollRangeInTenthsOfASecond)
{
    struct Case {
        double duration, span;
        bool hasSignal;
        int maximum, small, large, initial;
    };
    const Case cases[] = {{60, 10, true, 510, 10, 100, 500},
                          {60, 0.5, true, 605, 1, 5, 595},
                          {8, 10, true, 0, 10, 100, 0},
                          {60, 10, false, 0, 10, 100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span);
        const paper::TScrollRange r = paper::scrollRange(c.duration, c.span, c.hasSignal);
        EXPECT_EQ(r.maximum, c.maximum);
        EXPECT_EQ(r.smallStep, c.small);
        EXPECT_EQ(r.largeStep, c.large);
        EXPECT_EQ(paper::initialScrollMaximum(c.duration, c.span, c.hasSignal), c.initial);
    }
    EXPECT_EQ(paper::scrollPosition(55, 510), 510);
    EXPECT_EQ(paper::scrollPosition(-3, 510), 0);
    EXPECT_EQ(paper::scrollPosition(12.34, 510), 123);
}

// A minute of one lead with a beat every second: beat i starts at i + 0.2 s
// and lasts 0.6 s; beats 3 and 7 are ventricular, beat 5 is deleted.
class StripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerTestBeatLabels();
        signal = liveFormatSignal(1);
        appendSamples(*signal, 250 * 60, [](int, int) { return 0; });
        beats = std::make_unique<TMemoryBeatList>(signal.get());
        classification =
            std::make_unique<analysisfixture::TMemoryClassification>(signal.get(), beats.get());
        classification->newClass(1)->setLabel(btN, nullptr);
        classification->newClass(2)->setLabel(btV, "RR prematuro");
        for (int i = 0; i < 60; ++i) {
            TBeat beat(i, signal.get());
            beat.time = i + 0.2;
            beat.duration = 0.6;
            beat.classId = (i == 3 || i == 7) ? 2 : 1;
            beat.valid = i != 5;
            beat.setValue(TBeat::bvRR, 1.0);
            beat.setValue(TBeat::bvMeanRR, 1.0);
            beat.setLeadValue(0, TBeat::lvFiducial, i + 0.5);
            beat.setLeadValue(0, TBeat::lvR, i + 0.5);
            beats->addBeat(beat);
        }
        display.setSignal(signal.get());
        display.setBeatList(beats.get());
        display.setBeatClassification(classification.get());
        showAt(display, 1000, 400 + TLinearEcgDisplay::scrollBarHeight);
    }
    const QImage& picture() { return display.getGraphic(); }
    void markDeleted(int id) { beats->beats[static_cast<std::size_t>(id)].valid = false; }

    std::unique_ptr<TBufferedSignal<short>> signal;
    std::unique_ptr<TMemoryBeatList> beats;
    std::unique_ptr<analysisfixture::TMemoryClassification> classification;
    TLinearEcgDisplay display;
};

TEST_F(StripTest, ventricularBeatsAreRedAndTheRestBlack)
{
    ASSERT_EQ(picture().size(), QSize(1000, 400));
    ASSERT_EQ(display.baselines(), std::vector<int>{200});
    const QColor red = toQColor(clRed);
    EXPECT_EQ(pixelAt(picture(), 350, 200), red);            // beat 3
    EXPECT_EQ(pixelAt(picture(), 750, 200), red);            // beat 7
    EXPECT_EQ(pixelAt(picture(), 250, 200), QColor(Qt::black)); // beat 2, normal
    EXPECT_EQ(pixelAt(picture(), 550, 200), QColor(Qt::black)); // beat 5, deleted
    EXPECT_EQ(pixelAt(picture(), 300, 200), QColor(Qt::black)); // between beats
    // Unclassified beats take the trace colour too.
    beats->beats[3].classId = 0;
    display.updateGraphic();
    EXPECT_EQ(pixelAt(picture(), 350, 200), QColor(Qt::black));
    beats->beats[3].classId = 2;
    // A removed class key draws in the trace colour.
    display.setColorCode("Ventricular", -1);
    EXPECT_EQ(pixelAt(picture(), 350, 200), QColor(Qt::black));
    display.setColorCode("ventricular", clBlue);
    EXPECT_EQ(pixelAt(picture(), 350, 200), toQColor(clBlue));
}

TEST_F(StripTest, selectedBeatIsBoxedAndHatchedWhenDeleted)
{
    display.beatSelectionMode = true;
    display.setSelectedBeatId(3); // 320..380 px
    const QColor backSelect = toQColor(0xD0D0D0);
    const QColor frame = toQColor(0xF0F0F0);
    EXPECT_EQ(pixelAt(picture(), 349, 51), backSelect);
    EXPECT_EQ(pixelAt(picture(), 321, 51), frame);
    EXPECT_EQ(pixelAt(picture(), 302, 51), QColor(Qt::white)); // outside the box
    // A deleted beat shows a hatched span: some of it stays background.
    display.setSelectedBeatId(5);
    int background = 0;
    int hatch = 0;
    for (int x = 525; x < 575; ++x) {
        const QColor c = pixelAt(picture(), x, 51);
        background += c == QColor(Qt::white);
        hatch += c == backSelect;
    }
    EXPECT_GT(background, 0);
    EXPECT_GT(hatch, 0);
    // With the focus a raised frame is drawn inside the span.
    display.setSelectedBeatId(3);
    display.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&display));
    display.setFocus();
    ASSERT_TRUE(display.hasFocus());
    EXPECT_EQ(pixelAt(picture(), 321, 51), display.palette().color(QPalette::Light));
}

TEST_F(StripTest, highlightFillsItsShareOfTheWindow)
{
    display.setStartTime(10);
    display.setHighlight(12, 14);
    const QColor highlight = toQColor(0xF0F0E0);
    EXPECT_EQ(pixelAt(picture(), 201, 51), highlight);
    EXPECT_EQ(pixelAt(picture(), 398, 51), highlight);
    EXPECT_EQ(pixelAt(picture(), 401, 51), QColor(Qt::white));
    // A highlight key the host removed keeps its built-in colour.
    display.setColorCode("Highlight", -1);
    EXPECT_EQ(pixelAt(picture(), 201, 51), highlight);
    display.setHighlight(2, 4);
    EXPECT_EQ(pixelAt(picture(), 201, 51), QColor(Qt::white));
}

TEST_F(StripTest, hidingEveryChannelLeavesPaperAndLabelsOnly)
{
    display.setSelectedBeatId(3);
    for (int c = 0; c < 16; ++c)
        display.setVisibleChannel(c, false);
    EXPECT_EQ(display.getVisibleChannelCount(), 0);
    EXPECT_EQ(pixelAt(picture(), 250, 200), toQColor(clSilver)); // grid line, no trace
    EXPECT_EQ(pixelAt(picture(), 349, 51), toQColor(0xD0D0D0));  // selection stays
    EXPECT_NE(pixelAt(picture(), 250, 4), toQColor(0x007F00));   // no annotations
}

TEST_F(StripTest, doubleClickIsAnnounced)
{
    QSignalSpy clicks(&display, &TDisplayControl::OnDblClick);
    QTest::mouseDClick(&display, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(StripTest, oneMillivoltAndTheCalibrationPulse)
{
    // Half a window at +1 mV, half at -1 mV: the reference (mean) is 0.
    auto own = liveFormatSignal(1);
    appendSamples(*own, 2500, [](int, int k) { return k < 1250 ? 256 : -256; });
    display.setBeatList(nullptr);
    display.setSignal(own.get());
    const int y0 = 200;
    EXPECT_EQ(pixelAt(picture(), 100, y0 - 40), QColor(Qt::black));
    EXPECT_EQ(pixelAt(picture(), 700, y0 + 40), QColor(Qt::black));
    // The last 20 columns hold the pulse: low, up to +0.5 mV, back down.
    EXPECT_EQ(pixelAt(picture(), 982, y0 + 20), QColor(Qt::black));
    EXPECT_EQ(pixelAt(picture(), 990, y0 - 20), QColor(Qt::black));
    EXPECT_EQ(pixelAt(picture(), 985, y0), QColor(Qt::black));
    EXPECT_EQ(pixelAt(picture(), 998, y0 + 20), QColor(Qt::black));
    EXPECT_NE(pixelAt(picture(), 990, y0 + 40), QColor(Qt::black)); // no trace under it
    display.setShowCalibrator(false);
    EXPECT_EQ(pixelAt(picture(), 990, y0 + 40), QColor(Qt::black));
    // Sample by sample (2 s window) there is no pulse.
    display.setShowCalibrator(true);
    display.setViewTime(2);
    EXPECT_NE(pixelAt(picture(), 990, y0 - 200), QColor(Qt::black));
    display.setSignal(nullptr);
}

TEST_F(StripTest, timeLabelsAreDrawnEvenWithoutASignal)
{
    const auto labelPixels = [&] {
        int n = 0;
        for (int y = 360; y < 400; ++y)
            for (int x = 90; x < 130; ++x)
                n += pixelAt(picture(), x, y) == toQColor(clGray);
        return n;
    };
    EXPECT_GT(labelPixels(), 10);
    display.setSignal(nullptr);
    EXPECT_GT(labelPixels(), 10);
    // ... but no grid: a 5 mm line position stays background.
    EXPECT_EQ(pixelAt(picture(), 20, 7), QColor(Qt::white));
}

// The time labels read whole and each marks its own second: "00:00:00" is
// not cut to "0:00" at the left edge, nor "00:00:10" to "00:0" at the right,
// nor moved inward to stand a fraction of a second from its neighbour; a
// label that would meet the calibration pulse, whose lines would cross it,
// is left out too.
TEST_F(StripTest, timeLabelsStandWholeAtTheirSecondsOrAreLeftOut)
{
    QFont bold = display.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int tw = metrics.horizontalAdvance(QStringLiteral("00:00:00"));
    ASSERT_LT(tw, 60) << "a 10 s window at 100 px/s labels every second";
    const QColor grey = toQColor(clGray);
    struct Case {
        double start;
        bool calibrator;
        int width;
        const char* first;
        double firstSecond; // from the window's start
        const char* last;
        double lastSecond;
    };
    const Case cases[] = {
        // Both ends on a second: both left out.
        {0, false, 1000, "00:00:01", 1, "00:00:09", 9},
        // The signal's last second.
        {50, false, 1000, "00:00:51", 1, "00:00:59", 9},
        // 7 s at column 20 would be cut; 16 s fits where it is.
        {6.8, false, 1000, "00:00:08", 1.2, "00:00:16", 9.2},
        // 150 px per second: the pulse takes the last 30 columns.
        {0, true, 1500, "00:00:01", 1, "00:00:09", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        display.resize(c.width, 400 + TLinearEcgDisplay::scrollBarHeight);
        display.setShowCalibrator(c.calibrator);
        display.setStartTime(c.start);
        const int top = picture().height() - metrics.height() - 5;
        const int firstX = static_cast<int>(c.width * c.firstSecond / 10) - tw / 2;
        const int lastX = static_cast<int>(c.width * c.lastSecond / 10) - tw / 2;
        EXPECT_TRUE(textDrawnAt(picture(), {firstX, top}, c.first, bold, grey));
        EXPECT_TRUE(textDrawnAt(picture(), {lastX, top}, c.last, bold, grey));
        // Nothing of a label before the first one or after the last one.
        for (int y = top; y < top + metrics.height(); ++y) {
            for (int x = 0; x < c.width; ++x) {
                if (x >= firstX - 2 && x < lastX + tw + 2)
                    continue;
                ASSERT_NE(pixelAt(picture(), x, y), grey) << x << "," << y;
            }
        }
    }
}

TEST_F(StripTest, annotationDetailsNeedOneHundredAndFiftyPixelsPerSecond)
{
    // 100 px per second: only the marker triangles (dark green, not premature).
    const QColor green = toQColor(0x007F00);
    EXPECT_EQ(pixelAt(picture(), 250, 4), green);
    EXPECT_NE(pixelAt(picture(), 200, 6), green); // no RR line
    display.resize(1500, 420);                    // 150 px per second
    display.updateGraphic();
    EXPECT_EQ(pixelAt(picture(), 375, 4), green);
    EXPECT_EQ(pixelAt(picture(), 300, 6), green); // RR line back to the previous beat
    EXPECT_EQ(pixelAt(picture(), 375 + 1, 200 + 1), toQColor(0x008000)); // R mark dot
}

TEST_F(StripTest, selectionFromTheHostAndTheMouse)
{
    display.beatSelectionMode = true;
    QSignalSpy selected(&display, &TLinearEcgDisplay::OnSelectBeat);
    display.setSelectedBeatId(4);
    EXPECT_EQ(selected.count(), 1);
    display.setSelectedBeatId(4);
    EXPECT_EQ(selected.count(), 1);
    QTest::mouseClick(&display, Qt::LeftButton, {}, QPoint(250, 100)); // beat 2
    EXPECT_EQ(display.selectedBeatId, 2);
    EXPECT_EQ(selected.count(), 2);
    QTest::mouseClick(&display, Qt::LeftButton, {}, QPoint(260, 100)); // same beat
    EXPECT_EQ(selected.count(), 2);
    QTest::mouseClick(&display, Qt::LeftButton, {}, QPoint(290, 100)); // between beats
    EXPECT_EQ(display.selectedBeatId, 2);
    EXPECT_EQ(selected.count(), 2);
    QTest::mouseClick(&display, Qt::LeftButton, {}, QPoint(550, 100)); // deleted beat
    EXPECT_EQ(display.selectedBeatId, 5);
}

TEST_F(StripTest, scrollBarFollowsTheWindowAndSnapsBeyondTheEnd)
{
    QScrollBar* bar = display.getScrollBar();
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 510);
    EXPECT_EQ(bar->pageStep(), 100);
    EXPECT_EQ(bar->singleStep(), 10);
    display.setStartTime(55);
    EXPECT_EQ(bar->value(), 510);
    EXPECT_DOUBLE_EQ(display.startTime, 51);
    // Already at the end: a start that maps there stays as set.
    display.setStartTime(53);
    EXPECT_EQ(bar->value(), 510);
    EXPECT_DOUBLE_EQ(display.startTime, 53);
    // Between tenths a start is not rounded.
    display.setStartTime(12.34);
    EXPECT_EQ(bar->value(), 123);
    EXPECT_DOUBLE_EQ(display.startTime, 12.34);
    // The user moving the bar moves the window.
    bar->setValue(200);
    EXPECT_DOUBLE_EQ(display.startTime, 20);
}

TEST_F(StripTest, homeEndAndPageKeysSelectBeats)
{
    display.beatSelectionMode = true;
    QSignalSpy selected(&display, &TLinearEcgDisplay::OnSelectBeat);
    QTest::keyClick(&display, Qt::Key_End);
    EXPECT_EQ(display.selectedBeatId, 59);
    EXPECT_DOUBLE_EQ(display.startTime, 50);
    QTest::keyClick(&display, Qt::Key_Home);
    EXPECT_EQ(display.selectedBeatId, 0);
    EXPECT_DOUBLE_EQ(display.startTime, 0);
    EXPECT_EQ(selected.count(), 2);
    // Page Down: the last beat of the next window, then one window on.
    QTest::keyClick(&display, Qt::Key_PageDown);
    EXPECT_EQ(display.selectedBeatId, 19);
    EXPECT_DOUBLE_EQ(display.startTime, 10);
    QTest::keyClick(&display, Qt::Key_PageUp);
    EXPECT_EQ(display.selectedBeatId, 0);
    EXPECT_NEAR(display.startTime, 0, 1e-9);
    EXPECT_EQ(selected.count(), 4);
}

TEST_F(StripTest, arrowsStepOverDeletedBeatsAndScrollToShowThem)
{
    display.beatSelectionMode = true;
    markDeleted(10);
    markDeleted(11);
    display.setSelectedBeatId(9);
    QSignalSpy selected(&display, &TLinearEcgDisplay::OnSelectBeat);
    QTest::keyClick(&display, Qt::Key_Right);
    EXPECT_EQ(display.selectedBeatId, 12);
    EXPECT_NEAR(display.startTime, 12.8 - 10, 1e-9); // its end at the right edge
    QTest::keyClick(&display, Qt::Key_Left);
    EXPECT_EQ(display.selectedBeatId, 9);
    EXPECT_NEAR(display.startTime, 2.8, 1e-9);        // beat 9 is in view
    EXPECT_EQ(selected.count(), 2);
    display.setSelectedBeatId(59);
    QTest::keyClick(&display, Qt::Key_Right);          // no beat after the last
    EXPECT_EQ(display.selectedBeatId, 59);
    display.setSelectedBeatId(-1);
    const double start = display.startTime;
    QTest::keyClick(&display, Qt::Key_Right);          // nothing selected: nothing
    EXPECT_DOUBLE_EQ(display.startTime, start);
}

TEST_F(StripTest, caliperModeArrowsScrollAndZoomKeepsTheCentre)
{
    QTest::keyClick(&display, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(display.startTime, 1);
    QTest::keyClick(&display, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(display.startTime, 0);
    display.setWidthUnit(2); // 12.5 mm/s: 20 s across
    display.setStartTime(10);
    QTest::keyClick(&display, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(display.viewSpan, 15);
    EXPECT_DOUBLE_EQ(display.startTime + 0.5 * display.viewSpan, 20);
    QTest::keyClick(&display, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(display.viewSpan, 20);
    EXPECT_DOUBLE_EQ(display.startTime + 0.5 * display.viewSpan, 20);
}

TEST_F(StripTest, wheelScrollsAndZoomsWithShift)
{
    turnWheel(display, QPoint(100, 100), 120, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(display.startTime, 1);
    turnWheel(display, QPoint(100, 100), -120, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(display.startTime, 0);
    turnWheel(display, QPoint(100, 100), 120, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(display.getViewTime(), 7.5);
    display.setViewTime(1);
    turnWheel(display, QPoint(100, 100), 120, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(display.getViewTime(), 1); // the span is not above 1 s
}

TEST_F(StripTest, caliperDragReadsOneSecondAndOneMillivolt)
{
    QTest::mousePress(&display, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(&display, QPoint(300, 160));
    EXPECT_EQ(display.caliperIntervalText(), "1000 ms.");
    EXPECT_EQ(display.caliperAmplitudeText(), userNumber("1.00 mV."));
    // The box stands beside the end point on the widget.
    QImage shown(display.size(), QImage::Format_RGB32);
    display.render(&shown);
    EXPECT_EQ(pixelAt(shown, 310, 181), display.palette().color(QPalette::WindowText));
    QTest::mouseRelease(&display, Qt::LeftButton, {}, QPoint(300, 160));
}

TEST_F(StripTest, keysDoNothingWithoutASignal)
{
    display.setSignal(nullptr);
    QSignalSpy keys(&display, &TDisplayControl::OnKeyDown);
    QTest::keyClick(&display, Qt::Key_Right);
    turnWheel(display, QPoint(100, 100), 120, Qt::NoModifier);
    EXPECT_EQ(keys.count(), 0);
    EXPECT_DOUBLE_EQ(display.startTime, 0);
}

} // namespace

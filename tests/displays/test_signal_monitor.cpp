// The live monitor: sweep page, drawing on paper, colours, channel bands,
// keys, and a sweep fed by the acquisition thread through the hand-over.
#include "PaperFixtures.h"

#include "displays/PaperNavigation.h"
#include "displays/SweepPage.h"
#include "displays/TSignalMonitorDisplay.h"
#include "engine/IErgoDriverObserver.h"
#include "engine/TSimRealTimeSourceDouble.h"
#include "engine/TVclErgoDriver.h"
#include "platform/qt/Colors.h"
#include "platform/qt/TQtUiHandOver.h"

#include "DemoStudy.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <filesystem>

namespace {

TEST(SweepPage, pageCursorAndDrawingChoice)
{
    struct Case {
        int samples;
        double viewSpan;
        int width;
        int first, count;
        bool expanded;
        int cursor; // expanded: grey cursor; compressed: trace-coloured cursor
    };
    const Case cases[] = {
        {1250, 10, 1000, 0, 2500, false, 499},    // first page, half swept
        {2500, 10, 1000, 2500, 2500, false, 0},   // exact multiple: a new page just began
        {3000, 10, 1000, 2500, 2500, false, 199},
        {1250, 5, 1000, 1250, 1250, false, 0},    // viewTime 5: compressed
        {300, 2, 1000, 0, 500, true, 598},        // viewTime 2: 2 px per sample
        {0, 2, 1000, 0, 500, true, -2},           // no samples: cursor just left of the edge
        {600, 2, 1000, 500, 500, true, 198},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples * 100 + c.viewSpan);
        const sweep::TPage p = sweep::page(c.samples, 250, c.viewSpan, c.width);
        EXPECT_EQ(p.first, c.first);
        EXPECT_EQ(p.count, c.count);
        EXPECT_EQ(p.last, c.samples - 1);
        EXPECT_EQ(p.expanded, c.expanded);
        const int cursor = p.expanded ? sweep::expandedCursorX(p, c.width)
                                      : sweep::compressedCursorX(p, c.samples, c.width);
        EXPECT_EQ(cursor, c.cursor);
    }
    EXPECT_EQ(sweep::page(100, 250, 0, 1000).count, 0);
}

TEST(SweepPage, cubicResamplerPassesThroughTheSamplesAndFillsEveryColumn)
{
    // A straight line stays straight; a cubic through four points is exact.
    const int count = 4;
    const int columns = 8;
    std::vector<double> line = {-1, 0, 1, 2, 3, 4, 5};
    std::vector<double> out(columns, -99);
    sweep::cubicResample(line.data(), count, columns, out.data());
    for (int i = 0; i < columns; ++i)
        EXPECT_NEAR(out[i], 0.5 * i, 1e-12) << i;
    std::vector<double> untouched(2, -99);
    sweep::cubicResample(line.data(), 4, 2, untouched.data()); // more samples than columns
    EXPECT_EQ(untouched[0], -99);
    sweep::cubicResample(line.data(), 0, 2, untouched.data());
    EXPECT_EQ(untouched[0], -99);
}

TEST(PaperNavigation, zoomAndArrowSteps)
{
    EXPECT_DOUBLE_EQ(paper::zoomedInViewTime(10), 7.5);
    EXPECT_DOUBLE_EQ(paper::zoomedOutViewTime(6), 8);
    EXPECT_FALSE(paper::canZoomIn(1));
    EXPECT_TRUE(paper::canZoomIn(1.01));
    EXPECT_FALSE(paper::canZoomOut(60));
    struct Case {
        double start, span, duration, right, left;
    };
    const Case cases[] = {
        {0, 10, 60, 1, 0},        // a tenth of the window
        {49, 10, 60, 50, 48},     // 49 + 10 >= 60 - 1: to the end
        {0.5, 1, 60, 1.5, 0},     // one-second windows step a second
        {30, 0.5, 60, 31, 29},
        {0, 10, 5, -5, 0},        // a signal shorter than the window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_DOUBLE_EQ(paper::stepRight(c.start, c.span, c.duration), c.right);
        EXPECT_DOUBLE_EQ(paper::stepLeft(c.start, c.span), c.left);
    }
}

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        signal = liveFormatSignal(13);
        monitor.setSignal(signal.get());
        for (int c = 1; c < 13; ++c)
            monitor.setVisibleChannel(c, false);
        showAt(monitor, 1000, 400);
    }
    const QImage& picture() { return monitor.getGraphic(); }

    std::unique_ptr<TBufferedSignal<short>> signal;
    TSignalMonitorDisplay monitor;
};

TEST_F(MonitorTest, oneMillivoltIsFortyPixelsAboveTheBaselineAtFourPixelsPerMm)
{
    // 1000 px for 10 s of paper: 4 px/mm, one channel on the whole 400 px.
    appendSamples(*signal, 1250, [](int, int) { return 256; });
    monitor.updateGraphic();
    ASSERT_EQ(monitor.paperGeometry().pixelsPer10mm, 40);
    ASSERT_EQ(monitor.baselines(), std::vector<int>{200});
    const QColor black(QColor(Qt::black));
    EXPECT_EQ(pixelAt(picture(), 100, 160), black);
    EXPECT_NE(pixelAt(picture(), 100, 200), black);
    // Ahead of the sweep the page before (nothing yet: zeros) lies on the
    // baseline, and the cursor in the trace colour marks the sweep.
    EXPECT_EQ(pixelAt(picture(), 800, 200), black);
    EXPECT_NE(pixelAt(picture(), 800, 160), black);
    EXPECT_EQ(pixelAt(picture(), 499, 10), black);
}

TEST_F(MonitorTest, paperGridHasDotsAtMillimetresAndLinesAtFiveMillimetres)
{
    appendSamples(*signal, 10, [](int, int) { return 0; });
    monitor.updateGraphic();
    const QColor silver = toQColor(clSilver);
    EXPECT_EQ(pixelAt(picture(), 4, 4), silver);      // 1 mm corner dot
    EXPECT_EQ(pixelAt(picture(), 6, 6), QColor(Qt::white));   // inside a small square
    EXPECT_EQ(pixelAt(picture(), 20, 7), silver);     // 5 mm line
    EXPECT_EQ(pixelAt(picture(), 7, 100), silver);
    // The grid colour changes the lines; the monitor's dots stay light grey.
    monitor.setColorCode("Grid", clBlue);
    EXPECT_EQ(pixelAt(picture(), 20, 7), toQColor(clBlue));
    EXPECT_EQ(pixelAt(picture(), 4, 4), silver);
}

TEST_F(MonitorTest, expandedDrawingHasAGreyCursorAndSampleMarks)
{
    appendSamples(*signal, 300, [](int, int k) { return k < 150 ? 0 : 64; });
    monitor.setViewTime(1); // 250 samples in 1000 px: 4 px per sample
    monitor.setSampleMarks(true);
    const sweep::TPage page = monitor.currentPage();
    ASSERT_TRUE(page.expanded);
    ASSERT_EQ(page.first, 250);
    // Cursor: (299 - 250) x 1000 div 250 = 196, in the "WeakSignal" grey.
    EXPECT_EQ(pixelAt(picture(), 196, 5), toQColor(clGray));
    // 1 mV is 400 px at this paper scale (h = 2 x 0.2 x 1000 x 2): 64
    // counts (a quarter millivolt) are 100 px.
    ASSERT_EQ(monitor.paperGeometry().pixelsPer10mm, 400);
    const int y0 = 200;
    // The 3 x 3 mark of sample 260 (x = 40) shows above the flat trace.
    EXPECT_EQ(pixelAt(picture(), 40, y0 - 100 - 1), QColor(Qt::black));
    EXPECT_EQ(pixelAt(picture(), 42, y0 - 100 - 1), QColor(Qt::white));
    // Ahead of the sweep the trace is the page before (0.25 mV there), while
    // the marks sit on the baseline where the page has no samples yet.
    EXPECT_EQ(pixelAt(picture(), 902, y0 - 100), QColor(Qt::black));
    EXPECT_EQ(pixelAt(picture(), 900, y0 - 1), QColor(Qt::black));
}

TEST_F(MonitorTest, signalColourFollowsTheExactKeyOnly)
{
    appendSamples(*signal, 1250, [](int, int) { return 256; });
    monitor.setColorCode("signal", clLime);
    EXPECT_EQ(monitor.getColorCode().value("Signal"), std::to_string(clLime));
    EXPECT_EQ(pixelAt(picture(), 100, 160), QColor(Qt::black));
    monitor.setColorCode("Signal", clLime);
    EXPECT_EQ(pixelAt(picture(), 100, 160), toQColor(clLime));
}

TEST_F(MonitorTest, removedFixedKeysFallBackToTheirBuiltInColours)
{
    appendSamples(*signal, 300, [](int, int) { return 0; });
    monitor.setViewTime(2);
    monitor.setColorCode("WeakSignal", -1);
    monitor.setColorCode("Signal", -1);
    monitor.setColorCode("Background", -1);
    EXPECT_EQ(monitor.getColorCode().value("WeakSignal"), "");
    EXPECT_EQ(monitor.getSignalColor(), clBlack);
    EXPECT_EQ(monitor.getBackgroundColor(), clWhite);
    // The sweep cursor stays grey instead of turning "no colour" (white/black).
    const int cursor = sweep::expandedCursorX(monitor.currentPage(), 1000);
    EXPECT_EQ(pixelAt(picture(), cursor, 5), toQColor(clGray));
    EXPECT_EQ(pixelAt(picture(), 910, 210), QColor(Qt::white));
}

TEST_F(MonitorTest, visibleChannelsShareTheHeight)
{
    appendSamples(*signal, 1250, [](int c, int) { return c == 1 ? 256 : 0; });
    EXPECT_EQ(monitor.getVisibleChannelCount(), 1);
    monitor.setVisibleChannel(1, true); // channels 0 and 1: bands of 200 px
    EXPECT_EQ(monitor.baselines(), (std::vector<int>{100, 300}));
    EXPECT_EQ(pixelAt(picture(), 100, 260), QColor(Qt::black));
    monitor.setVisibleChannel(0, false);
    EXPECT_EQ(monitor.baselines(), std::vector<int>{200});
    EXPECT_EQ(pixelAt(picture(), 100, 160), QColor(Qt::black));
    // Flags beyond the signal's channels do not count.
    monitor.setVisibleChannel(14, true);
    EXPECT_EQ(monitor.getVisibleChannelCount(), 1);
    EXPECT_TRUE(monitor.getVisibleChannel(14));
    EXPECT_FALSE(monitor.getVisibleChannel(16));
}

TEST(Monitor, noSignalDrawsNothingAndTakesNoKeys)
{
    TSignalMonitorDisplay monitor;
    showAt(monitor, 1000, 400);
    EXPECT_EQ(monitor.getVisibleChannelCount(), 0);
    monitor.updateGraphic();
    // Only the background: no grid at the 5 mm line, no baseline.
    EXPECT_EQ(pixelAt(monitor.getGraphic(), 20, 7), QColor(Qt::white));
    EXPECT_EQ(pixelAt(monitor.getGraphic(), 100, 200), QColor(Qt::white));
    QSignalSpy keys(&monitor, &TDisplayControl::OnKeyDown);
    QTest::keyClick(&monitor, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(keys.count(), 0);
    EXPECT_DOUBLE_EQ(monitor.getViewTime(), 10);
}

TEST_F(MonitorTest, keysZoomAroundTheCentreAndMoveTheBaselines)
{
    appendSamples(*signal, 15000, [](int, int) { return 0; }); // 60 s
    QSignalSpy keys(&monitor, &TDisplayControl::OnKeyDown);
    QTest::keyClick(&monitor, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(monitor.getViewTime(), 7.5);
    EXPECT_DOUBLE_EQ(monitor.viewSpan, 7.5);
    EXPECT_DOUBLE_EQ(monitor.startTime, 5 - 3.75); // the centre stays at 5 s
    QTest::keyClick(&monitor, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(monitor.getViewTime(), 10);
    EXPECT_EQ(keys.count(), 2);

    const int before = monitor.baselines()[0];
    QTest::keyClick(&monitor, Qt::Key_Down);
    EXPECT_EQ(monitor.baselines()[0], before + 4); // 1 mm at 4 px/mm
    QTest::keyClick(&monitor, Qt::Key_Up);
    QTest::keyClick(&monitor, Qt::Key_Up);
    EXPECT_EQ(monitor.baselines()[0], before - 4);

    // Navigation keys move the start time but not the sweep.
    const QImage sweep = picture().copy();
    EXPECT_DOUBLE_EQ(monitor.startTime, 0);
    QTest::keyClick(&monitor, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(monitor.startTime, 1);
    QTest::keyClick(&monitor, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(monitor.startTime, 0);
    QTest::keyClick(&monitor, Qt::Key_PageDown); // five fifths of the window
    EXPECT_DOUBLE_EQ(monitor.startTime, 10);
    QTest::keyClick(&monitor, Qt::Key_End);
    EXPECT_DOUBLE_EQ(monitor.startTime, 50);
    EXPECT_EQ(picture(), sweep);
}

TEST_F(MonitorTest, clickTakesTheFocus)
{
    monitor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&monitor));
    monitor.clearFocus();
    ASSERT_FALSE(monitor.hasFocus());
    QTest::mouseClick(&monitor, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(monitor.hasFocus());
}

TEST(MonitorRedraw, blockByBlockPictureEqualsAFullRedraw)
{
    // The monitor repaints only the columns a block changed; after any run
    // of blocks the picture must be exactly what a redraw from scratch gives,
    // across a page change, in both drawings and with the lead names.
    struct Case {
        double viewTime;
        TInterpolateMode mode;
    };
    const Case cases[] = {{10, imLinear}, {2, imLinear}, {2, imCubic}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewTime);
        auto signal = liveFormatSignal(13);
        TSignalMonitorDisplay monitor;
        monitor.setViewTime(c.viewTime);
        monitor.setInterpolateMode(c.mode);
        monitor.setSampleMarks(true);
        monitor.setSignal(signal.get());
        showAt(monitor, 1000, 700);
        for (int block = 0; block < 60; ++block) {
            appendSamples(*signal, 13, [](int ch, int k) {
                return static_cast<int>(300 * std::sin(k * 0.05 + ch)) * ((k / 90) % 3 == 0 ? 1 : -1);
            });
            monitor.updateGraphic();
        }
        const QImage incremental = monitor.getGraphic().copy();
        monitor.changed();
        EXPECT_EQ(incremental, monitor.getGraphic());
    }
}

// The acquisition thread appends to the live signal through the hand-over
// and the monitor redraws after every block, as on the session screen.
class TRedrawOnData : public IErgoDriverObserver {
public:
    explicit TRedrawOnData(TSignalMonitorDisplay& m) : monitor(m) {}
    void onData(TErgoDriver*) override
    {
        monitor.updateGraphic();
        ++blocks;
        const sweep::TPage page = monitor.currentPage();
        if (page.last != monitor.getSignal()->getSampleCount() - 1)
            ++stalePages;
    }
    void onStopped(TErgoDriver*) override { ++stops; }
    void onError(TErgoDriver*, const char*) override { ++errors; }
    TSignalMonitorDisplay& monitor;
    int blocks = 0;
    int stalePages = 0;
    int stops = 0;
    int errors = 0;
};

TEST(MonitorSweep, sweepsASignalTheAcquisitionThreadAppendsTo)
{
    const std::string demo = demoRecordingPath();
    ASSERT_TRUE(std::filesystem::exists(demo)) << demo;
    TQtUiHandOver handOver;
    TSimRealTimeSourceDouble source(demo.c_str(), 13, 250, 2.0, 2, 10, 0);
    source.setPacing(4); // four seconds of signal per second of test
    auto signal = liveFormatSignal(13, 1024 * 32);
    TSignalMonitorDisplay monitor;
    monitor.setViewTime(5);
    monitor.setSignal(signal.get());
    showAt(monitor, 1000, 700);
    TRedrawOnData observer(monitor);
    TVclErgoDriver driver(&source, signal.get(), handOver);
    driver.observers.push_back(&observer);

    QEventLoop loop;
    QTimer::singleShot(3000, &loop, [&] { loop.quit(); });
    driver.start();
    loop.exec();
    driver.stop();

    EXPECT_EQ(observer.errors, 0);
    EXPECT_EQ(observer.stalePages, 0);
    EXPECT_GT(observer.blocks, 20);
    EXPECT_GT(signal->getSampleCount(), 250 * 6);
    // The last drawing shows the sweep where the signal ends.
    const sweep::TPage page = monitor.currentPage();
    const int cursor = sweep::compressedCursorX(page, signal->getSampleCount(), 1000);
    EXPECT_EQ(pixelAt(monitor.getGraphic(), cursor, 3), QColor(Qt::black));
}

} // namespace

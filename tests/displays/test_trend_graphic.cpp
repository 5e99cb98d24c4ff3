// The trend charts drawn and driven as widgets: curve, bars, pairs, grid and
// selection pixels at computed coordinates; clicks, keys and drags.
#include "displays/TMinMaxTrendGraphic.h"
#include "displays/TTrendGraphic.h"
#include "displays/TTrendSources.h"
#include "platform/qt/Colors.h"
#include "support/qt/Pixels.h"
#include "support/qt/UserNumbers.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace trendscale;

namespace {

// One second as a fraction of a day: the charts take times in days, so the test sources store
// seconds and scale them by this.
constexpr double kSecond = 1.0 / 86400.0;

// Single-value source for the line and bar chart, read by index through count, time and value.
// seconds and levels must have equal length: count comes from seconds alone and value indexes
// levels unchecked.
struct TSeries : TTrendGraphic::ITrendValues {
    std::vector<double> seconds;
    std::vector<double> levels;
    int count() override { return static_cast<int>(seconds.size()); }
    double time(int i) override { return seconds[i] * kSecond; }
    double value(int i) override { return levels[i]; }
};

// Pair source for the min-max chart: three parallel vectors, with count taken from seconds alone,
// so first and second must be at least as long.
struct TPairs : TMinMaxTrendGraphic::IMinMaxTrendValues {
    std::vector<double> seconds, first, second;
    int count() override { return static_cast<int>(seconds.size()); }
    double time(int i) override { return seconds[i] * kSecond; }
    double firstValue(int i) override { return first[i]; }
    double secondValue(int i) override { return second[i]; }
};

QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Scans column x from y0 to y1 inclusive, clamped to the image's rows, and reports whether any
// pixel lies within tolerance 8 of the colour. A range that is empty after clamping gives false.
bool columnHas(const QImage& image, int x, int y0, int y1, const QColor& colour)
{
    for (int y = std::max(y0, 0); y <= std::min(y1, image.height() - 1); ++y) {
        if (colorsNear(image.pixelColor(x, y), colour, 8))
            return true;
    }
    return false;
}

// The chart is a child of host, which owns and deletes it. Every test draws on a 400 x 240 chart
// in red with values 0..200, unless the test changes them.
struct TrendGraphic : ::testing::Test {
    QWidget host;
    TTrendGraphic* chart = new TTrendGraphic(&host);
    TSeries series;
    void SetUp() override
    {
        host.resize(420, 260);
        chart->setGeometry(0, 0, 400, 240);
        chart->setColor(clRed);
        chart->setValueLimits(0, 200);
        host.show();
    }
};

TEST_F(TrendGraphic, lineStyle_curveAndGridAtMappedPixels)
{
    series.seconds = {0, 60, 120, 180};
    series.levels = {60, 120, 150, 90};
    // A 240 s window, so all four items at 0..180 s fall inside it.
    chart->setTimeLimits(0, 240 * kSecond);
    chart->setValues(&series);
    const QImage& image = chart->getBitmap();
    const TTrendMapping map = chart->mapping();
    // The segment from 60 s to 120 s passes its own two ends.
    const int x1 = map.itemColumn(60 * kSecond);
    const int x2 = map.itemColumn(120 * kSecond);
    EXPECT_TRUE(hasColorNear(image, {x1, map.valueRow(120)}, Qt::red));
    // 135 is halfway between 120 and 150, so on the straight segment the column halfway between
    // the two ends has that value's row.
    EXPECT_TRUE(hasColorNear(image, {(x1 + x2) / 2, map.valueRow(135)}, Qt::red));
    // A value grid line at 100 (light grey) in the left part of the plot.
    const double base = valueBaseStep(chart->getLabelHeight(), std::fabs(map.pxPerValue()));
    // gridStep may raise the base step to a multiple when one step is too short for a label; the
    // first line is then read back to find a row that must be grid grey.
    const auto lines =
        valueGridLines(map, gridStep(chart->getLabelHeight(), std::fabs(map.pxPerValue()), base));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(colorsNear(at(image, 32, lines.front().pixel), QColor(0xD0, 0xD0, 0xD0), 2));
    // The axis strip's first line is the lightest.
    EXPECT_TRUE(colorsNear(at(image, 0, 5), QColor(0xFD, 0xFD, 0xFD), 1));
    // Column 28 is darker than column 0 on the same row, so the strip shades from its left edge
    // inward.
    EXPECT_TRUE(colorsNear(at(image, 28, 5), QColor(0xE1, 0xE1, 0xE1), 1));
    // The value step was rewritten from the label height.
    EXPECT_DOUBLE_EQ(chart->valueStep, base);
}

TEST_F(TrendGraphic, valueAxis_topLabelDrawnWhole)
{
    series.seconds = {0, 60};
    series.levels = {60, 120};
    chart->setTimeLimits(0, 240 * kSecond);
    chart->setValues(&series);
    const QImage& image = chart->getBitmap();
    // Value labels sit left of the plot, so only columns before plot.left are searched for label
    // ink.
    const int axisRight = chart->mapping().plot.left;
    // True when any pixel in rows [y0, y1) of the axis strip has a grey level below 0x80, taken as
    // label ink; an empty range gives false.
    auto darkInRows = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < axisRight; ++x)
                if (qGray(image.pixel(x, y)) < 0x80) return true;
        return false;
    };
    // The label of the top line (200) is never cut at the first row: it is
    // moved down whole where the next label leaves room, else left out.
    const int labelHeight = chart->getLabelHeight();
    // Shrinking the height changes the spacing between lines, and with it whether the moved top
    // label fits.
    for (int height : {240, 200, 160, 120, 90}) {
        chart->setGeometry(0, 0, 400, height);
        // Lets pending events run, so the mapping and picture are read at the new height.
        QApplication::processEvents();
        const TTrendMapping map = chart->mapping();
        const auto lines = valueGridLines(map, chart->valueStep);
        ASSERT_GE(lines.size(), 2u);
        const int spacing = std::abs(lines[1].pixel - lines[0].pixel);
        // The distance the top label, centred on the topmost line, must move down to keep its
        // upper half on the picture. For example, with a 16 px label and the top line at row 1 the
        // shift is 7.
        const int shift = labelHeight / 2 - std::min(lines.front().pixel, lines.back().pixel);
        EXPECT_FALSE(darkInRows(0, 1)) << height;
        // Rows 1 to labelHeight/2 carry ink exactly when the shift fits in the room left below.
        // With a spacing of 27 and a 16 px label the room is 11, so a shift of 7 puts the label
        // there moved down.
        EXPECT_EQ(darkInRows(1, labelHeight / 2), shift <= spacing - labelHeight) << height;
    }
}

// The session's charts span the test so far: the label of the last time
// line, near the right edge, reads whole ("00:05:00", never "00:05:0"), moved
// left as far as it sticks out; the first one stays where it belongs.
TEST_F(TrendGraphic, timeAxis_lastLabelDrawnWhole)
{
    series.seconds = {0, 60, 120, 180, 240, 300};
    series.levels = {60, 80, 100, 120, 140, 160};
    // The window ends at 305 s, so the 300 s line falls close to the right edge.
    chart->setTimeLimits(0, 305 * kSecond);
    chart->setValues(&series);
    // textDrawnAt compares the picture against text rendered in this font.
    const QFont font(QStringLiteral("Arial"), 8);
    const QFontMetrics metrics(font);
    // Three widths move the last line relative to the right edge.
    for (int width : {400, 430, 460}) {
        SCOPED_TRACE(width);
        chart->setGeometry(0, 0, width, 240);
        QApplication::processEvents();
        const QImage& image = chart->getBitmap();
        const TTrendMapping map = chart->mapping();
        const int labelWidth = chart->getLabelWidth();
        const double step = gridStep(labelWidth, map.pxPerDay(), chart->timeStep);
        const auto lines = timeGridLines(map, step, chart->areas().timeAxis.right);
        ASSERT_GE(lines.size(), 2u);
        ASSERT_DOUBLE_EQ(lines.back().value, 300 * kSecond) << "the last line is 00:05:00";
        // Time labels occupy the bottom labelHeight rows.
        const int top = image.height() - chart->getLabelHeight();
        const QString last = formatDayTime(lines.back().value);
        const int natural = lines.back().pixel - labelWidth / 2;
        // The label is moved left just enough for its advance to end at the image's right edge,
        // and it stays at its natural place where it fits. For example, a natural x of 360 and an
        // advance of 48 on a 400 px image give 352.
        const int lastX = std::min(natural, image.width() - metrics.horizontalAdvance(last));
        EXPECT_LT(lastX, natural) << "the natural place runs past the edge";
        EXPECT_TRUE(textDrawnAt(image, {lastX, top}, last, font, Qt::black)) << lastX;
        // The first label stays centred on its line.
        EXPECT_TRUE(textDrawnAt(image, {lines.front().pixel - labelWidth / 2, top},
                                formatDayTime(lines.front().value), font, Qt::black));
    }
}

TEST_F(TrendGraphic, items_sharingAColumnDrawOneVerticalStroke)
{
    // An hour of beats over 370 pixels: many items per column.
    for (int i = 0; i < 3600; ++i) {
        series.seconds.push_back(i);
        series.levels.push_back(i == 1800 ? 190 : 100);
    }
    chart->setTimeLimits(0, 3600 * kSecond);
    chart->setValues(&series);
    const TTrendMapping map = chart->mapping();
    // The spike at 30 minutes reaches its row in the column of its run.
    const double columnDays = 1.0 / map.pxPerDay();
    // Rebuilds the runs the chart folds. A run starts at runStart and keeps later items while they
    // lie less than one column after it; the first item at or beyond that starts the next run.
    // Stopping at 1800 finds the run holding the spike.
    int runStart = 0;
    for (int i = 0; i <= 1800; ++i) {
        if (series.time(i) - series.time(runStart) >= columnDays)
            runStart = i;
    }
    const int x = map.itemColumn(series.time(runStart));
    // The run's vertical stroke is expected in the column of the run's first item, with one row of
    // slack either side of the spike's row.
    EXPECT_TRUE(columnHas(chart->getBitmap(), x, map.valueRow(190) - 1, map.valueRow(190) + 1,
                          Qt::red));
}

TEST_F(TrendGraphic, barStyle_lastItemOnlyEndsTheBarBeforeIt)
{
    // Two bars: each spans from its item to the next at its item's level, filled upward from the
    // bottom, so the bars stand at 50 and 70.
    series.seconds = {0, 60, 120};
    series.levels = {50, 70, 60};
    chart->setTimeLimits(0, 180 * kSecond);
    chart->setValues(&series);
    chart->setStyle(TTrendGraphic::gsBar);
    const QImage& image = chart->getBitmap();
    const TTrendMapping map = chart->mapping();
    const int mid1 = (map.itemColumn(0) + map.itemColumn(60 * kSecond)) / 2;
    const int mid2 = (map.itemColumn(60 * kSecond) + map.itemColumn(120 * kSecond)) / 2;
    const int after = map.itemColumn(150 * kSecond);
    // Row 45 lies inside the first bar and row 55 lies above its top at 50.
    EXPECT_TRUE(colorsNear(at(image, mid1, map.valueRow(45)), Qt::red, 8));
    EXPECT_FALSE(colorsNear(at(image, mid1, map.valueRow(55)), Qt::red, 8));
    EXPECT_TRUE(colorsNear(at(image, mid2, map.valueRow(65)), Qt::red, 8));
    // The last item at 60 only closes the second bar, so no bar appears after 120 s.
    EXPECT_FALSE(columnHas(image, after, 0, map.plot.bottom - 1, Qt::red));
}

TEST_F(TrendGraphic, singleItem_drawsNoCurve)
{
    // One item has nothing to join, so its column stays free of red.
    series.seconds = {30};
    series.levels = {100};
    chart->setTimeLimits(0, 60 * kSecond);
    chart->setValues(&series);
    const TTrendMapping map = chart->mapping();
    EXPECT_FALSE(columnHas(chart->getBitmap(), map.itemColumn(30 * kSecond), 0,
                           map.plot.bottom - 1, Qt::red));
}

TEST_F(TrendGraphic, click_selectsTheItemAndShowsItsLine)
{
    series.seconds = {0, 10, 20, 30};
    series.levels = {80, 90, 100, 110};
    chart->setTimeLimits(0, 40 * kSecond);
    chart->setValues(&series);
    // Counts the OnSelectTime emissions.
    QSignalSpy spy(chart, &TTrendGraphic::OnSelectTime);
    const TTrendMapping map = chart->mapping();
    // A click at 25 s selects the item at 20 s.
    const int x = map.plot.left + int((map.plot.right - map.plot.left) * 25.0 / 40.0);
    QTest::mouseClick(chart->getPaintBox(), Qt::LeftButton, {}, QPoint(x, 60));
    EXPECT_EQ(spy.count(), 1);
    // The last item at or before the clicked time is selected.
    EXPECT_NEAR(chart->selectedTime, 20 * kSecond, 1e-12);
    EXPECT_DOUBLE_EQ(chart->selectedValue, 100);
    // The selection line is silver XORed over the picture: white becomes
    // 0x3F3F3F and a light grey grid line 0x101010, dark either way.
    const int line = map.gridColumn(20 * kSecond);
    EXPECT_LT(at(chart->getBitmap(), line, map.plot.bottom - 3).red(), 0x40);
    // The same time again changes nothing.
    chart->setSelectedTime(20 * kSecond);
    EXPECT_EQ(spy.count(), 1);
    // A click on the plot's left column selects nothing.
    QTest::mouseClick(chart->getPaintBox(), Qt::LeftButton, {}, QPoint(map.plot.left, 60));
    EXPECT_EQ(spy.count(), 1);
    // A double click reaches the host.
    QSignalSpy doubles(chart, &TTrendGraphic::OnDblClick);
    QTest::mouseDClick(chart->getPaintBox(), Qt::LeftButton, {}, QPoint(x, 60));
    EXPECT_EQ(doubles.count(), 1);
}

TEST_F(TrendGraphic, keypad_zoomsAboutTheSelectionWithinLimits)
{
    series.seconds = {0, 100, 200, 300};
    series.levels = {1, 2, 3, 4};
    chart->setTimeLimits(0, 400 * kSecond);
    chart->setValues(&series);
    chart->setFocus();
    // The keypad zoom keeps three quarters of the 400 s window about its middle at 200 s, leaving
    // 300 s.
    QTest::keyClick(chart, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_NEAR(chart->timeTo - chart->timeFrom, 300 * kSecond, 1e-12);
    EXPECT_NEAR((chart->timeTo + chart->timeFrom) / 2, 200 * kSecond, 1e-12);
    // The plain plus key of the main keyboard is not the zoom key.
    QTest::keyClick(chart, Qt::Key_Plus);
    EXPECT_NEAR(chart->timeTo - chart->timeFrom, 300 * kSecond, 1e-12);
    // One second is the narrowest window, so zooming in leaves its width unchanged.
    chart->setTimeLimits(0, kSecond);
    QTest::keyClick(chart, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_NEAR(chart->timeTo - chart->timeFrom, kSecond, 1e-15);
}

TEST_F(TrendGraphic, drag_onTheTimeStripPansAndStretches)
{
    // A one-day window with an empty series.
    chart->setTimeLimits(0, 1);
    chart->setValues(&series);
    QWidget* box = chart->getPaintBox();
    // Below the plot, where a press starts a drag instead of a selection.
    const int y = box->height() - 5; // in the time strip
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(100, y));
    QTest::mouseMove(box, QPoint(100 + box->width() / 4, y));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(100 + box->width() / 4, y));
    // Dragging right by a quarter of the width shifts the window a quarter day earlier; the
    // tolerance allows for the plot being narrower than the box.
    EXPECT_NEAR(chart->timeFrom, -0.25, 1e-2);
    EXPECT_NEAR(chart->timeTo, 0.75, 1e-2);
}

TEST_F(TrendGraphic, heavyStretch_drawingEndsWithClampedPixels)
{
    // Windows a drag can reach after unbounded stretching: a step that no
    // longer advances the value, and offsets far beyond an int.
    series.seconds = {0, 1e9};
    // Levels of ±1e300 give row offsets far beyond an int in the windows below.
    series.levels = {-1e300, 1e300};
    chart->setValues(&series);
    chart->setValueLimits(1e17, 1e17 + 16);
    chart->setTimeLimits(1e-12, 2e-12);
    chart->updateGraphic();
    chart->setValueLimits(-1e-300, 1e-300);
    chart->setTimeLimits(0, 1e-13);
    chart->updateGraphic();
    // The bar style is drawn over the same extreme windows.
    chart->setStyle(TTrendGraphic::gsBar);
    SUCCEED(); // reaching here is the point: every loop ended
}

TEST_F(TrendGraphic, emptyOrInvertedWindow_drawsWhiteOnly)
{
    series.seconds = {0, 10};
    series.levels = {0, 100};
    // From 10 s back to 0: an inverted window.
    chart->setTimeLimits(10 * kSecond, 0);
    chart->setValues(&series);
    const QImage& image = chart->getBitmap();
    // Even the axis strip, which otherwise shades from 0xFD, stays pure white.
    EXPECT_TRUE(colorsNear(at(image, 0, 5), Qt::white, 0));
    EXPECT_TRUE(colorsNear(at(image, image.width() / 2, image.height() / 2), Qt::white, 0));
}

struct MinMaxTrend : ::testing::Test {
    QWidget host;
    TMinMaxTrendGraphic* chart = new TMinMaxTrendGraphic(&host);
    TPairs pairs;
    void SetUp() override
    {
        host.resize(420, 260);
        chart->setGeometry(0, 0, 400, 240);
        chart->setColor(clBlue);
        chart->setValueLimits(0, 300);
        // The host fixes the scale: a 300 s time step and a value step of 50, which a test below
        // expects to stay unchanged.
        chart->setScaleInterval(300 * kSecond, 50);
        host.show();
    }
};

TEST_F(MinMaxTrend, pair_drawsLineBetweenItsValuesWithCircles)
{
    pairs.seconds = {720};
    pairs.first = {120};
    pairs.second = {80};
    chart->setTimeLimits(0, 1200 * kSecond);
    chart->setValues(&pairs);
    const QImage& image = chart->getBitmap();
    const TTrendMapping map = chart->mapping();
    const int x = map.itemColumn(720 * kSecond);
    // The line joins the pair's two values, so their middle, 100, lies on it at the item's column.
    EXPECT_TRUE(hasColorNear(image, {x, map.valueRow(100)}, Qt::blue));
    // The end circles reach two columns to the right at 120 and two columns to the left at 80.
    EXPECT_TRUE(hasColorNear(image, {x + 2, map.valueRow(120)}, Qt::blue));
    EXPECT_TRUE(hasColorNear(image, {x - 2, map.valueRow(80)}, Qt::blue));
    // Hollow circles: the brush is not set, so beside the line it stays white.
    EXPECT_FALSE(colorsNear(at(image, x + 6, map.valueRow(100)), Qt::blue, 8));
    // The value step set by the host stays; the grid is its whole multiple.
    EXPECT_DOUBLE_EQ(chart->valueStep, 50);
}

TEST_F(MinMaxTrend, selection_labelsBothValues)
{
    pairs.seconds = {0, 720};
    pairs.first = {110, 120};
    pairs.second = {70, 80};
    chart->setTimeLimits(0, 1200 * kSecond);
    chart->setValues(&pairs);
    QSignalSpy spy(chart, &TMinMaxTrendGraphic::OnSelectTime);
    // 800 s selects the item at 720 s, whose values are 120 and 80.
    chart->setSelectedTime(800 * kSecond);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(chart->selectedFirstValue, 120);
    EXPECT_DOUBLE_EQ(chart->selectedSecondValue, 80);
    // Builds the selection text from its parts; expected strings with a decimal point go through
    // userNumber, like the formatted values.
    EXPECT_EQ(formatDayTime(chart->selectedTime) + " -> " + formatPattern("0.0", 120) + " / " +
                  formatPattern("0.0", 80),
              userNumber("00:12:00 -> 120.0 / 80.0"));
}

TEST_F(MinMaxTrend, noSourceWhiteAndLineStyleKeepsThePicture)
{
    chart->setTimeLimits(0, 1200 * kSecond);
    // With no source the picture is white, the axis strip included.
    chart->setValues(nullptr);
    EXPECT_TRUE(colorsNear(at(chart->getBitmap(), 0, 5), Qt::white, 0));
    pairs.seconds = {720};
    pairs.first = {120};
    pairs.second = {80};
    chart->setValues(&pairs);
    // copy() takes a separate picture to compare against after the calls below.
    const QImage before = chart->getBitmap().copy();
    // Once in line style, neither new value limits nor updateGraphic changes the picture.
    chart->setStyle(TMinMaxTrendGraphic::gsLine);
    chart->setValueLimits(0, 10);
    chart->updateGraphic();
    EXPECT_EQ(chart->getBitmap(), before);
}

TEST_F(MinMaxTrend, itemsBeforeTheWindow_axesWithoutSelection)
{
    pairs.seconds = {10, 20};
    pairs.first = {120, 130};
    pairs.second = {80, 85};
    chart->setTimeLimits(0, 1200 * kSecond);
    chart->setValues(&pairs);
    // Selects the item at 10 s; the window then moves so that both items lie before it.
    chart->setSelectedTime(15 * kSecond);
    chart->setTimeLimits(100 * kSecond, 1200 * kSecond);
    // Set directly, a selected time with no item in the window draws no line.
    chart->selectedTime = 500 * kSecond;
    chart->updateGraphic();
    const TTrendMapping map = chart->mapping();
    // 0x3F3F3F is the selection line XORed over white.
    EXPECT_FALSE(columnHas(chart->getBitmap(), map.itemColumn(500 * kSecond), 0,
                           map.plot.bottom - 1, QColor(0x3F, 0x3F, 0x3F)));
    // The axes are still drawn.
    EXPECT_TRUE(colorsNear(at(chart->getBitmap(), 0, 5), QColor(0xFD, 0xFD, 0xFD), 1));
}

TEST(TrendSources, secondsBecomeDayFractionsAndPairsStopAtTheShorterTrend)
{
    TTrend systolic, diastolic;
    // Times are given in seconds; the sources turn them into day fractions.
    systolic.add(720, 120);
    systolic.add(1440, 150);
    diastolic.add(720, 80);
    TTrendValues one(&systolic);
    ASSERT_EQ(one.count(), 2);
    EXPECT_DOUBLE_EQ(one.time(0) * 86400, 720);
    EXPECT_DOUBLE_EQ(one.value(1), 150);
    // Pairs stop at the shorter trend: two systolic values against one diastolic value give one
    // pair.
    TMinMaxTrendValues pairs(&systolic, &diastolic);
    EXPECT_EQ(pairs.count(), 1);
    EXPECT_DOUBLE_EQ(pairs.secondValue(0), 80);
    // Default-constructed sources count zero items.
    EXPECT_EQ(TTrendValues().count(), 0);
    EXPECT_EQ(TMinMaxTrendValues().count(), 0);
}

} // namespace

// The printed charts: trend, min/max trend, histogram, plot and 3D plot.
// Where a series lands is computed from the chart's own layout (label strips
// from the font's metrics), and checked at a few pixels.
#include "ObjectFixtures.h"

#include "displays/TrendScale.h"
#include "engine/TTrend.h"
#include "platform/qt/Colors.h"
#include "reports/engine/TfrRenderer.h"
#include "reports/objects/ChartAxes.h"
#include "reports/objects/TfrHistogramView.h"
#include "reports/objects/TfrMinMaxTrendView.h"
#include "reports/objects/TfrPlot3DView.h"
#include "reports/objects/TfrPlotView.h"
#include "reports/objects/TfrTrendView.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr double kPxPerMm = 5.0;
constexpr double kWidthMm = 150, kHeightMm = 60;
constexpr double kDay = 86400.0;

// The chart frame the objects lay out at this size (fonts ten report units
// high on a non-printing device).
struct TFrame {
    int th, tw5, left, right, top, bottom;
};

TFrame frameFor(const QImage& image)
{
    QFont font(QStringLiteral("Arial"));
    const double scaleY = image.height() / std::floor(kHeightMm * fixture::kUnitsPerMm + 0.5);
    font.setPixelSize(static_cast<int>(10 * scaleY));
    const QFontMetrics metrics(font, &image);
    TFrame f;
    f.th = metrics.height();
    f.tw5 = metrics.horizontalAdvance(QStringLiteral("000.0"));
    f.left = static_cast<int>(1.5 * f.tw5);
    f.right = image.width();
    f.top = 0;
    f.bottom = image.height() - static_cast<int>(1.5 * f.th);
    return f;
}

bool near(const QColor& a, const QColor& b) { return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30; }

// First and last row of a colour in a column.
std::pair<int, int> colourSpan(const QImage& image, int x, const QColor& colour)
{
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        if (near(image.pixelColor(x, y), colour)) {
            if (first < 0) first = y;
            last = y;
        }
    return {first, last};
}

int countColour(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += near(image.pixelColor(x, y), colour) ? 1 : 0;
    return n;
}

}  // namespace

TEST(TrendChart, timeStepLeavesOnePointThreeLabelsBetweenLabels)
{
    struct TCase {
        double seconds;  // time covered by 1.3 label widths
        double step;
    };
    const TCase cases[] = {{0.5, 1}, {1, 1}, {4, 5}, {40, 60}, {1800, 1800}, {1801, 3600}, {4000, 3600}};
    const int label = 100;
    for (const TCase& c : cases)
        EXPECT_EQ(chart::timeStepSeconds(label, label * 1.3 * kDay / c.seconds), c.step) << c.seconds;
}

TEST(TrendChart, valuesStepBetweenTheirRows)
{
    TfrTrendView trend;
    for (int t = 0; t <= 100; t += 10) {
        trend.times.push_back(t / kDay);
        trend.values.push_back(t < 50 ? 25 : 75);
    }
    trend.setTimeLimits(0, 100 / kDay);
    trend.setValueLimits(0, 100);
    trend.color = clRed;
    const QImage image = fixture::draw(trend, kWidthMm, kHeightMm, kPxPerMm);
    const TFrame f = frameFor(image);
    const double kx = (f.right - f.left) / (100 / kDay);
    const double ky = (f.top - f.bottom) / 100.0;
    auto column = [&](double seconds) { return static_cast<int>(seconds / kDay * kx + 0.5) + f.left; };
    auto row = [&](double v) { return static_cast<int>(v * ky + 0.5) + f.bottom; };

    const auto low = colourSpan(image, column(20) + 3, Qt::red);
    const auto high = colourSpan(image, column(80) + 3, Qt::red);
    EXPECT_NEAR(low.first, row(25), 1);
    EXPECT_NEAR(high.first, row(75), 1);
    EXPECT_LE(low.second - low.first, 2) << "a flat stretch is one 2-pixel line";

    // The steps chosen for this size travel with the object.
    EXPECT_DOUBLE_EQ(trend.valueStep, trendscale::valueBaseStep(1.5 * f.th, -ky));
    EXPECT_GE(trend.timeStep * kDay, 1.0);
}

// The rows of the value-label strip (left of the grid lines' stubs) that
// hold ink, as runs from top to bottom: one run per label.
std::vector<std::pair<int, int>> labelRuns(const QImage& image, int stripRight)
{
    std::vector<std::pair<int, int>> runs;
    bool inRun = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < stripRight && !ink; ++x) ink = qGray(image.pixel(x, y)) < 128;
        if (ink && !inRun) runs.push_back({y, y});
        if (ink) runs.back().second = y;
        inRun = ink;
    }
    return runs;
}

// A value line just under the chart's top edge puts its label half above
// the chart, where nothing may be drawn: the label is drawn whole, inside.
TEST(TrendChart, theTopValueLabelIsWholeWhateverTheTopValue)
{
    for (double top = 100.5; top <= 130; top += 0.5) {
        TfrTrendView trend;
        trend.setTimeLimits(0, 100 / kDay);
        trend.setValueLimits(0, top);
        const QImage image = fixture::draw(trend, kWidthMm, kHeightMm, kPxPerMm);
        const TFrame f = frameFor(image);
        const auto runs = labelRuns(image, f.left - 12);
        ASSERT_GE(runs.size(), 3u) << top;
        const int topHeight = runs[0].second - runs[0].first;
        const int nextHeight = runs[1].second - runs[1].first;
        EXPECT_EQ(topHeight, nextHeight) << "the top label is cut at a top value of " << top;
    }
}

TEST(TrendChart, pointsCloserThanAPixelBecomeOneStroke)
{
    TfrTrendView trend;
    const double values[] = {20, 80, 50, 30, 60};
    for (int i = 0; i < 5; ++i) {
        trend.times.push_back((10 + 0.001 * i) / kDay);
        trend.values.push_back(values[i]);
    }
    trend.times.push_back(90 / kDay);
    trend.values.push_back(60);
    trend.setTimeLimits(0, 100 / kDay);
    trend.setValueLimits(0, 100);
    trend.color = clBlue;
    const QImage image = fixture::draw(trend, kWidthMm, kHeightMm, kPxPerMm);
    const TFrame f = frameFor(image);
    const double ky = (f.top - f.bottom) / 100.0;
    const int x = static_cast<int>(10 / kDay * ((f.right - f.left) / (100 / kDay)) + 0.5) + f.left;
    const auto span = colourSpan(image, x, Qt::blue);
    EXPECT_NEAR(span.first, static_cast<int>(80 * ky + 0.5) + f.bottom, 1);
    EXPECT_NEAR(span.second, static_cast<int>(20 * ky + 0.5) + f.bottom, 1);
}

TEST(TrendChart, drawsOnlyTheBackground_whenThereIsNothingToScale)
{
    struct TCase {
        const char* what;
        double timeMax, valueMax;
        int points;
    };
    const TCase cases[] = {{"empty time window", 0, 100, 3}, {"upside-down values", 1, -5, 3}, {"single point", 1, 100, 1}};
    for (const TCase& c : cases) {
        TfrTrendView trend;
        for (int i = 0; i < c.points; ++i) {
            trend.times.push_back(i * 0.1);
            trend.values.push_back(50);
        }
        trend.setTimeLimits(0, c.timeMax);
        trend.setValueLimits(0, c.valueMax);
        trend.color = clRed;
        const QImage image = fixture::draw(trend, kWidthMm, kHeightMm, kPxPerMm);
        EXPECT_EQ(countColour(image, Qt::red), 0) << c.what;
    }
}

// A chart whose bounds end between two pixels paints only the pixels wholly
// inside them, so the rule of a box drawn on its edge keeps its outer half.
// On a black sheet: every pixel the bounds cover only in part stays black.
TEST(TrendChart, paintsOnlyThePixelsWhollyInsideItsBounds)
{
    const QRectF cases[] = {{10.4, 5.4, 20.6, 30.6}, {10.6, 5.6, 20.6, 30.6}, {10.0, 5.0, 21.0, 30.0}};
    for (const QRectF& bounds : cases) {
        TfrTrendView trend;
        trend.setBounds(0, 0, 100, 150);
        QImage image(50, 50, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        TfrDrawContext context;
        context.rect = bounds;
        context.scaleX = bounds.width() / trend.width();
        context.scaleY = bounds.height() / trend.height();
        frrender::drawObject(painter, trend, context);
        painter.end();
        const int left = static_cast<int>(std::ceil(bounds.left())), right = static_cast<int>(std::floor(bounds.right()));
        const int top = static_cast<int>(std::ceil(bounds.top())), bottom = static_cast<int>(std::floor(bounds.bottom()));
        const int row = (top + bottom) / 2, column = (left + right) / 2;
        for (int x = 0; x < image.width(); ++x)
            EXPECT_EQ(image.pixelColor(x, row) == QColor(Qt::white), x >= left && x < right)
                << "column " << x << " of " << bounds.left() << ".." << bounds.right();
        for (int y = 0; y < image.height(); ++y)
            EXPECT_EQ(image.pixelColor(column, y) == QColor(Qt::white), y >= top && y < bottom)
                << "row " << y << " of " << bounds.top() << ".." << bounds.bottom();
    }
}

TEST(MinMaxTrendChart, drawsABarWithCirclesPerItem_onlyInTheBarStyle)
{
    for (int style : {0, 1}) {
        TfrMinMaxTrendView bp;
        bp.times = {30 / kDay, 60 / kDay};
        bp.firstValues = {80, 90};
        bp.secondValues = {120, 180};
        bp.setTimeLimits(0, 100 / kDay);
        bp.setValueLimits(0, 300);
        bp.setScaleInterval(0, 50);
        bp.setNumberFormat("0");
        bp.color = clBlue;
        bp.style = style;
        const QImage image = fixture::draw(bp, kWidthMm, kHeightMm, kPxPerMm);
        const TFrame f = frameFor(image);
        const double ky = (f.top - f.bottom) / 300.0;
        const int x = static_cast<int>(60 / kDay * ((f.right - f.left) / (100 / kDay)) + 0.5) + f.left;
        const auto span = colourSpan(image, x, Qt::blue);
        if (style != 0) {
            EXPECT_EQ(span.first, -1);
            continue;
        }
        // The circles reach their radius beyond both ends of the bar.
        const int r = static_cast<int>(image.width() / std::floor(kWidthMm * 3.6 + 0.5) * 1.8 + 0.5);
        EXPECT_NEAR(span.first, static_cast<int>(180 * ky + 0.5) + f.bottom - r, 1);
        EXPECT_NEAR(span.second, static_cast<int>(90 * ky + 0.5) + f.bottom + r, 1);
    }
}

TEST(Histogram, shadesBarsWithTheirShareOfTheFullestBar)
{
    EXPECT_EQ(TfrHistogramView::barColor(clRed, 4, 4), QColor(255, 0, 0));
    EXPECT_EQ(TfrHistogramView::barColor(clRed, 1, 4), QColor(127 + 128 / 4, 0, 0));
    EXPECT_EQ(TfrHistogramView::barColor(clWhite, 0, 4), QColor(127, 127, 127));

    TfrHistogramView histogram;
    histogram.bins = {1, 2, 4};
    histogram.xMax = 3;
    histogram.labelStep = 1;
    histogram.numberFormat = "0";
    histogram.color = clRed;
    const QImage image = fixture::draw(histogram, kWidthMm, kHeightMm, kPxPerMm);
    const int barWidth = image.width() / 3;
    const int hl = static_cast<int>(1.5 * frameFor(image).th);
    const int y = image.height() - hl - 4;
    EXPECT_EQ(image.pixelColor(barWidth / 2 + 3, y), QColor(159, 0, 0));
    EXPECT_EQ(image.pixelColor(2 * barWidth + barWidth / 2 + 3, y), QColor(255, 0, 0));
}

TEST(Histogram, withAllBinsEmpty_drawsTheBackgroundOnly)
{
    TfrHistogramView histogram;  // nine empty bins
    const QImage image = fixture::draw(histogram, kWidthMm, kHeightMm, kPxPerMm);
    EXPECT_EQ(fixture::countDark(image, image.rect()), 0);
}

TEST(Plot, pointsLandOnTheirPixels)
{
    TfrPlotView plot;
    plot.xValues = {-0.5, 0.5, 0.5};
    plot.yValues = {-0.5, 0.5, 0.5};  // two points sharing a pixel
    plot.color = clGreen;
    const QImage image = fixture::draw(plot, kWidthMm, kHeightMm, kPxPerMm);
    const TFrame f = frameFor(image);
    const double kx = (f.right - f.left) / 2.0;
    const double ky = (f.top - f.bottom) / 2.0;
    for (double v : {-0.5, 0.5}) {
        const int x = static_cast<int>((v + 1) * kx + 0.5) + f.left;
        const int y = static_cast<int>((v + 1) * ky + 0.5) + f.bottom;
        EXPECT_EQ(image.pixelColor(x, y), QColor(0, 0x80, 0)) << v;
    }
    EXPECT_EQ(countColour(image, QColor(0, 0x80, 0)), 2);
}

TEST(Plot3D, drawsRowsOnlyInTheRowStyle)
{
    for (int style : {0, 1}) {
        TfrPlot3DView plot;
        plot.xValues = {-1, 0, 1};
        plot.yValues = {-1, 0, 1};
        plot.zValues = {0, 0.5, 0, 0, -0.5, 0, 0, 0.8, 0};
        plot.color = clRed;
        plot.style = style;
        const QImage image = fixture::draw(plot, 200, 120, kPxPerMm);
        EXPECT_EQ(countColour(image, Qt::red) > 0, style == 0) << style;
        EXPECT_GT(fixture::countDark(image, image.rect()), 0) << "walls, labels and axes";
    }
}

TEST(MinMaxTrendChart, aShorterSecondTrendReadsAsZero)
{
    // The items are counted from the first trend; a second one with fewer
    // items (or none) must not be read past its end.
    TTrend diastolic, systolic;
    for (int i = 0; i < 3; ++i) diastolic.add(60.0 * i, 80);
    systolic.add(0, 120);
    TfrMinMaxTrendView bp;
    bp.setTrends(0, &diastolic, &systolic);
    EXPECT_EQ(bp.secondValues, (std::vector<double>{120, 0, 0}));
    bp.setTrends(0, &diastolic, nullptr);
    EXPECT_EQ(bp.secondValues, (std::vector<double>{0, 0, 0}));
    EXPECT_DOUBLE_EQ(bp.getLastTime(), 120 / kDay);
}

// A waterfall of averaged beats: the top height value's line lies just under
// the object's top edge and the last depth lies on the value axis at the
// front. Their labels must print whole inside the object and off that axis:
// every pixel that the height (or depth) labels and lines add is compared
// with the same chart drawn without them.
TEST(Plot3D, labelsStayInsideTheObjectAndOffTheAxis)
{
    auto waterfall = [](double zStep, double yStep) {
        TfrPlot3DView plot;
        plot.xValues = {0, 0.4, 0.8};
        plot.yValues = {1, 2};
        plot.zValues = {0, 1, 0, 0, 1.5, 0};
        plot.xMin = 0, plot.xMax = 0.8, plot.xStep = 0.2;
        plot.yMin = 0, plot.yMax = 8, plot.yStep = yStep;
        plot.zMin = -0.5, plot.zMax = 2.0, plot.zStep = zStep;
        plot.yFormat = "0";
        return fixture::draw(plot, 95, 55, 8.0);
    };
    const QImage all = waterfall(0.5, 2);
    const QImage noHeights = waterfall(0, 2);
    const QImage noDepths = waterfall(0.5, 0);
    const TFrame frame = [&] {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(static_cast<int>(10 * all.height() / std::floor(55 * fixture::kUnitsPerMm + 0.5)));
        const QFontMetrics metrics(font, &all);
        const int tw5 = metrics.horizontalAdvance(QStringLiteral("000.0"));
        return TFrame{metrics.height(), tw5, static_cast<int>(1.5 * tw5), all.width(), 0,
                      all.height() - static_cast<int>(1.5 * metrics.height())};
    }();
    auto added = [](const QImage& with, const QImage& without, int fromY, int toY, int toX) {
        int n = 0;
        for (int y = fromY; y < toY; ++y)
            for (int x = 0; x < toX; ++x) n += fixture::dark(with, x, y) && !fixture::dark(without, x, y);
        return n;
    };
    const int w = all.width(), h = all.height();
    EXPECT_GT(added(all, noHeights, 0, h, w), 0) << "height labels drawn";
    // The label strip left of the grid lines' ticks holds only the labels.
    EXPECT_EQ(added(all, noHeights, 0, 1, frame.left - 10), 0) << "the top height label is cut by the object's top edge";
    EXPECT_GT(added(all, noDepths, 0, h, w), 0) << "depth labels drawn";
    EXPECT_EQ(added(all, noDepths, frame.bottom - 1, h, w), 0) << "a depth label lies on the value axis";
}

namespace {

// What a drawing weighs read at a coarser resolution: each block of
// `block` x `block` pixels as one pixel of their mean grey. Its ink (a black
// pixel counts one, a grey one its share) and its edges (neighbouring
// pixels, across or down, of which one is dark and the other not): a dotted
// line has them at every dot, a solid one only along its sides.
struct TWeight {
    double ink = 0;
    long edges = 0;
};

TWeight weighed(const QImage& image, int block)
{
    const int w = image.width() / block;
    const int h = image.height() / block;
    std::vector<int> grey(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int v = 0; v < block; ++v)
                for (int u = 0; u < block; ++u) sum += qGray(image.pixel(x * block + u, y * block + v));
            grey[static_cast<std::size_t>(y) * w + x] = sum / (block * block);
        }
    TWeight weight;
    const auto dark = [&](int x, int y) { return grey[static_cast<std::size_t>(y) * w + x] < 128; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            weight.ink += (255 - grey[static_cast<std::size_t>(y) * w + x]) / 255.0;
            if (x + 1 < w && dark(x, y) != dark(x + 1, y)) ++weight.edges;
            if (y + 1 < h && dark(x, y) != dark(x, y + 1)) ++weight.edges;
        }
    return weight;
}

}  // namespace

// The charts drawn as the saved PDF draws them (300 dpi) and as a 1200 dpi
// printer sheet does, the sheet read at 300 dpi: the same ink, in as many
// dots and dashes (the histogram, plot and 3D plot are in no report of the
// system; the trend stands for those the reports print).
TEST(ChartWeight, aChartOnA1200DpiSheetWeighsWhatItWeighsAt300Dpi)
{
    struct TCase {
        const char* name;
        std::function<std::unique_ptr<TfrView>()> make;
    };
    const auto wave = [](int count, double from, double to) {
        std::pair<std::vector<double>, std::vector<double>> xy;
        for (int i = 0; i < count; ++i) {
            const double x = from + (to - from) * i / (count - 1);
            xy.first.push_back(x);
            xy.second.push_back(std::sin(x));
        }
        return xy;
    };
    const auto plot = [&](int style) {
        auto view = std::make_unique<TfrPlotView>();
        std::tie(view->xValues, view->yValues) = wave(style == 0 ? 400 : 60, 0, 6);
        view->xMin = 0, view->xMax = 6, view->xStep = 1;
        view->yMin = -1.2, view->yMax = 1.2, view->yStep = 0.5;
        view->style = style;
        return view;
    };
    const TCase cases[] = {
        {"trend (a flat ST trend on its zero line)",
         [] {
             auto view = std::make_unique<TfrTrendView>();
             for (int i = 0; i <= 60; ++i) {
                 view->times.push_back(i * 10 / kDay);
                 view->values.push_back(i < 30 ? 0.0 : -0.1 * (i - 30) / 30);
             }
             view->timeMin = 0, view->timeMax = 600 / kDay;
             view->valueMin = -0.3, view->valueMax = 0.3;
             return view;
         }},
        {"histogram",
         [] {
             auto view = std::make_unique<TfrHistogramView>();
             view->bins = {3, 8, 15, 9, 4, 1};
             view->xMax = 6;
             view->labelStep = 1;
             view->numberFormat = "0";
             view->color = clWhite;
             return view;
         }},
        {"plot of points", [&] { return plot(0); }},
        {"plot of a line", [&] { return plot(1); }},
        {"3D plot",
         [] {
             auto view = std::make_unique<TfrPlot3DView>();
             view->xValues = {0, 0.2, 0.4, 0.6, 0.8};
             view->yValues = {1, 2, 3, 4};
             for (int i = 0; i < 4; ++i)
                 for (double z : {0.0, 0.4, 1.2, 0.3, 0.0}) view->zValues.push_back(z * (1 + 0.2 * i));
             view->xMin = 0, view->xMax = 0.8, view->xStep = 0.2;
             view->yMin = 0, view->yMax = 5, view->yStep = 1;
             view->zMin = -0.5, view->zMax = 2.0, view->zStep = 0.5;
             view->yFormat = "0";
             return view;
         }},
    };
    constexpr double pdfPxPerMm = 300 / 25.4, paperPxPerMm = 1200 / 25.4;
    for (const TCase& c : cases) {
        const std::unique_ptr<TfrView> view = c.make();
        const TWeight saved = weighed(fixture::draw(*view, 90, 50, pdfPxPerMm), 1);
        const TWeight paper = weighed(fixture::draw(*view, 90, 50, paperPxPerMm, true), 4);
        ASSERT_GT(saved.ink, 0) << c.name;
        ASSERT_GT(saved.edges, 0) << c.name;
        const double ink = paper.ink / saved.ink;
        const double edges = static_cast<double>(paper.edges) / static_cast<double>(saved.edges);
        EXPECT_GT(ink, 0.8) << c.name << ": lighter on paper (" << paper.ink << " against " << saved.ink << ")";
        EXPECT_LT(ink, 1.25) << c.name << ": heavier on paper (" << paper.ink << " against " << saved.ink << ")";
        EXPECT_GT(edges, 0.75) << c.name << ": dotted lines solid on paper (" << paper.edges << " against "
                               << saved.edges << " edges)";
        EXPECT_LT(edges, 1.33) << c.name << ": solid lines dotted on paper (" << paper.edges << " against "
                               << saved.edges << " edges)";
    }
}

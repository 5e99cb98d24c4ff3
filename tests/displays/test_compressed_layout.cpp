// Page arithmetic of the full-disclosure display.
#include "displays/CompressedLayout.h"

#include <gtest/gtest.h>

using namespace compressedlayout;

namespace {

TEST(CompressedLayout, lineHeight_keepsAtLeastOnePixelPerLine)
{
    struct Case {
        int height, lines, lineHeight, drawn;
    };
    const Case cases[] = {
        {600, 10, 60, 10},
        {605, 10, 60, 10},
        {30, 30, 1, 30},
        {30, 100, 1, 30},   // more lines than rows: one pixel each, no division by zero
        {0, 10, 1, 0},
        {40, 3, 13, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lineHeight(c.height, c.lines), c.lineHeight) << c.height << "/" << c.lines;
        EXPECT_EQ(drawnLines(c.height, lineHeight(c.height, c.lines), c.lines), c.drawn);
    }
    EXPECT_EQ(bandHeight(60, 4), 15);
    EXPECT_EQ(bandHeight(60, 0), 0);
}

TEST(CompressedLayout, scroll_overTheLinesOfTheRecording)
{
    // 25 s in lines of 10 s: three lines, all on the first page.
    EXPECT_EQ(totalLines(25, 10), 3);
    EXPECT_EQ(scrollMaximum(3, 10), 0);
    // 30 minutes in lines of 10 s, pages of 10 lines.
    EXPECT_EQ(totalLines(1800, 10), 180);
    EXPECT_EQ(scrollMaximum(180, 10), 170);
    EXPECT_EQ(totalLines(0, 10), 0);
    EXPECT_EQ(scrollPosition(3.7, 10, 170), 0);
    EXPECT_EQ(scrollPosition(125, 10, 170), 12);
    EXPECT_EQ(scrollPosition(5000, 10, 170), 170);
    EXPECT_EQ(scrollPosition(-20, 10, 170), 0);
}

TEST(CompressedLayout, sectionRect_beatWithinALineAndAcrossItsEnd)
{
    const int W = 1000, L = 60, n = 10;
    // 1.0 .. 1.5 s on the first line.
    EXPECT_EQ(sectionRect(1.0, 1.5, 0, 10, n, W, L), (TSection{100, 0, 150, 60}));
    // 9.9 .. 10.3 s crosses from line 0 into line 1.
    const TSection across = sectionRect(9.9, 10.3, 0, 10, n, W, L);
    EXPECT_EQ(across.left, 990);
    EXPECT_EQ(across.right, 30);
    EXPECT_EQ(across.top, 0);
    EXPECT_EQ(across.bottom, 120);
    // Outside the page: empty.
    EXPECT_EQ(sectionRect(-1, 0, 0, 10, n, W, L), TSection{});
    EXPECT_EQ(sectionRect(100, 100.4, 0, 10, n, W, L), TSection{});
    // A beat longer than the page stays within reach of int.
    const TSection endless = sectionRect(5, 1e12, 0, 10, n, W, L);
    EXPECT_EQ(endless.bottom, (n + 2) * L);
}

TEST(CompressedLayout, colourMap_paintsBothPartsOfACrossingBeat)
{
    const int W = 1000, L = 60, n = 10;
    TColourMap map;
    map.reset(W, n);
    map.paint(sectionRect(9.9, 10.3, 0, 10, n, W, L), L, 7);
    EXPECT_EQ(map.at(0, 989), TColourMap::none);
    EXPECT_EQ(map.at(0, 990), 7);
    EXPECT_EQ(map.at(0, 999), 7);
    EXPECT_EQ(map.at(1, 0), 7);
    EXPECT_EQ(map.at(1, 29), 7);
    EXPECT_EQ(map.at(1, 30), TColourMap::none);
    // A beat whose second part lies past the page paints only the first.
    map.paint(sectionRect(99.9, 100.3, 0, 10, n, W, L), L, 3);
    EXPECT_EQ(map.at(9, 995), 3);
}

TEST(CompressedLayout, lineLength_stepsOfTenBetweenTenAndThirty)
{
    struct Case {
        double length, shorter, longer;
    };
    const Case cases[] = {{10, 10, 20}, {15, 5, 25}, {25, 15, 35}, {30, 20, 30}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(shorterLines(c.length), c.shorter) << c.length;
        EXPECT_DOUBLE_EQ(longerLines(c.length), c.longer) << c.length;
    }
}

TEST(CompressedLayout, paging_staysWithinTheRecording)
{
    struct Case {
        const char* name;
        double start, page, duration, down, up;
    };
    const Case cases[] = {
        {"middle", 100, 100, 1800, 200, 0},
        {"near the end", 1750, 100, 1800, 1700, 1650},
        {"shorter than a page", 0, 100, 25, 0, 0},
        {"second page", 150, 100, 1800, 250, 50},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(pageDownStart(c.start, c.page, c.duration), c.down) << c.name;
        EXPECT_DOUBLE_EQ(pageUpStart(c.start, c.page), c.up) << c.name;
    }
    EXPECT_DOUBLE_EQ(lastPageStart(100, 1800), 1700);
    EXPECT_DOUBLE_EQ(lastPageStart(100, 60), 0);
}

TEST(CompressedLayout, clickTime_lineAndFractionOfTheWidth)
{
    double t = 0;
    ASSERT_TRUE(clickTime(250, 130, 1000, 60, 20, 10, &t));
    EXPECT_DOUBLE_EQ(t, 20 + 2.25 * 10);
    EXPECT_FALSE(clickTime(1000, 10, 1000, 60, 0, 10, &t));
    EXPECT_FALSE(clickTime(10, 10, 1000, 0, 0, 10, &t));
}

TEST(CompressedLayout, lineLabels_firstWholeTenSecondsThenALineLengthApart)
{
    EXPECT_EQ(lineLabels(0, 0, 15, 3), (std::vector<std::string>{"00:00:00", "00:00:15", "00:00:30"}));
    EXPECT_EQ(lineLabels(0, 3, 15, 2), (std::vector<std::string>{"00:00:10", "00:00:25"}));
    // A recording started at 10:59:55 of some day: its time of day counts.
    const double start = 45000.0 + (10 * 3600 + 59 * 60 + 55) / 86400.0;
    EXPECT_EQ(lineLabels(start, 0, 10, 2), (std::vector<std::string>{"11:00:00", "11:00:10"}));
    EXPECT_TRUE(lineLabels(0, 0, 10, 0).empty());
}

} // namespace

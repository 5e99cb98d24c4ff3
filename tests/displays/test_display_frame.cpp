// The common frame of the display controls: colour codes and the paper
// arithmetic (units, squares, grid, bands, counts to rows).
#include "displays/PaperScale.h"
#include "displays/TColorCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Keys match whatever their case, so "ventricular" and "VENTRICULAR" both reach "Ventricular"; a
// key with no entry makes color() return its second argument and value() return empty text.
TEST(ColorCode, lookupIgnoresCase_andMissingKeyFallsBack)
{
    const TColorCode code({{"Signal", 0x000000}, {"Ventricular", 0x0000FF}});
    EXPECT_EQ(code.color("ventricular", 7), 0x0000FF);
    EXPECT_EQ(code.color("VENTRICULAR", 7), 0x0000FF);
    EXPECT_EQ(code.color("Fusión", 7), 7);
    EXPECT_EQ(code.value("Fusión"), "");
}

// set() overwrites the value of an entry matched in any case but keeps the stored spelling, so
// "grid" updates the line still written "Grid"; a new key is appended last, and lines() writes
// key=decimal, 0x00FF00 becoming 65280.
TEST(ColorCode, setReplacesOrAppends_andMinusOneRemoves)
{
    TColorCode code({{"Signal", 0}, {"Grid", 0xC0C0C0}});
    code.set("grid", 0x00FF00);  // replaces the existing line, keeps its key
    code.set("Extra", 255);      // a key no drawing reads is kept
    EXPECT_EQ(code.lines(), (std::vector<std::string>{"Signal=0", "Grid=65280", "Extra=255"}));
    code.set("SIGNAL", TColorCode::noColor);
    EXPECT_EQ(code.lines(), (std::vector<std::string>{"Grid=65280", "Extra=255"}));
    EXPECT_EQ(code.value("Signal"), "");
    code.set("Missing", TColorCode::noColor); // removing an absent key is harmless
    EXPECT_EQ(code.count(), 2);
}

// Only values within 0..0xFFFFFF come back as stored, both bounds included; 0x1000000, one past 24
// bits, and -5 both yield the fallback 9.
TEST(ColorCode, valueOutsideTwentyFourBitsFallsBack)
{
    struct Case {
        int stored, expected;
    };
    // System colours and other values that are not plain RGB draw in the
    // fallback rather than as garbage.
    const Case cases[] = {{255, 255}, {0, 0}, {0xFFFFFF, 0xFFFFFF}, {0x1000000, 9}, {-5, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        TColorCode code;
        code.set("K", c.stored);
        EXPECT_EQ(code.color("K", 9), c.expected);
    }
}

// classColor() looks up the label up to its first slash, then the key basicTypeColorKey() gives
// for the type, then the fallback. "Ventrikel/RR normal" misses on "Ventrikel" but gets 0x0000FF
// through type 1, while "Ventricolare" finds its own entry before type 1 is tried.
TEST(ColorCode, classLabelIsCutAtTheFirstSlashThenTheTypesOwnKeyIsTried)
{
    const TColorCode code({{"Ventricular", 0x0000FF}, {"Normal", 0x000000}, {"Ventricolare", 0x00FF00}});
    struct Case {
        const char* label;
        int type;  // basic type, -1 for an unlabelled class
        int expected;
    };
    const Case cases[] = {{"Ventricular", 1, 0x0000FF},
                          {"Ventricular/RR prematuro", 1, 0x0000FF},
                          {"ventricular/x/y", 1, 0x0000FF},
                          {"Fusión", 2, 0x123456},
                          {"", -1, 0x123456},
                          {"/Ventricular", -1, 0x123456},
                          // A label's own colour wins; one without takes its type's.
                          {"Ventricolare", 1, 0x00FF00},
                          {"Ventrikel/RR normal", 1, 0x0000FF},
                          {"Normale", 0, 0x000000},
                          {"Sopraventricolare", 3, 0x123456},
                          {"Ventrikel", 5, 0x123456}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(code.classColor(c.label, c.type, 0x123456), c.expected);
    }
    EXPECT_EQ(classColorKey("Supra ventricular/RR normal"), "Supra ventricular");
    // Type 3's key has no entry in this code, so "Sopraventricolare" with type 3 falls back; type
    // -1 has no key at all, which is why "" and "/Ventricular" fall back too.
    EXPECT_STREQ(basicTypeColorKey(3), "Supra ventricular");
    EXPECT_EQ(basicTypeColorKey(-1), nullptr);
}

// clampViewTime() bounds the time to 1..60 s and turns NaN into 1; viewSpanOf() multiplies by the
// width unit, so 10 s spans 5 s at unit 0.5 and 20 s at unit 2.
TEST(PaperUnits, viewTimeIsClampedAndSpanFollowsTheWidthUnit)
{
    struct Case {
        double viewTime, widthUnit, clamped, span;
    };
    const Case cases[] = {{0.5, 1, 1, 1},   {90, 1, 60, 60},  {10, 0.5, 10, 5},
                          {10, 2, 10, 20},  {60, 1, 60, 60},  {1, 1, 1, 1},
                          {std::nan(""), 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewTime);
        const double clamped = paper::clampViewTime(c.viewTime);
        EXPECT_DOUBLE_EQ(clamped, c.clamped);
        EXPECT_DOUBLE_EQ(paper::viewSpanOf(clamped, c.widthUnit), c.span);
    }
    // The results are 25 or 10 divided by the argument (12.5 → 2, 50 → 0.5, 5 → 2, 20 → 0.5); a
    // zero argument gives 1 instead of a division by zero.
    EXPECT_DOUBLE_EQ(paper::widthUnitOf(12.5), 2.0);
    EXPECT_DOUBLE_EQ(paper::widthUnitOf(50), 0.5);
    EXPECT_DOUBLE_EQ(paper::heightUnitOf(5), 2.0);
    EXPECT_DOUBLE_EQ(paper::heightUnitOf(20), 0.5);
    EXPECT_DOUBLE_EQ(paper::widthUnitOf(0), 1.0);
}

// 1000 px at 4 px/mm is 250 mm, which at 25 mm/s is 10 s; 1600 px gives 16 s. Results clamp to
// 1..60 (50 px would be 0.5 s), and a zero width or resolution gives 10.
TEST(PaperUnits, viewTimeForResolutionMakesThePaperExact)
{
    struct Case {
        int width;
        double pixelsPerMm, viewTime;
    };
    const Case cases[] = {{1000, 4.0, 10.0}, {1600, 4.0, 16.0}, {50, 4.0, 1.0},
                          {100000, 4.0, 60.0}, {1000, 0.0, 10.0}, {0, 4.0, 10.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_DOUBLE_EQ(paper::viewTimeForResolution(c.width, c.pixelsPerMm), c.viewTime);
    }
}

// The cases fit pixelsPerSecond = width / viewSpan, bigSquare = pixelsPerSecond × widthUnit / 5,
// smallSquare = bigSquare / 5, pixelsPer10mm = 2 × bigSquare rounded, pixelsPerMv = pixelsPer10mm
// / heightUnit; 1003 px keeps 20.06 but rounds 40.12 to 40. A zero span gives zeros, not infinity.
TEST(PaperGeometry, squaresFollowWidthAndViewTime)
{
    struct Case {
        int width;
        double viewSpan, widthUnit, heightUnit;
        double big, small;
        int h;
        double pixelsPerMv, pixelsPerSecond;
    };
    const Case cases[] = {
        {1000, 10, 1, 1, 20, 4, 40, 40, 100},
        {1000, 4, 1, 1, 50, 10, 100, 100, 250},
        {1000, 25, 1, 1, 8, 1.6, 16, 16, 40},
        {1000, 5, 0.5, 1, 20, 4, 40, 40, 200},   // 50 mm/s: the squares keep their size
        {1000, 10, 1, 2, 20, 4, 40, 20, 100},    // 5 mm/mV
        {1000, 10, 1, 0.5, 20, 4, 40, 80, 100},  // 20 mm/mV
        {1003, 10, 1, 1, 20.06, 4.012, 40, 40, 100.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewSpan);
        const paper::TGeometry g = paper::geometry(c.width, c.viewSpan, c.widthUnit, c.heightUnit);
        EXPECT_NEAR(g.bigSquare, c.big, 1e-9);
        EXPECT_NEAR(g.smallSquare, c.small, 1e-9);
        EXPECT_EQ(g.pixelsPer10mm, c.h);
        EXPECT_NEAR(g.pixelsPerMv, c.pixelsPerMv, 1e-9);
        EXPECT_NEAR(g.pixelsPerSecond, c.pixelsPerSecond, 1e-9);
    }
    const paper::TGeometry none = paper::geometry(1000, 0, 1, 1);
    EXPECT_EQ(none.pixelsPer10mm, 0);
    EXPECT_EQ(none.bigSquare, 0);
}

// Lower bounds are inclusive: under 10 px nothing is drawn, from 10 big lines, from 20 small dots
// are added, from 50 small lines replace the dots.
TEST(PaperGrid, planDependsOnTheBigSquare)
{
    struct Case {
        double big;
        bool smallLines, smallDots, bigLines;
    };
    const Case cases[] = {{8, false, false, false},  {9.99, false, false, false},
                          {10, false, false, true},  {19.9, false, false, true},
                          {20, false, true, true},   {49.9, false, true, true},
                          {50, true, false, true},   {200, true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.big);
        const paper::TGridPlan plan = paper::gridPlan(c.big);
        EXPECT_EQ(plan.smallLines, c.smallLines);
        EXPECT_EQ(plan.smallDots, c.smallDots);
        EXPECT_EQ(plan.bigLines, c.bigLines);
    }
}

// Each position is i × step rounded, not a running sum, so 20.06 gives 0, 20, 40, 60 without
// drift, and 2.5 gives 3 and 8 at the halves. Positions stay below extent; steps under a pixel,
// zero, negative or NaN give none.
TEST(PaperGrid, positionsAreRoundedFromTheIndexAndBounded)
{
    struct Case {
        double step;
        int extent;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {4, 13, {0, 4, 8, 12}},
        {4, 12, {0, 4, 8}},
        {2.5, 10, {0, 3, 5, 8}},
        {20.06, 61, {0, 20, 40, 60}},
        {0.5, 10, {}},  // below a pixel: no grey fill, no endless loop
        {0, 10, {}},
        {-3, 10, {}},
        {std::numeric_limits<double>::quiet_NaN(), 10, {}},
        {5, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(paper::gridPositions(c.step, c.extent), c.expected);
    }
    EXPECT_EQ(paper::gridPositions(1.0, 1000).size(), 1000u);
}

// bandHeight() drops the remainder; baseline() is k × band + h / 2 plus offset × h / 10 rows,
// clamped to coordinateLimit: band 41, k 3 gives 123 + 20 = 143, and offset 1 with h 40 moves 20
// down to 24.
TEST(PaperBands, bandsBaselinesAndLabelRows)
{
    EXPECT_EQ(paper::bandHeight(520, 13), 40);
    EXPECT_EQ(paper::bandHeight(520, 1), 520);
    EXPECT_EQ(paper::bandHeight(520, 0), 0);
    struct Case {
        int k, band, h;
        double offset;
        int expected;
    };
    const Case cases[] = {{0, 40, 40, 0, 20},  {2, 40, 40, 0, 100}, {0, 40, 40, 1, 24},
                          {0, 40, 40, -1, 16}, {0, 41, 40, 0, 20},  {3, 41, 40, 0, 143},
                          {0, 40, 40, 1e12, paper::coordinateLimit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k * 1000 + c.band);
        EXPECT_EQ(paper::baseline(c.k, c.band, c.h, c.offset), c.expected);
    }
    // Lead names sit 10 pixels below the band's top, moved with the offset
    // (10 mm counted without the width unit).
    EXPECT_EQ(paper::nameLabelY(0, 40, 1000, 10, 0), 10);
    // With 1000 and 10 as third and fourth arguments an offset of 2 adds 8 rows; a fourth argument
    // of 5 doubles that to 16.
    EXPECT_EQ(paper::nameLabelY(2, 40, 1000, 10, 0), 90);
    EXPECT_EQ(paper::nameLabelY(0, 40, 1000, 10, 2), 18);
    EXPECT_EQ(paper::nameLabelY(0, 40, 1000, 5, 2), 26);
}

// The gain range spans the full code range: 10 bits over 4 mV is 256 counts per mV, 16 bits over 2
// mV is 32768, each rising h rows at height unit 1. Rows round down, so -1 count is -1 row; h 37
// lifts 512 counts (2 mV) by 74.
TEST(PaperCounts, oneMillivoltIsTenMillimetresWhateverTheResolution)
{
    struct Case {
        double gainMin, gainMax;
        int resolution, h;
        double heightUnit;
        int sample, reference, pixelsAbove;
    };
    const Case cases[] = {
        {-2, 2, 10, 40, 1, 256, 0, 40},       // 1 mV at 4 px/mm
        {-2, 2, 10, 40, 1, 0, 0, 0},          // a zero sits on its baseline
        {-2, 2, 10, 40, 1, -256, 0, -40},
        {-2, 2, 10, 40, 1, -1, 0, -1},        // floor shifts, also below zero
        {-2, 2, 10, 40, 1, 300, 44, 40},      // around the channel's reference
        {-2, 2, 10, 40, 2, 256, 0, 20},       // 5 mm/mV
        {-2, 2, 10, 40, 0.5, 256, 0, 80},     // 20 mm/mV
        {-1, 1, 16, 40, 1, 32768, 0, 40},     // a 16-bit file signal
        {-2, 2, 10, 37, 1, 512, 0, 74},       // 96 dpi screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        const paper::TSampleScale s =
            paper::sampleScale(c.gainMin, c.gainMax, c.resolution, c.h, c.heightUnit);
        EXPECT_EQ(paper::countToPixels(s, c.sample, c.reference), c.pixelsAbove);
        EXPECT_EQ(paper::countToY(s, 100, c.sample, c.reference), 100 - c.pixelsAbove);
        EXPECT_EQ(paper::valueToY(s, 100, double(c.sample), double(c.reference)),
                  100 - c.pixelsAbove);
    }
}

TEST(PaperCounts, hostileScalesStayInsideTheCoordinateRange)
{
    // A near-zero height unit or a huge gain must not wrap a 32-bit product
    // into a trace on the wrong side of the baseline.
    const paper::TSampleScale huge = paper::sampleScale(-1e9, 1e9, 10, 400, 1e-9);
    // Overflowing products clamp to ±coordinateLimit with the sample's sign; a NaN value stays on
    // the baseline, as does any sample at height unit 0.
    EXPECT_EQ(paper::countToY(huge, 0, 32767, 0), -paper::coordinateLimit);
    EXPECT_EQ(paper::countToY(huge, 0, -32768, 0), paper::coordinateLimit);
    EXPECT_EQ(paper::valueToY(huge, 0, 32767.0, 0.0), -paper::coordinateLimit);
    EXPECT_EQ(paper::valueToY(huge, 0, std::nan(""), 0.0), 0);
    const paper::TSampleScale zero = paper::sampleScale(-2, 2, 10, 40, 0);
    EXPECT_EQ(paper::countToY(zero, 50, 300, 0), 50);
}

// 250 × 0.002 = 0.5 rounds up to 1, 0.475 rounds to 0, and a product beyond int saturates at its
// maximum.
TEST(PaperCounts, secondsToSampleRoundsHalfUp)
{
    EXPECT_EQ(paper::secondsToSample(250, 10), 2500);
    EXPECT_EQ(paper::secondsToSample(250, 0.002), 1);
    EXPECT_EQ(paper::secondsToSample(250, 0.0019), 0);
    EXPECT_EQ(paper::secondsToSample(250, 1e300), std::numeric_limits<int>::max());
}

} // namespace

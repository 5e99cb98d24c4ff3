// Where the drawn report objects and the report forms put their small
// texts: whole inside their box, beside their mark, off the marks they must
// not hide, and one font size along a row of captions.
#include "reports/forms/ReportForms.h"
#include "reports/objects/LabelPlacement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using labels::TSpan;

// besideMark returns the label's left edge. It tries markX + halfArrow + 1 first and keeps it if
// the label then ends at or before hi. Otherwise it tries markX - halfArrow - 1 - width, kept only
// if that is at or past both lo and clearFrom. If neither fits, it gives no place. With arrow 4
// and width 30 in 0..400, a mark at 365 gives 370, ending exactly at 400; a mark at 366 falls back
// to 366 - 35 = 331.
TEST(LabelPlacement, besideMark_rightOfTheArrowElseLeftElseLeftOut)
{
    // One row per situation; what names it in the failure message, and left is the expected left
    // edge, or nullopt for no place.
    struct TCase {
        const char* what;
        int markX, halfArrow, width, lo, hi, clearFrom;
        std::optional<int> left;
    };
    const TCase cases[] = {
        {"room on the right", 100, 4, 30, 0, 400, -1000, 105},
        {"last mark near the edge: left of the arrow", 390, 4, 30, 0, 400, -1000, 355},
        {"ends exactly at the edge", 365, 4, 30, 0, 400, -1000, 370},
        {"one pixel past it", 366, 4, 30, 0, 400, -1000, 331},
        {"left side would cover the previous text", 390, 4, 30, 0, 400, 360, std::nullopt},
        {"previous text ends where the left side starts", 390, 4, 30, 0, 400, 355, 355},
        {"first mark at the start", 2, 4, 30, 0, 400, -1000, 7},
        {"no room on either side", 20, 4, 30, 0, 40, -1000, std::nullopt},
        {"second column starts after the separator", 410, 4, 30, 404, 800, -1000, 415},
        {"mark of the first column near the separator", 380, 4, 30, 0, 397, -1000, 345},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(labels::besideMark(c.markX, c.halfArrow, c.width, c.lo, c.hi, c.clearFrom), c.left) << c.what;
}

// underMark starts from the centred left edge, markX - width / 2, and pushes it inside lo..hi and
// to the right of clearFrom. A mark at 790 centres at 775; the edge at 800 pulls it back to 770,
// but text ending at 780 moves it to 780, which would end at 810, so no place. A 16-wide column
// never holds 30.
TEST(LabelPlacement, underMark_centredAndPushedInside)
{
    struct TCase {
        const char* what;
        int markX, width, lo, hi, clearFrom;
        std::optional<int> left;
    };
    const TCase cases[] = {
        {"centred", 500, 30, 404, 800, -1000, 485},
        {"pushed off the right edge", 795, 30, 404, 800, -1000, 770},
        {"pushed off the separator", 405, 30, 404, 800, -1000, 404},
        {"pushed right of the previous text", 500, 30, 404, 800, 490, 490},
        {"pushed past the edge by the previous text", 790, 30, 404, 800, 780, std::nullopt},
        {"narrower column than the text", 500, 30, 404, 420, -1000, std::nullopt},
    };
    for (const TCase& c : cases) EXPECT_EQ(labels::underMark(c.markX, c.width, c.lo, c.hi, c.clearFrom), c.left) << c.what;
}

// clearOf starts from preferred, pulled left so the label ends by hi. It then moves the label to
// end at the start of any span it overlaps, in whatever order the spans come, and repeats until
// nothing overlaps. Touching at either end does not count, and an empty span blocks nothing. If
// the label would begin before lo, there is no place. For example, 800..900 meets 850..870 and
// moves to 750, then meets 740..860 and moves to 640.
TEST(LabelPlacement, clearOf_movesLeftPastEveryBlockedSpan)
{
    struct TCase {
        const char* what;
        int preferred, width;
        std::vector<TSpan> blocked;
        std::optional<int> left;
    };
    // The same 0..1000 range serves every case, so only the spans and the right edge move the
    // label.
    const int lo = 0, hi = 1000;
    const TCase cases[] = {
        {"nothing in the way", 800, 100, {}, 800},
        {"past the right edge", 950, 100, {}, 900},
        {"a QRS under it", 800, 100, {{850, 870}}, 750},
        {"the pulse and then a QRS", 850, 100, {{930, 1000}, {880, 900}}, 780},
        {"overlapping spans", 800, 100, {{850, 870}, {740, 860}}, 640},
        {"a span that only touches its right end", 800, 100, {{900, 920}}, 800},
        {"a span that only touches its left end", 800, 100, {{780, 800}}, 800},
        {"no room left of the spans", 150, 100, {{60, 300}}, std::nullopt},
        {"an empty span blocks nothing", 800, 100, {{850, 850}}, 800},
    };
    for (const TCase& c : cases) EXPECT_EQ(labels::clearOf(c.preferred, c.width, lo, hi, c.blocked), c.left) << c.what;
}

// inside clamps at into lo..hi - size, and lo wins when size exceeds the range. So 90 with size 20
// in 0..100 gives 80, -8 gives 0, and 10 with size 200 also gives 0.
TEST(LabelPlacement, inside_movesAsLittleAsPossible)
{
    struct TCase {
        int at, size, lo, hi, expected;
    };
    const TCase cases[] = {
        {50, 20, 0, 100, 50}, {-8, 20, 0, 100, 0}, {90, 20, 0, 100, 80}, {10, 200, 0, 100, 0}, {95, 20, 30, 100, 80},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(labels::inside(c.at, c.size, c.lo, c.hi), c.expected) << c.at << " " << c.size << " in " << c.lo << ".." << c.hi;
}

TEST(CaptionRow, widerCaptionPushesTheRowElseTheRowShrinksAsOne)
{
    using reportforms::TRowBox;
    struct TCase {
        const char* what;
        std::vector<TRowBox> boxes;
        int limit;
        std::vector<int> x, width;
        // The factor the whole row's captions are drawn at; it is 1 whenever the widened row fits.
        double scale;
    };
    // The first page's age, weight and height row: captions of 33, 34 and
    // 53 units, values after each.
    const std::vector<TRowBox> spanish{{535, 33, 25}, {571, 40, 0}, {617, 34, 28}, {656, 44, 0}, {706, 53, 45}, {763, 48, 0}};
    std::vector<TRowBox> english = spanish;
    english[2].need = 40.2;  // "Weight"
    std::vector<TRowBox> tight = english;
    const TCase cases[] = {
        {"every caption fits", spanish, 858, {535, 571, 617, 656, 706, 763}, {33, 40, 34, 44, 53, 48}, 1},
        {"a wider caption moves the rest along", english, 858, {535, 571, 617, 663, 713, 770}, {33, 40, 41, 44, 53, 48}, 1},
        {"ending exactly at the limit", english, 818, {535, 571, 617, 663, 713, 770}, {33, 40, 41, 44, 53, 48}, 1},
        {"no room: the boxes stay, the row shrinks", english, 817, {535, 571, 617, 656, 706, 763}, {33, 40, 34, 44, 53, 48},
         34 / 40.2},
    };
    for (const TCase& c : cases) {
        const reportforms::TRowFit fit = reportforms::fitRow(c.boxes, c.limit);
        EXPECT_EQ(fit.x, c.x) << c.what;
        EXPECT_EQ(fit.width, c.width) << c.what;
        EXPECT_DOUBLE_EQ(fit.scale, c.scale) << c.what;
    }
}

// boxAboveCaption cuts the picture off at the caption's top only when the caption's top-left
// corner lies inside the picture. With the picture spanning y 655..735, a name at 718 leaves
// height 718 - 655 = 63. A name at y 740, at x 1040 (past 786 + 250 = 1036) or at y 650 leaves the
// picture whole.
TEST(CaptionRow, signatureBoxEndsAboveTheNameAtItsFoot)
{
    using reportforms::TBox;
    struct TCase {
        const char* what;
        TBox picture, caption, expected;
    };
    const TCase cases[] = {
        {"name at the foot of the signature", {786, 655, 250, 80}, {805, 718, 200, 16}, {786, 655, 250, 63}},
        {"name below the box", {786, 655, 250, 80}, {805, 740, 200, 16}, {786, 655, 250, 80}},
        {"name beside the box", {786, 655, 250, 80}, {1040, 718, 200, 16}, {786, 655, 250, 80}},
        {"name over the top edge", {786, 655, 250, 80}, {805, 650, 200, 16}, {786, 655, 250, 80}},
    };
    for (const TCase& c : cases) EXPECT_EQ(reportforms::boxAboveCaption(c.picture, c.caption), c.expected) << c.what;
}

// The report forms' caption rows: one font size along a row, a wider
// caption pushing the row, and the signature kept above the name.
#include "reports/forms/ReportForms.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

TEST(CaptionRow, widerCaptionPushesTheRowElseTheRowShrinksAsOne)
{
    using reportforms::TRowBox;
    struct TCase {
        const char* what;
        std::vector<TRowBox> boxes;
        int limit;
        std::vector<int> x, width;
        double scale;
    };
    // The first page's age, weight and height row: captions of 33, 34 and
    // 53 units, values after each.
    const std::vector<TRowBox> spanish{{535, 33, 25}, {571, 40, 0}, {617, 34, 28}, {656, 44, 0}, {706, 53, 45}, {763, 48, 0}};
    std::vector<TRowBox> english = spanish;
    // Above the caption box's width of 34, so that box widens to 41 (40.2 rounded up) and every
    // later box moves right by 7.
    english[2].need = 40.2;  // "Weight"
    std::vector<TRowBox> tight = english;
    // The widened row ends at 770 + 48 = 818, so a limit of 818 still fits; at 817 no box moves,
    // and one scale, box width over the caption's need, shrinks the whole row.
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
        // The no-room scale must equal the double 34 / 40.2 exactly, so the fit must compute it
        // the same way.
        EXPECT_DOUBLE_EQ(fit.scale, c.scale) << c.what;
    }
}

TEST(CaptionRow, signatureBoxEndsAboveTheNameAtItsFoot)
{
    using reportforms::TBox;
    struct TCase {
        const char* what;
        TBox picture, caption, expected;
    };
    // The signature ends at 655 + 80 = 735; a caption starting within that height and across the
    // box, at 718, cuts it to 718 - 655 = 63, while one below, beside or above the top leaves it
    // whole.
    const TCase cases[] = {
        {"name at the foot of the signature", {786, 655, 250, 80}, {805, 718, 200, 16}, {786, 655, 250, 63}},
        {"name below the box", {786, 655, 250, 80}, {805, 740, 200, 16}, {786, 655, 250, 80}},
        {"name beside the box", {786, 655, 250, 80}, {1040, 718, 200, 16}, {786, 655, 250, 80}},
        {"name over the top edge", {786, 655, 250, 80}, {805, 650, 200, 16}, {786, 655, 250, 80}},
    };
    for (const TCase& c : cases) EXPECT_EQ(reportforms::boxAboveCaption(c.picture, c.caption), c.expected) << c.what;
}

// Vector arithmetic with hand-computed results.
#include "signal/Vector.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

// Builds a Vector of the list's length and copies the values into data in list order, so every
// test can spell its input inline.
Vector make(std::initializer_list<double> values)
{
    Vector v(static_cast<int>(values.size()));
    int i = 0;
    for (double x : values) {
        v.data[i++] = x;
    }
    return v;
}

// Copies the size doubles from data into a std::vector, so EXPECT_EQ compares whole contents and
// reports every element on failure.
std::vector<double> elements(const Vector& v)
{
    return std::vector<double>(v.data, v.data + v.size);
}

TEST(Vector, constructionCopyAndAssignment)
{
    Vector d;
    EXPECT_EQ(elements(d), std::vector<double>(10, 0.0));

    Vector a = make({1, 2, 3});
    // Changing a afterwards leaves copy at 1, 2, 3, so a copy holds its own data.
    Vector copy(a);
    a.data[0] = 9;
    EXPECT_EQ(elements(copy), (std::vector<double>{1, 2, 3}));

    // Arrays are default-constructed, then replaced with other sizes.
    Vector bank[2];
    bank[1] = copy;
    EXPECT_EQ(elements(bank[1]), (std::vector<double>{1, 2, 3}));
    // Assigning a two-element Vector replaces the default ten elements, and size follows the new
    // length.
    bank[0] = make({4, 5});
    EXPECT_EQ(bank[0].size, 2);
}

TEST(Vector, statistics)
{
    EXPECT_DOUBLE_EQ(make({1, 2, 3, 4}).mean(), 2.5);
    EXPECT_DOUBLE_EQ(make({1, 2, 3, 4}).sumOfSquares(), 30.0);
    EXPECT_EQ(make({-3, -1, -2}).max(), -1);
    EXPECT_EQ(elements(make({1, 2, 3}).reversed()), (std::vector<double>{3, 2, 1}));

    Vector centred = make({1, 2, 3});
    centred.subtract(centred.mean());
    EXPECT_EQ(elements(centred), (std::vector<double>{-1, 0, 1}));
}

TEST(Vector, normalizeLeavesNearSilenceAlone)
{
    Vector unit = make({3, 4});
    unit.normalize();
    EXPECT_DOUBLE_EQ(unit.data[0], 0.6);
    EXPECT_DOUBLE_EQ(unit.data[1], 0.8);

    // The norm here is 5e-7, and the expectation requires the element to come back unchanged. The
    // NaN case below likewise requires the other element to stay 1.
    Vector quiet = make({5e-7, 0});
    quiet.normalize();
    EXPECT_EQ(quiet.data[0], 5e-7);

    Vector nan = make({std::nan(""), 1});
    nan.normalize();
    EXPECT_EQ(nan.data[1], 1.0);
}

TEST(Vector, elementWiseOperations)
{
    Vector a = make({1, 2});
    Vector b = make({10, 20});
    EXPECT_EQ(elements(a + b), (std::vector<double>{11, 22}));
    EXPECT_EQ(elements(2.0 * a), (std::vector<double>{2, 4}));
    a += b;
    EXPECT_EQ(elements(a), (std::vector<double>{11, 22}));
    a -= b;
    EXPECT_EQ(elements(a), (std::vector<double>{1, 2}));
}

TEST(Vector, convolutionAndResampling)
{
    // Full convolution has length 2 + 3 - 1 = 4; element 1 is 1·1 + 2·1 = 3. Swapping the operands
    // gives the same result.
    EXPECT_EQ(elements(convolve(make({1, 2}), make({1, 1, 1}))), (std::vector<double>{1, 3, 3, 2}));
    EXPECT_EQ(elements(convolve(make({1, 1, 1}), make({1, 2}))), (std::vector<double>{1, 3, 3, 2}));
    // Upsampling puts a zero between neighbours (3 → 5 elements). Downsampling keeps indices 0, 2,
    // 4…, so 5 → 3 and 4 → 2.
    EXPECT_EQ(elements(upsample(make({1, 2, 3}))), (std::vector<double>{1, 0, 2, 0, 3}));
    EXPECT_EQ(elements(downsample(make({1, 2, 3, 4, 5}))), (std::vector<double>{1, 3, 5}));
    EXPECT_EQ(elements(downsample(make({1, 2, 3, 4}))), (std::vector<double>{1, 3}));
}

TEST(Vector, shiftFillsWithZeros)
{
    struct Case { int k; std::vector<double> expected; };
    // Positive k moves elements right and negative k moves them left, with zeros filling the gap.
    // A shift of 4 or more clears all four.
    for (const Case& c : {Case{1, {0, 1, 2, 3}}, Case{-1, {2, 3, 4, 0}}, Case{5, {0, 0, 0, 0}},
                          Case{-4, {0, 0, 0, 0}}, Case{0, {1, 2, 3, 4}}}) {
        EXPECT_EQ(elements(shift(make({1, 2, 3, 4}), c.k)), c.expected) << c.k;
    }
}

} // namespace

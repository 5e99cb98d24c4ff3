// The session screen's arithmetic and texts: clocks, the stage gauge (a stage
// shorter than a second, the last stage running past its end), stage labels,
// pressure checks, the heart-rate bars, the printed strip's window and the
// values printed with it.
#include "app/SessionLogic.h"
#include "support/ShownRounding.h"
#include "support/qt/UserNumbers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace session;

TEST(SessionLogic, clockTextPadsMinutesAndSeconds)
{
    EXPECT_EQ(clockText(0), "00:00");
    EXPECT_EQ(clockText(75), "01:15");
    EXPECT_EQ(clockText(6000), "100:00");
}

TEST(SessionLogic, stageProgressStaysInsideTheGauge)
{
    struct TCase {
        int elapsed;
        double duration;
        int expected;
    };
    const TCase cases[] = {
        {0, 120, 0},      {60, 120, 50},    {119, 120, 99},   {120, 120, 100},
        {0, 0, 0},        {3, 0, 0},        // a stage of no time: no division by zero
        {1, 0.4, 0},      {5, 0.999, 0},    // shorter than one second truncates to 0
        {400, 120, 100},  // the last stage never ends by itself
        {-2, 120, 0},     {1, std::numeric_limits<double>::quiet_NaN(), 0},
        {90, 60.9, 100},  {30, 60.9, 50},   // whole seconds of the duration
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(stageProgress(c.elapsed, c.duration), c.expected) << c.elapsed << " s of " << c.duration;
    }
}

TEST(SessionLogic, stageLabelsByMode)
{
    EXPECT_EQ(stageLabel(false, 2, "Esfuerzo"), QString::fromUtf8("2º Esfuerzo"));
    EXPECT_EQ(stageLabel(true, 2, "Esfuerzo"), "Esfuerzo");
    EXPECT_EQ(parameterText(2.7, "km/h"), userNumber("2.7 km/h"));
}

TEST(SessionLogic, pressuresAreCheckedAsTheOperatorTypesThem)
{
    EXPECT_EQ(editInteger("140", 0), 140);
    EXPECT_EQ(editInteger(" 90 ", 0), 90);
    EXPECT_EQ(editInteger("1a", 120), 120);
    EXPECT_EQ(editInteger("", 80), 80);
    struct TCase {
        int systolic, diastolic;
        bool valid;
    };
    // Up to the up-downs' highest: three digits typed are no pressure
    // beyond it (999 is a slip of the keyboard).
    const TCase cases[] = {{140, 90, true},  {120, 120, true}, {119, 120, false}, {0, 80, false},
                           {120, 0, false},  {-5, -10, false}, {300, 300, true},  {300, 80, true},
                           {301, 80, false}, {999, 80, false}, {999, 999, false}};
    for (const TCase& c : cases) EXPECT_EQ(pressuresValid(c.systolic, c.diastolic), c.valid) << c.systolic << "/" << c.diastolic;
}

TEST(SessionLogic, heartRateBarsShiftTheOldestOut)
{
    THeartRates bars{};
    for (int bpm = 1; bpm <= kHeartRateBars + 2; ++bpm) pushHeartRate(bars, bpm);
    EXPECT_EQ(bars[0], kHeartRateBars + 2);
    EXPECT_EQ(bars[kHeartRateBars - 1], 3);
    EXPECT_EQ(rateLabelTop(170, 40), 155);
    EXPECT_EQ(rateLabelTop(170, 210), -15);
}

TEST(SessionLogic, stripWindows)
{
    EXPECT_DOUBLE_EQ(autoStepStart(20.0, 0.6, 10.0), 10.6);
    EXPECT_DOUBLE_EQ(autoStepStart(3.0, 0.6, 10.0), 0.0);
    EXPECT_NEAR(stripSeconds(676), 7.511, 0.001);
    EXPECT_NEAR(stageEndStripStart(100.0, stripSeconds(676)), 100.0 - 7.511 - 7.0, 0.001);
    EXPECT_DOUBLE_EQ(stageEndStripStart(10.0, 7.5), 0.0);
}

TEST(SessionLogic, valuesPrintedWithTheStrip)
{
    EXPECT_EQ(pressureText(true, 140.7, 90.2, 100.0, 130.0), "141/90 mmHg");
    EXPECT_EQ(pressureText(true, 140, 90, 100.0, 130.5), "") << "older than 30 s of recording";
    EXPECT_EQ(pressureText(false, 0, 0, 0, 0), "");
    EXPECT_EQ(workloadText(0, 2.7, "km/h", 10, 0, "watts"), userNumber("2.7 km/h - 10.0%"));
    EXPECT_EQ(workloadText(1, 0, "km/h", 0, 75, "watts"), userNumber("75.0 watts"));
    EXPECT_EQ(workloadText(2, 1, "km/h", 1, 1, "watts"), "");
}

TEST(SessionLogic, aValueReadsAsTheReportPrintsIt)
{
    for (const TShownRounding& c : kShownRounding) {
        SCOPED_TRACE(c.printed);
        const QString page = formatUserPicture(pictureOf(c.decimals), c.value);
        if (c.decimals == 0) {
            EXPECT_EQ(pressureText(true, c.value, c.value, 0, 0), page + "/" + page + " mmHg");
        } else if (c.decimals == 1) {
            EXPECT_EQ(parameterText(c.value, "km/h"), page + " km/h");
            EXPECT_EQ(workloadText(1, 0, "km/h", 0, c.value, "watts").trimmed(), page + " watts");
        }
    }
}

TEST(SessionLogic, averageGridAndMonitorPlaces)
{
    EXPECT_EQ(averageGridColumns(false), 6);
    EXPECT_EQ(averageGridColumns(true), 7);
    EXPECT_EQ(averageGridLead(0, 1), 1);
    EXPECT_EQ(averageGridLead(6, 0), 12);
    EXPECT_EQ(averageGridLead(6, 1), -1);
    const TMonitorPlace two = arrangeMonitors(1009, true);
    EXPECT_EQ(two.width1, 500);
    EXPECT_EQ(two.left2, 506);
    const TMonitorPlace one = arrangeMonitors(1000, false);
    EXPECT_EQ(one.left1, 2);
    EXPECT_EQ(one.width1, 996);
    EXPECT_EQ(arrangeMonitors(3, true).width1, 0);
}

/*
 * Tests the ergometry protocol model: a stage's default phase, duration, comment and named
 * parameters, and a protocol's ordered list of stages. Parameters are stored in default units
 * (km/h, %, watts) and converted on every set and get. Conversions match names and units
 * regardless of case, but a parameter is stored under its name exactly as spelled. The protocol
 * tests append stages through insertStage. They then check index clamping, removal, the mapping
 * from elapsed time to stage and that a copy shares no stage with its source.
 */
#include "engine/TErgoProtocol.h"
#include "platform/base/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ErgoProtocol, newStageAndProtocolHoldTheDefaults)
{
    TErgoProtocolStage stage;
    EXPECT_EQ(stage.getPhase(), TErgoProtocolStage::REST);
    EXPECT_DOUBLE_EQ(stage.getDuration(), 180.0);
    EXPECT_TRUE(stage.getParameters().empty());
    EXPECT_STREQ(stage.getComment(), "");

    TErgoProtocol protocol;
    EXPECT_EQ(protocol.getType(), TErgoProtocol::TREADMILL);
    EXPECT_EQ(protocol.getMode(), TErgoProtocol::STAGE);
    EXPECT_FALSE(protocol.getAutoPrint());
    EXPECT_STREQ(protocol.getName(), "");
    EXPECT_EQ(protocol.getStageCount(), 0);
}

// Each case goes from the given value to the stored value and back to within 1e-12. For example,
// 600 kgm/min is stored as 100 watts, a factor of 6, and 10 mph as 16.09344 km/h. Upper-case and
// mixed-case names and units convert the same way.
TEST(ErgoProtocol, unitConversionsBothWays)
{
    struct Case { const char* name; const char* units; double given; double stored; };
    // mph uses the exact mile both ways, so a speed set in mph reads back unchanged.
    for (const Case& c : {Case{"speed", "km/h", 5.0, 5.0}, Case{"speed", "mph", 10.0, 16.09344},
                          Case{"SPEED", "MPH", 1.0, 1.609344}, Case{"incline", "%", 12.0, 12.0},
                          Case{"workload", "watts", 75.0, 75.0}, Case{"workload", "kgm/min", 600.0, 100.0},
                          Case{"Workload", "KGM/MIN", 150.0, 25.0}}) {
        const double stored = TErgoProtocolStage::convertToDefaultUnits(c.name, c.given, c.units);
        EXPECT_NEAR(stored, c.stored, 1e-12) << c.name << " " << c.units;
        EXPECT_NEAR(TErgoProtocolStage::convertFromDefaultUnits(c.name, stored, c.units), c.given, 1e-12)
            << c.name << " " << c.units;
    }
    EXPECT_STREQ(TErgoProtocolStage::getDefaultUnits("Speed"), "km/h");
    EXPECT_STREQ(TErgoProtocolStage::getDefaultUnits("incline"), "%");
    EXPECT_STREQ(TErgoProtocolStage::getDefaultUnits("WORKLOAD"), "watts");
}

TEST(ErgoProtocol, mphEditsDoNotLowerTheStoredSpeed)
{
    TErgoProtocolStage stage;
    // Setting in mph stores km/h, and reading in mph converts back.
    stage.setParameter("speed", 10.0, "mph");
    EXPECT_DOUBLE_EQ(stage.getParameter("speed", "km/h"), 16.09344);
    // Ten edits that re-enter the shown value must leave the speed where it was.
    for (int i = 0; i < 10; ++i) stage.setParameter("speed", stage.getParameter("speed", "mph"), "mph");
    EXPECT_NEAR(stage.getParameter("speed", "km/h"), 16.09344, 1e-12);
    EXPECT_NEAR(stage.getParameter("speed", "mph"), 10.0, 1e-12);
}

// Every refusal throws ETextError whose text is the calling method's name, then " : ", then a
// reason. An unknown unit and an unknown parameter give different reasons, and each case checks
// both conversion directions.
TEST(ErgoProtocol, refusedNamesAndUnitsRaiseTheirTexts)
{
    struct Case { const char* name; const char* units; const char* text; };
    const std::string f = "TErgoProtocolStage::convertFromDefaultUnits : ";
    const std::string t = "TErgoProtocolStage::convertToDefaultUnits : ";
    for (const Case& c : {Case{"speed", "m/s", "unidad no reconocida para el parámetro 'speed'"},
                          Case{"incline", "deg", "unidad no reconocida para el parámetro 'incline'"},
                          Case{"workload", "hp", "unidad no reconocida para el parámetro 'watts'"},
                          Case{"cadence", "rpm", "parámetro no reconocido"}}) {
        try {
            TErgoProtocolStage::convertFromDefaultUnits(c.name, 1.0, c.units);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << c.name;
        } catch (const ETextError& e) {
            EXPECT_EQ(e.what(), f + c.text);
        }
        try {
            TErgoProtocolStage::convertToDefaultUnits(c.name, 1.0, c.units);
            ADD_FAILURE() << c.name;
        } catch (const ETextError& e) {
            EXPECT_EQ(e.what(), t + c.text);
        }
    }
    try {
        TErgoProtocolStage::getDefaultUnits("cadence");
        ADD_FAILURE();
    } catch (const ETextError& e) {
        EXPECT_STREQ(e.what(), "TErgoProtocolStage::getDefaultUnits : parámetro no reconocido");
    }
}

TEST(ErgoProtocol, parametersAreKeptUnderTheirExactName)
{
    TErgoProtocolStage stage;
    // Absent: 0.0 without looking at the units.
    EXPECT_DOUBLE_EQ(stage.getParameter("incline", "deg"), 0.0);
    stage.setParameter("incline", 3.0, "%");
    // Once the parameter exists, the unknown unit is no longer ignored and is refused.
    EXPECT_THROW(stage.getParameter("incline", "deg"), ETextError);

    stage.setParameter("Speed", 5.0, "km/h");
    // Names are stored as spelled, so "Speed" and "speed" are separate entries and the lower-case
    // lookup yields 0.0.
    EXPECT_DOUBLE_EQ(stage.getParameter("speed", "km/h"), 0.0);
    EXPECT_DOUBLE_EQ(stage.getParameter("Speed", "km/h"), 5.0);

    // A refused unit: a new name stays at 0.0, an existing one keeps its value.
    EXPECT_THROW(stage.setParameter("workload", 50.0, "hp"), ETextError);
    // The failed set still created the entry, at 0.0.
    ASSERT_EQ(stage.getParameters().count("workload"), 1u);
    EXPECT_DOUBLE_EQ(stage.getParameter("workload", "watts"), 0.0);
    EXPECT_THROW(stage.setParameter("incline", 9.0, "deg"), ETextError);
    EXPECT_DOUBLE_EQ(stage.getParameter("incline", "%"), 3.0);
}

// Appends one stage per duration by inserting at the current count and setting the duration
// through the returned pointer. The protocol is returned by value.
TErgoProtocol protocolOfDurations(std::initializer_list<double> durations)
{
    TErgoProtocol p;
    for (double d : durations) p.insertStage(p.getStageCount())->setDuration(d);
    return p;
}

TEST(ErgoProtocol, insertAndRemoveShiftTheStages)
{
    TErgoProtocol p = protocolOfDurations({10, 20, 30, 40});
    // Beyond the end appends a default stage.
    TErgoProtocolStage* appended = p.insertStage(99);
    EXPECT_EQ(p.getStageCount(), 5);
    EXPECT_EQ(appended, p.getStage(4));
    EXPECT_DOUBLE_EQ(appended->getDuration(), 180.0);

    // Below zero inserts at the front; the slot still holds the old first stage.
    TErgoProtocolStage* front = p.insertStage(-3);
    EXPECT_EQ(front, p.getStage(0));
    EXPECT_DOUBLE_EQ(front->getDuration(), 10.0);
    EXPECT_DOUBLE_EQ(p.getStage(1)->getDuration(), 10.0);
    EXPECT_DOUBLE_EQ(p.getStage(2)->getDuration(), 20.0);

    // removeStage ignores an index below zero or equal to the count, so the count stays at 6.
    p.removeStage(-1);
    p.removeStage(p.getStageCount());
    EXPECT_EQ(p.getStageCount(), 6);
    // Removing the front leaves durations 10, 20, 30, 40 and 180, so index 1 holds 20.
    p.removeStage(0);
    EXPECT_EQ(p.getStageCount(), 5);
    EXPECT_DOUBLE_EQ(p.getStage(1)->getDuration(), 20.0);
    p.clearStages();
    EXPECT_EQ(p.getStageCount(), 0);
}

// getStage turns a negative index into 0 but returns nullptr for any index at or past the count,
// which covers every index on an empty protocol.
TEST(ErgoProtocol, getStageClampsBelowAndRefusesAbove)
{
    TErgoProtocol empty;
    EXPECT_EQ(empty.getStage(0), nullptr);
    EXPECT_EQ(empty.getStage(-1), nullptr);

    TErgoProtocol p = protocolOfDurations({10, 20});
    EXPECT_EQ(p.getStage(-5), p.getStage(0));
    EXPECT_DOUBLE_EQ(p.getStage(1)->getDuration(), 20.0);
    EXPECT_EQ(p.getStage(2), nullptr);
    EXPECT_EQ(p.getStage(1000000), nullptr);
}

TEST(ErgoProtocol, stageTimesSkipZeroLengthStages)
{
    // With durations 180, 0 and 120, the stages cover [0, 180) and [180, 300). The zero-length
    // stage 1 holds no time, so 180.0 maps to stage 2. Times of 300.0 and above, negative times
    // and NaN all give -1.
    const TErgoProtocol p = protocolOfDurations({180, 0, 120});
    struct Case { double t; int index; };
    for (const Case& c : {Case{0.0, 0}, Case{179.9, 0}, Case{180.0, 2}, Case{299.9, 2}, Case{300.0, -1},
                          Case{-1.0, -1}, Case{std::numeric_limits<double>::quiet_NaN(), -1}}) {
        EXPECT_EQ(p.getStageIndexAt(c.t), c.index) << c.t;
    }
    // A start time is the sum of the earlier durations, 180 + 0 for stage 2. An index out of range
    // returns 0.0.
    EXPECT_DOUBLE_EQ(p.getStageStartTime(2), 180.0);
    EXPECT_DOUBLE_EQ(p.getStageStartTime(3), 0.0);
    EXPECT_DOUBLE_EQ(p.getStageStartTime(-1), 0.0);
    // Every stage here keeps the default REST phase, and the zero-length stage still counts.
    EXPECT_EQ(p.countStagesOfPhase(TErgoProtocolStage::REST), 3);
    EXPECT_EQ(p.countStagesOfPhase(TErgoProtocolStage::EXERCISE), 0);
}

TEST(ErgoProtocol, copiesAreIndependent)
{
    TErgoProtocol p = protocolOfDurations({60, 120});
    p.setName("Bruce");
    p.getStage(1)->setParameter("speed", 2.7, "km/h");
    // Edits to the copy's stages, comment and name below must leave the original unchanged, so the
    // copy's stage pointers reach stages of its own.
    TErgoProtocol copy = p;
    copy.getStage(1)->setParameter("speed", 4.0, "km/h");
    copy.getStage(0)->setComment("cambio");
    copy.setName("Otro");
    EXPECT_DOUBLE_EQ(p.getStage(1)->getParameter("speed", "km/h"), 2.7);
    EXPECT_STREQ(p.getStage(0)->getComment(), "");
    EXPECT_STREQ(p.getName(), "Bruce");
    EXPECT_DOUBLE_EQ(copy.getStage(1)->getParameter("speed", "km/h"), 4.0);
}

}  // namespace

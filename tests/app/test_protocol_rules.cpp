// Which protocols a test may run, and the stages of a treadmill ramp.
#include "app/ProtocolRules.h"

#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace protocolrules;

namespace {
// Short names for the three phases, so each case below reads as its sequence of stages.
constexpr int R = TErgoProtocolStage::REST;
constexpr int E = TErgoProtocolStage::EXERCISE;
constexpr int V = TErgoProtocolStage::RECOVERY;
}  // namespace

// Each case gives a phase list, a protocol type and whether isProtocolValid must accept it. A
// single rest passes for GENERIC and ECG but not for TREADMILL or ERGOMETER. A list that is empty,
// starts with exercise, has exercise after recovery, or ends treadmill exercise without recovery
// is refused.
TEST(ProtocolRules, phaseOrderDecidesValidity)
{
    struct TCase {
        std::vector<int> phases;
        int type;
        bool valid;
    };
    const TCase cases[] = {
        {{R}, TErgoProtocol::GENERIC, true},
        {{R}, TErgoProtocol::ECG, true},
        {{R}, TErgoProtocol::TREADMILL, false},
        {{R}, TErgoProtocol::ERGOMETER, false},
        {{}, TErgoProtocol::GENERIC, false},
        {{R, E}, TErgoProtocol::TREADMILL, false},
        {{R, V}, TErgoProtocol::TREADMILL, true},
        {{R, R, E, V, V}, TErgoProtocol::ERGOMETER, true},
        {{R, E, V, E}, TErgoProtocol::TREADMILL, false},
        {{E, V}, TErgoProtocol::TREADMILL, false},
        {{R, R}, TErgoProtocol::GENERIC, false},
    };
    for (const TCase& c : cases) {
        // The table has no case names, so the phases and type are printed to identify a failing
        // row.
        EXPECT_EQ(isProtocolValid(c.phases, c.type), c.valid) << ::testing::PrintToString(c.phases) << " type " << c.type;
    }
}

TEST(ProtocolRules, metabolicEquationsAndDefaults)
{
    EXPECT_NEAR(predictedVO2Max(40), 42.18, 0.005);
    // The incline comes back in tenths of a percent: 158 is 15.8 %, the inclineEnd used by the
    // ramp test below.
    EXPECT_EQ(inclineTenthsFor(predictedVO2Max(40), 6.0, WALKING), 158);
    EXPECT_EQ(inclineTenthsFor(50, 6.0, WALKING), 201);
    EXPECT_NEAR(vo2(7.0, 15.8, WALKING), 48.57, 0.005);
    EXPECT_NEAR(vo2(8.0, 0.0, RUNNING), 8.0 * 3.35 + 3.5, 1e-9);
    // At zero speed the incline comes out 0 rather than failing.
    EXPECT_EQ(inclineTenthsFor(50, 0.0, WALKING), 0);
}

TEST(ProtocolRules, defaultRampForAFortyYearOld)
{
    TErgoProtocol protocol;
    TRampInput input;
    input.inclineEnd = 15.8;
    buildRampStages(protocol, input);
    // One rest stage, 60 exercise stages of 20 s and one recovery stage.
    ASSERT_EQ(protocol.getStageCount(), 62);
    const TErgoProtocolStage* rest = protocol.getStage(0);
    EXPECT_EQ(rest->getPhase(), R);
    EXPECT_EQ(rest->getDuration(), 60);
    for (int i = 1; i <= 60; ++i) {
        const TErgoProtocolStage* s = protocol.getStage(i);
        EXPECT_EQ(s->getPhase(), E);
        EXPECT_EQ(s->getDuration(), 20);
        // Only stages 1, 10, 19, 28, 37, 46 and 55 are flagged for printing, since (i - 1) % 9 is
        // 0 there.
        EXPECT_EQ(s->getPrintStage(), (i - 1) % 9 == 0) << i;
    }
    EXPECT_NEAR(protocol.getStage(1)->getParameter("speed", "km/h"), 3.0, 1e-4);
    // Speed rises 3.0 km/h over 29 steps to reach 6.0 at stage 30, about 0.10345 per stage; stage
    // 2 is 3.1034 and stage 60 is 3.0 + 59 × 0.10345 = 9.1034.
    EXPECT_NEAR(protocol.getStage(2)->getParameter("speed", "km/h"), 3.1034, 1e-4);
    EXPECT_NEAR(protocol.getStage(30)->getParameter("speed", "km/h"), 6.0, 1e-4);
    EXPECT_NEAR(protocol.getStage(30)->getParameter("incline", "%"), 15.8, 1e-3);
    // Past the planned duration the ramp goes on rising at the same rate.
    EXPECT_NEAR(protocol.getStage(60)->getParameter("speed", "km/h"), 9.1034, 1e-4);
    const TErgoProtocolStage* recovery = protocol.getStage(61);
    EXPECT_EQ(recovery->getPhase(), V);
    EXPECT_EQ(recovery->getDuration(), 300);
    EXPECT_EQ(recovery->getParameter("speed", "km/h"), 0.0);
}

// Each input breaks one planning condition: planRamp must return no plan and a non-empty refusal,
// and buildRampStages must throw std::invalid_argument.
TEST(ProtocolRules, rampsThatWouldDivideByZeroAreRefused)
{
    struct TCase {
        const char* what;
        TRampInput input;
    };
    TRampInput flat;
    flat.speedEnd = flat.speedInit;
    TRampInput falling;
    falling.speedEnd = 2.0;
    TRampInput tooShort;
    tooShort.seconds = 10;  // 30 tenths to climb in 10 s: a step of 0 s
    TRampInput oneStep;
    oneStep.seconds = 40;
    oneStep.speedEnd = 3.1;  // one tenth: step 40 s, one planned step
    TRampInput noEvents;
    noEvents.eventMinutes = 0;
    const TCase cases[] = {{"final speed equal", flat},
                           {"final speed below", falling},
                           {"step of zero seconds", tooShort},
                           {"fewer than two steps", oneStep},
                           {"event interval under a step", noEvents}};
    for (const TCase& c : cases) {
        std::string refusal;
        EXPECT_FALSE(planRamp(c.input, &refusal).has_value()) << c.what;
        EXPECT_FALSE(refusal.empty()) << c.what;
        TErgoProtocol protocol;
        // One stage is put in first, so a count still at 1 shows the refused build neither added
        // nor cleared stages.
        protocol.insertStage(0);
        EXPECT_THROW(buildRampStages(protocol, c.input), std::invalid_argument) << c.what;
        // A refused ramp leaves the protocol as it was.
        EXPECT_EQ(protocol.getStageCount(), 1) << c.what;
    }
}

// Labelling of the classes at the end of a classification run: reference
// class, similarity, the decision table, lone beats and RR subtypes.
//
// Classes are given their statistics directly through the raw sums, so every
// fact of the decision is set by hand. Lead 0 carries the morphology: the
// reference template is a unit impulse at sample 0, and a class whose
// template is corr x impulse - sqrt(1 - corr^2) x impulse 10 samples later
// has exactly corr as its best correlation with the reference.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "signal/TBeatClassificator.h"
#include "signal/TBeatClusterizer.h"
#include "signal/TBufferedBeatList.h"
#include "signal/TECGWaveletTransform.h"
#include "signal/TOnlineWaveletQRSDetector.h"
#include "signal/TBufferedSignal.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "support/SyntheticEcg.h"
#include "support/LabellingRoad.h"
#include "support/TMemoryBeatList.h"
#include "support/TempDir.h"
#include "support/TestBeatLabels.h"

namespace {

constexpr int templateLength = 125;

// Labelling is the base class's; how beats get into classes does not matter.
class TNoClassificator : public TBeatClassificator {
public:
    int32_t classify(const TBeat& beat) override
    {
        classified.push_back(beat.id);
        return 0;
    }
    std::vector<int> classified;
};

// A detector whose notifications the test sends by hand.
class TProbeDetector : public TOnlineWaveletQRSDetector<short> {
public:
    using TOnlineQRSDetector::notifyBeat;
};

class TRecordingObserver : public IBeatClassificatorObserver {
public:
    void onProgress(TBeatClassificator*, const char* phase, double percent) override
    {
        reports.emplace_back(phase, percent);
    }
    std::vector<std::pair<std::string, double>> reports;
};

struct ClassSpec {
    int count;
    double rr;                   // mean RR, s
    double d = 0.0;              // mean RR minus local mean RR, s
    double width = 0.08;         // mean QRS width of lead 0, s
    std::optional<double> corr;  // best correlation with the reference; none: flat template
    int polarity = 1;            // QRS polarity of lead 0
    int shapeShift = 10;         // where the second impulse of the template lies
    std::optional<int> widthCount = std::nullopt; // beats with a width in lead 0; none: all
};

ClassSpec referenceSpec(int count = 1000, double rr = 1.1)
{
    return {count, rr, 0.0, 0.08, 1.0, 1, 10};
}

class LabellingTest : public ::testing::Test {
protected:
    // Also called again by table tests, to start each case afresh.
    void SetUp() override
    {
        registerTestBeatLabels();
        classificator.reset();
        classification.reset();
        signal = std::make_unique<TBufferedSignal<short>>(1024, 4096, 13, 250);
        beats = std::make_unique<TMemoryBeatList>(signal.get());
        classification = std::make_unique<TRawFileBeatClassification>(
            signal.get(), beats.get(), dir.file("00000007.class"), 1);
        progress.reports.clear();
        classificator = std::make_unique<TNoClassificator>();
        classificator->classification = classification.get();
        classificator->addObserver(&progress);
        nextBeatId = 0;
    }

    TBeatClass* addClass(const ClassSpec& s)
    {
        TBeatClass* c = classification->newClass();
        std::vector<int32_t> ids(s.count);
        for (int i = 0; i < s.count; ++i)
            ids[i] = nextBeatId++;
        c->setBeatIds(s.count, ids.data());
        c->setRRSum(s.rr * s.count);
        c->setRRDifferenceSum(s.d * s.count);
        c->setQRSWidthSum(0, s.width * s.widthCount.value_or(s.count));
        c->setQRSWidthCount(0, s.widthCount.value_or(s.count));
        c->setQRSPolaritySum(0, s.polarity * s.count);
        std::vector<double> t(templateLength, 0.0);
        if (s.corr) {
            t[0] = *s.corr * s.count;
            t[s.shapeShift] = -std::sqrt(std::max(0.0, 1 - *s.corr * *s.corr)) * s.count;
        }
        c->setTemplateSum(0, t.data());
        return c;
    }

    void run()
    {
        classificator->begin(beats.get(), signal.get(), nullptr);
        classificator->end();
    }

    TTempDir dir;
    std::unique_ptr<TBufferedSignal<short>> signal;
    std::unique_ptr<TMemoryBeatList> beats;
    std::unique_ptr<TRawFileBeatClassification> classification;
    std::unique_ptr<TNoClassificator> classificator;
    TRecordingObserver progress;
    int nextBeatId = 0;
};

} // namespace

TEST_F(LabellingTest, noClasses_savesAndLabelsNothing)
{
    run();
    EXPECT_EQ(classification->getLabelCount(), 5); // no RR subtype registered
    EXPECT_TRUE(progress.reports.empty());
    EXPECT_EQ(readFileBytes(dir.file("00000007.class")).size(), 2u * 13352);
}

TEST_F(LabellingTest, oneClass_isTheNormalReference_andSubtypesAreRegistered)
{
    TBeatClass* only = addClass({5, 2.5, 0.0, 0.2, std::nullopt, 0});
    run();
    EXPECT_EQ(only->getType(), 0);
    ASSERT_EQ(classification->getLabelCount(), 9);
    EXPECT_STREQ(classification->getSubtypeLabel(5), "Indeterminado/RR indeterminado");
    EXPECT_STREQ(classification->getSubtypeLabel(8), "Indeterminado/RR normal");
}

TEST_F(LabellingTest, reference_isTheLargestClassOfNormalRate)
{
    // Wide, mutually unlike classes (best correlation 0.64 at most): all but
    // the reference come out ventricular, so the reference shows.
    struct Case {
        std::vector<double> rr;
        int reference;
    };
    const std::vector<Case> cases = {{{0.4, 0.8, 0.8}, 1}, {{1.6, 1.7, 1.8}, 0}};
    const int counts[] = {500, 300, 40};
    for (const Case& k : cases) {
        SetUp();
        std::vector<TBeatClass*> made;
        for (int i = 0; i < 3; ++i)
            made.push_back(addClass({counts[i], k.rr[i], 0.0, 0.14, 0.6, 1, 10 * (i + 1)}));
        // Class 0's template is the plain impulse.
        std::vector<double> impulse(templateLength, 0.0);
        impulse[0] = counts[0];
        made[0]->setTemplateSum(0, impulse.data());
        run();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(made[i]->getType(), i == k.reference ? 0 : 1) << "class " << i;
    }
}

TEST_F(LabellingTest, decisionTable_examples)
{
    struct Case {
        const char* what;
        ClassSpec spec;
        int type;
        int rule; // the deciding rule the labelling reports
    };
    const std::vector<Case> cases = {
        {"premature, wide, unlike the reference: rule 2", {40, 0.56, -0.24, 0.14, 0.6}, 1, 2},
        {"premature, narrow, like the reference: rule 3", {40, 0.56, -0.24, 0.09, 0.97}, 3, 3},
        {"regular, narrow, like the reference: rule 1", {40, 0.8, 0.0, 0.09, 0.97}, 0, 1},
        {"premature, wide, neither like nor unlike: rule 6", {40, 0.56, -0.24, 0.14, 0.9}, 1, 6},
        {"premature, medium width, unlike: rule 7", {40, 0.56, -0.24, 0.11, 0.5}, 1, 7},
        {"regular, medium width, fair likeness: rule 8", {40, 0.8, 0.0, 0.11, 0.9}, 0, 8},
        {"slow, narrow, like the reference: rule 9", {40, 2.5, 0.0, 0.09, 0.97}, 0, 9},
        {"premature, wide, like the reference: rule 10", {40, 0.56, -0.24, 0.14, 0.97}, 3, 10},
        {"slow, wide, unlike: rule 13", {40, 2.5, 0.0, 0.14, 0.5}, 1, 13},
        {"slow and late, flat: nothing holds", {40, 2.5, 0.5, 0.11, std::nullopt}, 4, 17},
        // Single-hump ventricular beats show no Q or S wave and get no width;
        // the few that have one decide the class's width.
        {"premature, wide in 10 of 40 beats, fair likeness: rule 6", {40, 0.56, -0.24, 0.16, 0.9, 1, 10, 10}, 1, 6},
        {"premature, no width at all, fair likeness: nothing holds", {40, 0.56, -0.24, 0.0, 0.9, 1, 10, 0}, 4, 17},
    };
    for (const Case& k : cases) {
        SetUp();
        addClass(referenceSpec());
        TBeatClass* c = addClass(k.spec);
        run();
        EXPECT_EQ(c->getType(), k.type) << k.what;
        const auto& labelling = classificator->getLabelling();
        ASSERT_EQ(labelling.size(), 2u);
        EXPECT_EQ(labelling[0].rule, 0) << "the reference";
        EXPECT_EQ(labelling[1].classId, c->getId());
        EXPECT_EQ(labelling[1].rule, k.rule) << k.what;
        EXPECT_EQ(labelling[1].type, k.type) << k.what;
    }
}

TEST_F(LabellingTest, blockedTypes_areNeverGiven)
{
    addClass(referenceSpec());
    TBeatClass* c = addClass({40, 0.56, -0.24, 0.14, 0.6}); // rule 2 without the block
    classificator->typeBlocked[1] = true;
    run();
    EXPECT_EQ(c->getType(), 4);
}

TEST_F(LabellingTest, similarClass_lendsItsType_butNeverAnUndeterminedOne)
{
    // The 20-beat class is supraventricular by rule 3. The 2-beat class has
    // the same shape and close RR, so it takes that type; on its own facts
    // (not premature, narrow, like the reference) it would be normal.
    {
        addClass(referenceSpec());
        TBeatClass* model = addClass({20, 0.56, -0.24, 0.09, 0.97});
        TBeatClass* c = addClass({2, 0.70, -0.16, 0.09, 0.97});
        run();
        EXPECT_EQ(model->getType(), 3);
        EXPECT_EQ(c->getType(), 3);
    }
    // The same shape in a class left undetermined (no polarised lead) is no
    // model: the 2-beat class goes through the table.
    SetUp();
    addClass(referenceSpec());
    TBeatClass* model = addClass({20, 0.56, -0.24, 0.09, 0.97, 0});
    TBeatClass* c = addClass({2, 0.70, -0.16, 0.09, 0.97});
    run();
    EXPECT_EQ(model->getType(), 4);
    EXPECT_EQ(c->getType(), 0);
}

TEST_F(LabellingTest, loneBeat_isJudgedByItsNeighboursAndNarrowestQRS)
{
    struct Beat {
        double rr, meanRR;
        bool valid = true;
    };
    struct Case {
        const char* what;
        std::vector<Beat> around; // the lone beat is the second of these
        double width0, width1;
        int type;
        const char* subtype;
    };
    const std::vector<Case> cases = {
        {"regular, wide", {{0.8, 0.8}, {0.8, 0.8}, {0.3, 0.8}}, 0.16, 0.15, 1, ""},
        {"regular, one narrow lead", {{0.3, 0.8}, {0.8, 0.8}, {0.8, 0.8}}, 0.16, 0.10, 0, ""},
        {"neighbours irregular", {{0.3, 0.8}, {0.8, 0.8}, {2.5, 0.8}}, 0.16, 0.15, 4, "RR normal"},
        {"itself irregular", {{0.8, 0.8}, {0.6, 0.8}, {0.8, 0.8}}, 0.16, 0.15, 4, "RR normal"},
        {"no beat before", {{0.8, 0.8, false}, {0.8, 0.8}, {0.8, 0.8}}, 0.16, 0.15, 4, "RR normal"},
    };
    for (const Case& k : cases) {
        SetUp();
        for (const Beat& b : k.around) {
            TBeat beat(0, signal.get());
            beat.setValue(TBeat::bvRR, b.rr);
            beat.setValue(TBeat::bvMeanRR, b.meanRR);
            beat.valid = b.valid;
            beat.setLeadValue(0, TBeat::lvQRSPolarity, 1);
            beat.setLeadValue(1, TBeat::lvQRSPolarity, -1);
            beat.setLeadValue(2, TBeat::lvQRSPolarity, 0);
            beat.setLeadValue(0, TBeat::lvQRSWidth, k.width0);
            beat.setLeadValue(1, TBeat::lvQRSWidth, k.width1);
            beat.setLeadValue(2, TBeat::lvQRSWidth, 0.01); // not polarised: ignored
            beats->addBeat(beat);
        }
        nextBeatId = 1000;
        addClass(referenceSpec());
        // Flat, slow and with a local RR equal to its own: the table says 4.
        TBeatClass* lone = classification->newClass();
        const int32_t id = 1;
        lone->setBeatIds(1, &id);
        lone->setRRSum(2.5);
        run();
        EXPECT_EQ(lone->getType(), k.type) << k.what;
        EXPECT_STREQ(lone->getSubtypeLabel(), k.subtype) << k.what;
    }
}

TEST_F(LabellingTest, undeterminedClasses_getTheirRRSubtype)
{
    struct Case {
        double rr, d;
        const char* subtype;
    };
    // RR ratio = RR / (RR - D): 0 (no local RR), 0.7, 1.0, 1.3, 0.85, 1.2.
    const std::vector<Case> cases = {
        {0.5, 0.5, "RR indeterminado"}, {0.56, -0.24, "RR prematuro"}, {2.5, 0.0, "RR normal"},
        {2.6, 0.6, "RR compensatorio"}, {0.85, -0.15, "RR normal"},   {2.4, 0.4, "RR normal"},
    };
    addClass(referenceSpec());
    std::vector<TBeatClass*> made;
    for (const Case& k : cases)
        made.push_back(addClass({2, k.rr, k.d, 0.11, std::nullopt}));
    run();
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(made[i]->getType(), 4) << i;
        EXPECT_STREQ(made[i]->getSubtypeLabel(), cases[i].subtype) << i;
        EXPECT_EQ(std::string(made[i]->getLabel()), std::string("Indeterminado/") + cases[i].subtype);
    }
}

TEST_F(LabellingTest, progress_everyTenthPosition_neverAHundred)
{
    struct Case {
        bool referenceFirst;
        std::vector<double> percents;
    };
    const std::vector<Case> cases = {{true, {40.0, 80.0}}, {false, {0.0, 40.0, 80.0}}};
    for (const Case& k : cases) {
        SetUp();
        // 25 classes of falling size; the largest is too slow to be the
        // reference unless it is the only candidate.
        for (int i = 0; i < 25; ++i)
            addClass({100 - i, k.referenceFirst || i != 0 ? 1.0 : 2.5, 0.0, 0.08, std::nullopt});
        run();
        std::vector<double> percents;
        for (const auto& [phase, percent] : progress.reports) {
            EXPECT_EQ(phase, "labeling");
            percents.push_back(percent);
        }
        EXPECT_EQ(percents, k.percents);
    }
}

TEST_F(LabellingTest, attachedToADetector_validBeatsAreClassified_falseOnesSetAside)
{
    TProbeDetector detector;
    for (bool valid : {true, false, true}) {
        TBeat beat(0, signal.get());
        beat.valid = valid;
        beat.classId = valid ? 0 : -1;
        beats->addBeat(beat);
    }
    classificator->begin(beats.get(), signal.get(), &detector);
    TBeat beat;
    for (int id = 0; id < 3; ++id) {
        beats->getBeat(id, beat);
        detector.notifyBeat(&beat);
    }
    EXPECT_EQ(classificator->classified, (std::vector<int>{0, 2}));
    EXPECT_EQ(classification->falseBeatClass()->getBeatCount(), 1);
    classificator->end();
    // Detached by end: later beats reach nobody.
    detector.notifyBeat(&beat);
    EXPECT_EQ(classificator->classified.size(), 2u);
    EXPECT_EQ(classification->falseBeatClass()->getBeatCount(), 1);
}

TEST_F(LabellingTest, classifyAll_skipsDeletedBeats)
{
    for (bool valid : {true, false, true, true}) {
        TBeat beat(0, signal.get());
        beat.valid = valid;
        beats->addBeat(beat);
    }
    classificator->begin(beats.get(), signal.get(), nullptr);
    classificator->classifyAll();
    EXPECT_EQ(classificator->classified, (std::vector<int>{0, 2, 3}));
}

namespace {

} // namespace

// The whole road after a test, from the live detector to the labels, on a
// sinus rhythm with every fourth beat replaced by a premature ventricular
// beat: one wide single hump (0.16 s at its base) with an inverted T wave and
// a compensatory pause, on two leads of 13 as a two-lead recorder fills
// them. A single hump has no Q or S wave beside it, so these beats get no
// QRS width in the upright lead (and the 0.03 s of a QS complex in the
// inverted one); their class must still come out ventricular, here from its
// prematurity and its unlikeness to the sinus beats.
TEST(LabellingRoad, wideSingleHumpBeats_amongNarrowBeats_areLabelledVentricular)
{
    registerTestBeatLabels();
    constexpr int rate = 250;
    constexpr int seconds = 240;
    std::vector<double> normals, ventriculars;
    for (int n = 0;; ++n) {
        const double t = 0.6 + 0.8 * n;
        if (t > seconds - 1.0)
            break;
        (n % 4 == 3 ? ventriculars : normals).push_back(n % 4 == 3 ? t - 0.28 : t);
    }
    const std::vector<synthetic::TWave> hump = {{0.0, 0.032, 1.3}, {0.3, 0.07, -0.45}};
    std::vector<short> ecg(seconds * rate);
    for (int k = 0; k < seconds * rate; ++k) {
        const double t = static_cast<double>(k) / rate;
        double v = synthetic::ecgAt(t, normals);
        for (double r : ventriculars) {
            if (t < r - 0.5 || t > r + 0.7)
                continue;
            for (const synthetic::TWave& w : hump) {
                const double d = (t - r - w.offset) / w.width;
                v += w.amplitude * std::exp(-0.5 * d * d);
            }
        }
        ecg[k] = synthetic::toCounts(v);
    }
    std::vector<std::vector<short>> leads(13, std::vector<short>(ecg.size(), 0));
    leads[1] = ecg;
    for (std::size_t k = 0; k < ecg.size(); ++k)
        leads[6][k] = static_cast<short>(-0.7 * ecg[k]);

    int found = 0, typedVentricular = 0, withoutWidth = 0;
    labellingroad::run(leads, [&](TBeatList& beats, TBeatClassification& classification) {
        TBeat beat;
        for (double r : ventriculars) {
            if (r < 5.0 || r > seconds - 5.0)
                continue;
            for (int id = 0; id < beats.getCount(); ++id) {
                ASSERT_TRUE(beats.getBeat(id, beat));
                if (!beat.valid || std::abs(beat.getLeadValue(0, TBeat::lvFiducial) - r) > 0.06)
                    continue;
                ++found;
                withoutWidth += beat.hasLeadValue(1, TBeat::lvQRSWidth) ? 0 : 1;
                const TBeatClass* c = classification.getClass(beat.classId);
                typedVentricular += c != nullptr && c->getType() == 1 ? 1 : 0;
                break;
            }
        }
    });
    EXPECT_GT(found, 50);
    EXPECT_GT(withoutWidth, found / 2) << "the case needs beats without a width";
    EXPECT_EQ(typedVentricular, found);
}

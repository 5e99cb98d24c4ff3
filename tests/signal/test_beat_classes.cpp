// Beat classes and the classification's labels, counts and class set.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Errors.h"
#include "signal/TBeatClass.h"
#include "signal/TBufferedSignal.h"
#include "signal/TRawFileBeatClassification.h"
#include "support/TMemoryBeatList.h"
#include "support/TempDir.h"
#include "support/TestBeatLabels.h"

namespace {

// Samples per second of the ramp signal.
constexpr int rate = 250;

// A 13-lead ring whose channel c holds sample i = (i mod 1000) + c, so that a
// window's content tells where it was cut.
std::unique_ptr<TBufferedSignal<short>> rampSignal(int channels = 13, int frames = 8192)
{
    // By default 13 channels of 8192 frames at 250 Hz.
    auto signal = std::make_unique<TBufferedSignal<short>>(1024, 16384, channels, rate);
    std::vector<short> data(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[size_t(i) * channels + c] = static_cast<short>(i % 1000 + c);
    // This appendData overload takes interleaved data with its length in bytes, not frames.
    signal->appendData(data.data(), static_cast<unsigned>(data.size() * sizeof(short)));
    return signal;
}

TBeat makeBeat(TSignal* signal, double fiducial, double rr = 0.8, double meanRR = 0.8)
{
    TBeat beat(0, signal);
    // The beat starts 0.1 s before the fiducial. Every lead gets that fiducial and polarity 1, but
    // no QRS width, which the width case relies on.
    beat.time = fiducial - 0.1;
    beat.duration = 0.4;
    beat.setValue(TBeat::bvRR, rr);
    beat.setValue(TBeat::bvMeanRR, meanRR);
    for (int lead = 0; lead < signal->getChannelCount(); ++lead) {
        beat.setLeadValue(lead, TBeat::lvFiducial, fiducial);
        beat.setLeadValue(lead, TBeat::lvQRSPolarity, 1);
    }
    return beat;
}

class BeatClassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers the basic type labels that setLabel and the classification read, among them
        // Normal (0), Supra ventricular (3) and Indeterminado (4).
        registerTestBeatLabels();
        signal = rampSignal();
        // The list assigns the beat ids, and classes refer to beats only through those ids.
        beats = std::make_unique<TMemoryBeatList>(signal.get());
    }

    int addBeat(double fiducial, double rr = 0.8, double meanRR = 0.8)
    {
        // Returns the id the list gave the new beat.
        return beats->addBeat(makeBeat(signal.get(), fiducial, rr, meanRR));
    }

    std::unique_ptr<TBufferedSignal<short>> signal;
    std::unique_ptr<TMemoryBeatList> beats;
};

} // namespace

TEST_F(BeatClassTest, window_startsATruncatedTenthBeforeTheFiducial_meanRemoved)
{
    TBeatClass c(1, signal.get(), beats.get());
    // 125 samples are 0.5 s at 250 Hz.
    EXPECT_EQ(c.getTemplateLength(), 125);
    // truncate(9.95 x 250) = 2487: samples 2487..2611 of lead 2 hold 489..613 + 2.
    const Vector w = c.getBeatWindow(makeBeat(signal.get(), 10.05), 2);
    ASSERT_EQ(w.size, 125);
    // Sample 2487 of lead 2 holds 487 + 2 = 489, and the 125 values climb by one up to 613. Their
    // mean is 551, so the window runs from -62 to 62.
    EXPECT_DOUBLE_EQ(w.data[0], 489.0 - 551.0);
    EXPECT_DOUBLE_EQ(w.data[124], 613.0 - 551.0);
}

TEST_F(BeatClassTest, window_outsideTheRecording_readsZeros)
{
    TBeatClass c(1, signal.get(), beats.get());
    // Fiducial 0.05 puts the start at -0.05 s, which is -12.5 samples, truncated to -12.
    const Vector w = c.getBeatWindow(makeBeat(signal.get(), 0.05), 0);
    // The first 12 samples lie before sample 0; the mean is taken over all 125.
    const Vector raw = [&] {
        Vector v(125);
        for (int i = 12; i < 125; ++i)
            v.data[i] = i - 12;
        return v;
    }();
    // Lead 0 gives 0 to 112 after the 12 zeros. That sums to 6328 over 125 samples, a mean of
    // 50.624, which every sample loses.
    const double mean = raw.mean();
    EXPECT_DOUBLE_EQ(w.data[0], -mean);
    EXPECT_DOUBLE_EQ(w.data[124], 112 - mean);
}

TEST_F(BeatClassTest, polarityAndWidth_followTheSumsOfTheBeats)
{
    struct Case {
        std::vector<int> polarities;
        int sum;
        int polarity;
    };
    // The polarity is the sign of the sum: 1 - 1 + 1 = 1 gives 1, a zero sum gives 0, and -1 gives
    // -1.
    const std::vector<Case> cases = {{{1, -1, 1}, 1, 1}, {{1, -1}, 0, 0}, {{-1, -1, 1}, -1, -1}};
    for (const Case& k : cases) {
        // A fresh class for each case. The shared list keeps growing, but each class sums only the
        // beats it was given.
        TBeatClass c(1, signal.get(), beats.get());
        for (size_t i = 0; i < k.polarities.size(); ++i) {
            TBeat beat = makeBeat(signal.get(), 2.0 + i);
            beat.setLeadValue(0, TBeat::lvQRSPolarity, k.polarities[i]);
            c.addBeat(beats->addBeat(beat));
        }
        EXPECT_EQ(c.getQRSPolaritySum(0), k.sum);
        EXPECT_EQ(c.getQRSPolarity(0), k.polarity);
    }

    // A beat without a width in a lead (no Q or S wave found) does not
    // count as a width of 0: the mean is over the beats that have one, and
    // a lead where none has stays at 0, unknown.
    TBeatClass c(1, signal.get(), beats.get());
    TBeat wide = makeBeat(signal.get(), 2.0);
    wide.setLeadValue(3, TBeat::lvQRSWidth, 0.08);
    const int wideId = beats->addBeat(wide);
    c.addBeat(wideId);
    const int plainId = addBeat(3.0); // no width in lead 3
    c.addBeat(plainId);
    // Two beats are in the class, yet lead 3 averages only the single width it has: 0.08 over a
    // count of 1.
    EXPECT_DOUBLE_EQ(c.getMeanQRSWidth(3), 0.08);
    EXPECT_EQ(c.getQRSWidthCount(3), 1);
    EXPECT_DOUBLE_EQ(c.getMeanQRSWidth(4), 0.0);
    EXPECT_EQ(c.getQRSWidthCount(4), 0);

    TBeatClass other(2, signal.get(), beats.get());
    TBeat wider = makeBeat(signal.get(), 4.0);
    wider.setLeadValue(3, TBeat::lvQRSWidth, 0.16);
    other.addBeat(beats->addBeat(wider));
    // merge adds other's width sums: (0.08 + 0.16) / 2 = 0.12.
    c.merge(other);
    EXPECT_DOUBLE_EQ(c.getMeanQRSWidth(3), 0.12);
    // Removing the wide beat takes back its 0.08, which leaves 0.16 from one beat.
    c.removeBeat(wideId);
    EXPECT_DOUBLE_EQ(c.getMeanQRSWidth(3), 0.16);
    // The plain beat brought no width, so removing it changes neither the mean nor the count.
    c.removeBeat(plainId);
    EXPECT_DOUBLE_EQ(c.getMeanQRSWidth(3), 0.16);
    EXPECT_EQ(c.getQRSWidthCount(3), 1);
}

TEST_F(BeatClassTest, addBeat_storesTheClassIdInTheBeat_andSumsRR)
{
    TBeatClass c(7, signal.get(), beats.get());
    const int a = addBeat(2.0, 0.8, 1.0);
    const int b = addBeat(3.0, 0.6, 1.0);
    c.addBeat(a);
    c.addBeat(b);
    // addBeat writes the class id into the beat held by the list.
    EXPECT_EQ(beats->beats[a].classId, 7);
    EXPECT_EQ(beats->beats[b].classId, 7);
    // Mean RR is (0.8 + 0.6) / 2 = 0.7. The difference is RR minus mean RR, averaged: (-0.2 - 0.4)
    // / 2 = -0.3.
    EXPECT_DOUBLE_EQ(c.getMeanRR(), 0.7);
    EXPECT_DOUBLE_EQ(c.getMeanRRDifference(), -0.3);

    // The class with id -1 stamps its id the same way.
    TBeatClass falseBeats(-1, signal.get(), beats.get());
    falseBeats.addBeat(a);
    EXPECT_EQ(beats->beats[a].classId, -1);
}

TEST_F(BeatClassTest, removeBeat_takesBackOnlyTheFirstOccurrence_andIgnoresStrangers)
{
    TBeatClass c(1, signal.get(), beats.get());
    const int a = addBeat(2.0);
    const int b = addBeat(3.3, 0.5, 1.0);
    c.addBeat(a);
    c.addBeat(b);
    // The same id can be added twice, and it counts twice, making three entries.
    c.addBeat(a);
    const double rrBefore = c.getRRSum();

    // An id the class does not hold is ignored and leaves the sums as they were.
    c.removeBeat(99);
    EXPECT_EQ(c.getBeatCount(), 3);
    EXPECT_DOUBLE_EQ(c.getRRSum(), rrBefore);

    // Only the first a goes, so b is now followed by the second a.
    c.removeBeat(a);
    std::vector<int32_t> ids(2);
    // getBeatIds copies the ids into the caller's buffer, which must hold getBeatCount entries,
    // and returns how many it wrote.
    ASSERT_EQ(c.getBeatIds(ids.data()), 2);
    EXPECT_EQ(ids, (std::vector<int32_t>{b, a}));

    // Removing b leaves exactly the sums of a alone.
    c.removeBeat(b);
    // A class built from a alone shows whether every sum b added was taken back, up to rounding.
    TBeatClass alone(2, signal.get(), beats.get());
    alone.addBeat(a);
    EXPECT_NEAR(c.getRRSum(), alone.getRRSum(), 1e-12);
    EXPECT_NEAR(c.getRRDifferenceSum(), alone.getRRDifferenceSum(), 1e-12);
    for (int lead = 0; lead < 13; ++lead) {
        const Vector t = c.getTemplate(lead), u = alone.getTemplate(lead);
        for (int i = 0; i < t.size; ++i)
            ASSERT_NEAR(t.data[i], u.data[i], 1e-9) << "lead " << lead << " sample " << i;
    }
}

TEST_F(BeatClassTest, template_isTheUnitNormMeanShape_zeroWhenEmpty)
{
    TBeatClass c(1, signal.get(), beats.get());
    // An empty class gives a zero template of full length.
    const Vector empty = c.getTemplate(0);
    ASSERT_EQ(empty.size, 125);
    EXPECT_EQ(empty.sumOfSquares(), 0.0);

    // Windows at 2.0 s and 2.5 s each cover 125 consecutive values below the 1000 wrap, so once
    // the mean is removed they are the same ramp.
    c.addBeat(addBeat(2.0));
    c.addBeat(addBeat(2.5));
    const Vector t = c.getTemplate(0);
    EXPECT_NEAR(t.sumOfSquares(), 1.0, 1e-12);
    // Both windows are the same ramp, so the mean is that ramp's unit shape.
    Vector w = c.getBeatWindow(makeBeat(signal.get(), 2.0), 0);
    w.normalize();
    for (int i = 0; i < t.size; ++i)
        ASSERT_NEAR(t.data[i], w.data[i], 1e-12);
}

TEST_F(BeatClassTest, merge_movesTheBeatsAndAddsTheSums)
{
    TBeatClass target(1, signal.get(), beats.get());
    TBeatClass source(2, signal.get(), beats.get());
    const int a = addBeat(2.0, 0.8, 0.8);
    const int b = addBeat(3.0, 0.5, 0.9);
    target.addBeat(a);
    source.addBeat(b);
    const double sourceSum = source.getRRSum();

    // The beats and sums move into target, and each moved beat is restamped with target's id.
    target.merge(source);
    EXPECT_EQ(target.getBeatCount(), 2);
    EXPECT_EQ(beats->beats[b].classId, 1);
    EXPECT_DOUBLE_EQ(target.getRRSum(), 0.8 + 0.5);
    // 2.0 because both beats have polarity 1 in lead 0.
    EXPECT_DOUBLE_EQ(target.getQRSPolaritySum(0), 2.0);
    EXPECT_EQ(source.getBeatCount(), 1); // the source keeps its own data
    EXPECT_DOUBLE_EQ(source.getRRSum(), sourceSum);
}

TEST_F(BeatClassTest, updateRRSums_readsTheEditedRR)
{
    TBeatClass c(1, signal.get(), beats.get());
    const int a = addBeat(2.0, 0.8, 0.8);
    c.addBeat(a);
    // Editing the listed beat does not reach the class until updateRRSums rereads every beat's RR.
    beats->beats[a].setValue(TBeat::bvRR, 1.2);
    c.updateRRSums();
    EXPECT_DOUBLE_EQ(c.getRRSum(), 1.2);
    // The new difference is 1.2 - 0.8 = 0.4, since the mean RR is unchanged.
    EXPECT_DOUBLE_EQ(c.getRRDifferenceSum(), 0.4);
}

TEST_F(BeatClassTest, setLabel_buildsTheFullLabel)
{
    TBeatClass c(1, signal.get(), beats.get());
    // A new class starts with type -1 and an empty label.
    EXPECT_EQ(c.getType(), -1);
    EXPECT_STREQ(c.getLabel(), "");
    c.setLabel(3, "RR prematuro");
    EXPECT_EQ(c.getType(), 3);
    // The full label is the basic label, a slash, then the subtype.
    EXPECT_STREQ(c.getLabel(), "Supra ventricular/RR prematuro");
    EXPECT_STREQ(c.getSubtypeLabel(), "RR prematuro");
    // With an empty or null subtype, only the basic label remains.
    c.setLabel(0, "");
    EXPECT_STREQ(c.getLabel(), "Normal");
    EXPECT_STREQ(c.getSubtypeLabel(), "");
    c.setLabel(4, nullptr);
    EXPECT_STREQ(c.getLabel(), "Indeterminado");
}

class ClassificationTest : public BeatClassTest {
protected:
    void SetUp() override
    {
        BeatClassTest::SetUp();
        // These cases open a new class file with last argument 1. The clusterizer cases reopen an
        // existing file with 0.
        classification = std::make_unique<TRawFileBeatClassification>(
            signal.get(), beats.get(), dir.file("00000001.class"), 1);
    }

    TTempDir dir;
    std::unique_ptr<TRawFileBeatClassification> classification;
};

TEST_F(ClassificationTest, labelList_startsWithTheBasicLabels_subtypesOnce)
{
    // Indices 0 to 4 hold the five basic labels. Index 5 and negative indices give nullptr.
    ASSERT_EQ(classification->getLabelCount(), 5);
    EXPECT_STREQ(classification->getSubtypeLabel(3), "Supra ventricular");
    EXPECT_EQ(classification->getSubtypeLabel(5), nullptr);
    EXPECT_EQ(classification->getSubtypeLabel(-1), nullptr);

    classification->addSubtypeLabel(4, "RR prematuro");
    // The same subtype in other letter cases is not added again, so the count rises only once,
    // from 5 to 6.
    classification->addSubtypeLabel(4, "rr PREMATURO");
    ASSERT_EQ(classification->getLabelCount(), 6);
    EXPECT_STREQ(classification->getSubtypeLabel(5), "Indeterminado/RR prematuro");

    // The call must throw ETextError carrying exactly `text`.
    auto throwsText = [&](int type, const char* subtype, const std::string& text) {
        try {
            classification->addSubtypeLabel(type, subtype);
            ADD_FAILURE() << "no throw for type " << type;
        } catch (const ETextError& e) {
            EXPECT_EQ(e.what(), text);
        }
    };
    throwsText(4, "", "TBeatClassification::addSubtypeLabel : la etiqueta no puede ser vacía");
    throwsText(4, nullptr, "TBeatClassification::addSubtypeLabel : la etiqueta no puede ser vacía");
    throwsText(5, "x", "TBeatClassification::addSubtypeLabel : código de tipo inválido");
    // Calls that throw add no label.
    EXPECT_EQ(classification->getLabelCount(), 6);
}

TEST_F(ClassificationTest, findBasicType_comparesThePartBeforeTheSlash)
{
    // Matching ignores letter case, including the accented Ó, and looks only at the text before
    // the first slash. "Supraventricular" without its space, an empty part before the slash, and
    // null all give -1.
    const std::vector<std::pair<const char*, int>> cases = {
        {"Normal", 0},   {"VENTRICULAR", 1}, {"supra ventricular/RR normal", 3},
        {"FUSIÓN", 2},   {"fusión/x", 2},    {"Supraventricular", -1},
        {"", -1},        {"/Normal", -1},    {nullptr, -1}};
    for (const auto& [label, type] : cases)
        EXPECT_EQ(classification->findBasicType(label), type) << (label ? label : "(null)");
}

TEST_F(ClassificationTest, labelClass_acceptsRegisteredLabelsOnly)
{
    TBeatClass* c = classification->newClass();
    classification->addSubtypeLabel(4, "RR normal");

    // A basic label alone matches in any letter case and is stored with the registered spelling.
    classification->labelClass(c->getId(), "nORMAL");
    EXPECT_EQ(c->getType(), 0);
    EXPECT_STREQ(c->getLabel(), "Normal"); // the registered letters

    // The subtype must be registered for that type. The stored label keeps the caller's spelling
    // of the subtype.
    classification->labelClass(c->getId(), "indeterminado/rr NORMAL");
    EXPECT_EQ(c->getType(), 4);
    EXPECT_STREQ(c->getLabel(), "Indeterminado/rr NORMAL"); // the caller's subtype

    struct Case {
        const char* label;
        const char* error;
    };
    const std::vector<Case> failures = {
        {"Normal/RR prematuro", "TBeatClassification::labelClass : etiqueta inválida (subtipo inexistente)"},
        {"Taquicardia", "TBeatClassification::labelClass : etiqueta inválida (tipo inválido)"},
        {"", "TBeatClassification::labelClass : la etiqueta no puede ser vacía"},
        {nullptr, "TBeatClassification::labelClass : la etiqueta no puede ser vacía"}};
    for (const Case& k : failures) {
        try {
            classification->labelClass(c->getId(), k.label);
            ADD_FAILURE() << "no throw for " << (k.label ? k.label : "(null)");
        } catch (const ETextError& e) {
            EXPECT_STREQ(e.what(), k.error);
        }
        // Every failure throws before the class is touched, so it keeps type 4.
        EXPECT_EQ(c->getType(), 4); // a failed relabelling changes nothing
    }

    // The fixed classes and unknown ids are never relabelled, nor checked.
    classification->labelClass(0, "");
    classification->labelClass(-1, "Taquicardia");
    classification->labelClass(99, nullptr);
    EXPECT_EQ(classification->unclassifiedClass()->getType(), -1);
    EXPECT_EQ(classification->falseBeatClass()->getType(), -1);
}

TEST_F(ClassificationTest, counts_coverOrdinaryClassesOnly)
{
    TBeatClass* a = classification->newClass();
    TBeatClass* b = classification->newClass();
    TBeatClass* c = classification->newClass();
    a->addBeat(addBeat(2.0));
    a->addBeat(addBeat(3.0));
    b->addBeat(addBeat(4.0));
    classification->unclassifiedClass()->addBeat(addBeat(5.0));
    classification->falseBeatClass()->addBeat(addBeat(6.0));
    a->setLabel(0, nullptr);
    b->setLabel(1, nullptr);
    c->setLabel(0, nullptr);

    // "" counts every ordinary class, here 3 including the empty class c. Beats in the two fixed
    // classes are left out of countBeats.
    EXPECT_EQ(classification->countClasses(""), classification->getClassCount());
    EXPECT_EQ(classification->countClasses(""), 3);
    EXPECT_EQ(classification->countBeats(""), 3);
    // NORMAL matches a and c regardless of case. The two beats counted are a's.
    EXPECT_EQ(classification->countClasses("NORMAL"), 2);
    EXPECT_EQ(classification->countBeats("normal"), 2);
    EXPECT_EQ(classification->countClasses("Ventricular"), 1);
    // A label with a subtype matches only classes carrying that subtype, and none carries one.
    EXPECT_EQ(classification->countClasses("Normal/RR normal"), 0);
}

TEST_F(ClassificationTest, classSet_newMergeDeleteAndIteration)
{
    // With no class yet, the first id handed out is 1.
    EXPECT_EQ(classification->newClass()->getId(), 1);
    EXPECT_EQ(classification->newClass(10)->getId(), 10);
    EXPECT_EQ(classification->newClass(4)->getId(), 4);
    EXPECT_EQ(classification->newClass()->getId(), 11); // highest id seen + 1
    // getClass never returns the fixed classes 0 and -1. They are reached through
    // unclassifiedClass and falseBeatClass.
    EXPECT_EQ(classification->getClass(0), nullptr);
    EXPECT_EQ(classification->getClass(-1), nullptr);
    EXPECT_EQ(classification->unclassifiedClass()->getId(), 0);
    EXPECT_EQ(classification->falseBeatClass()->getId(), -1);

    std::vector<int> order;
    for (TBeatClass* c = classification->firstClass(); c; c = classification->nextClass())
        order.push_back(c->getId());
    // Iteration follows ascending ids, not the order of creation.
    EXPECT_EQ(order, (std::vector<int>{1, 4, 10, 11}));

    const int a = addBeat(2.0);
    classification->getClass(4)->addBeat(a);
    // Merging 4 into 1 deletes class 4 and moves its beat, rewriting the beat's class id.
    classification->mergeClasses(1, 4);
    EXPECT_EQ(classification->getClass(4), nullptr);
    EXPECT_EQ(classification->getClass(1)->getBeatCount(), 1);
    EXPECT_EQ(beats->beats[a].classId, 1);
    classification->mergeClasses(1, 0); // not an ordinary class: nothing
    classification->mergeClasses(1, 99);
    // Classes 1, 10 and 11 remain.
    EXPECT_EQ(classification->getClassCount(), 3);

    // Deleting the class the cursor is on keeps the iteration going.
    TBeatClass* first = classification->firstClass();
    EXPECT_EQ(first->getId(), 1);
    // The cursor is on 1. Removing 10, the next class, still lets nextClass reach 11.
    classification->deleteClass(10);
    EXPECT_EQ(classification->nextClass()->getId(), 11);
    EXPECT_EQ(classification->nextClass(), nullptr);
    // A fixed class survives deleteClass.
    classification->deleteClass(0);
    EXPECT_NE(classification->unclassifiedClass(), nullptr);
    EXPECT_EQ(beats->beats[a].classId, 1); // deleting keeps the beats' ids
    // Deleting an ordinary class leaves its beats naming the deleted id.
    classification->deleteClass(1);
    EXPECT_EQ(beats->beats[a].classId, 1);
    // Only class 11 is left.
    EXPECT_EQ(classification->getClassCount(), 1);
}

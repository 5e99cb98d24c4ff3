// Beat clustering: cluster tests and weights, the group's search order, the
// clusterizer's two modes, and a recording still being written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Errors.h"
#include "signal/IBeatClusterGroupObserver.h"
#include "signal/TBeatCluster.h"
#include "signal/TBeatClusterGroup.h"
#include "signal/TBeatClusterizer.h"
#include "signal/TBufferedSignal.h"
#include "signal/TECGWaveletTransform.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "support/TMemoryBeatList.h"
#include "support/TempDir.h"
#include "support/TestBeatLabels.h"

namespace {

// Samples per second of every scale signal and recording below.
constexpr int rate = 250;

// Scale 2 handed over directly, so that tests write the very windows the
// clusters compare.
class TFixedScaleTransform : public TWaveletTransform {
public:
    explicit TFixedScaleTransform(TSignal* scale) : scale(scale) {}
    // The given signal is returned for scale 2 and nullptr for every other scale, so clusters cut
    // their windows straight from the test's scale signal.
    TSignal* getScale(int index) override { return index == 2 ? scale : nullptr; }

private:
    TSignal* scale;
};

// Two unlike shapes, centred on the fiducial.
double shapeA(double dt) { return 100 * std::exp(-dt * dt / (2 * 0.02 * 0.02)); }
// Shape A is a single peak of 100 with 0.02 s width. Shape B is a sine under a wider Gaussian, odd
// around the fiducial, so it does not resemble A.
double shapeB(double dt) { return 100 * std::sin(dt * 40) * std::exp(-dt * dt / (2 * 0.05 * 0.05)); }

// A scale signal holding, for every beat time, shape A in the leads marked
// 'A' and shape B in those marked 'B' (one letter per lead).
std::unique_ptr<TBufferedSignal<double>> scaleSignal(const std::vector<std::pair<double, std::string>>& beats,
                                                     int channels, double seconds = 30)
{
    // 30 s at 250 Hz gives 7500 frames by default.
    const int frames = int(seconds * rate);
    auto signal = std::make_unique<TBufferedSignal<double>>(1024, 32768, channels, rate);
    std::vector<std::vector<double>> data(channels, std::vector<double>(frames, 0.0));
    // Each beat adds its shape over ±0.3 s around its time, clamped to the recording. Beats closer
    // than 0.6 s overlap and sum.
    for (const auto& [time, leads] : beats)
        for (int c = 0; c < channels; ++c)
            for (int i = std::max(0, int((time - 0.3) * rate)); i < std::min(frames, int((time + 0.3) * rate)); ++i)
                data[c][i] += leads[c] == 'A' ? shapeA(i / double(rate) - time) : shapeB(i / double(rate) - time);
    std::vector<double*> perChannel;
    for (auto& d : data)
        perChannel.push_back(d.data());
    signal->appendData(perChannel.data(), frames);
    return signal;
}

TBeat beatAt(TSignal* signal, int id, double fiducial, double rr, double meanRR, int polarity = 1)
{
    // The same fiducial, polarity and a 0.08 s QRS width go into every lead.
    TBeat beat(id, signal);
    beat.time = fiducial - 0.1;
    beat.duration = 0.5;
    beat.setValue(TBeat::bvRR, rr);
    beat.setValue(TBeat::bvMeanRR, meanRR);
    for (int lead = 0; lead < signal->getChannelCount(); ++lead) {
        beat.setLeadValue(lead, TBeat::lvFiducial, fiducial);
        beat.setLeadValue(lead, TBeat::lvQRSPolarity, polarity);
        beat.setLeadValue(lead, TBeat::lvQRSWidth, 0.08);
    }
    return beat;
}

} // namespace

TEST(BeatCluster, firstBeatDefinesIt_laterBeatsCountHalfAsMuchEachTime)
{
    auto scale = scaleSignal({{1.0, std::string(13, 'A')}}, 13);
    TFixedScaleTransform transform(scale.get());
    TBeatCluster cluster(1, &transform, 0.1, 0.2);
    // 19 samples per lead template, and one template for each of the 13 channels of the scale
    // signal.
    ASSERT_EQ(cluster.getTemplate(0).size, 19);
    EXPECT_EQ(cluster.getLeadCount(), 13);

    TBeat first = beatAt(scale.get(), 0, 1.0, 0.8, 0.8);
    // Lead 5 is unpolarised in the founding beat, so the cluster holds no polarity there.
    first.setLeadValue(5, TBeat::lvQRSPolarity, 0);
    EXPECT_TRUE(cluster.addBeat(first));
    EXPECT_DOUBLE_EQ(cluster.getMeanRR(), 0.8);
    // The ratio is RR over mean RR, 0.8 / 0.8.
    EXPECT_DOUBLE_EQ(cluster.getMeanRRRatio(), 1.0);
    EXPECT_FALSE(cluster.hasPolarity(5));
    EXPECT_TRUE(cluster.hasPolarity(4));
    // The template equals the founding beat's normalised window exactly.
    Vector window = cluster.getBeatWindow(first, 0);
    window.normalize();
    for (int i = 0; i < window.size; ++i)
        ASSERT_DOUBLE_EQ(cluster.getTemplate(0).data[i], window.data[i]);

    // The second beat counts half: the mean RR moves half-way.
    TBeat second = beatAt(scale.get(), 1, 1.0, 1.0, 0.8, -1);
    EXPECT_TRUE(cluster.addBeat(second));
    // The second beat weighs 1/2: 0.8 + (1.0 - 0.8) / 2 = 0.9.
    EXPECT_DOUBLE_EQ(cluster.getMeanRR(), 0.9);
    // Polarities come from the founding beat only, so the second beat's -1 is ignored.
    EXPECT_EQ(cluster.getPolarity(0), 1); // later beats never change polarities
    // Repeating an id returns false, yet it still raises the count to 3.
    EXPECT_FALSE(cluster.addBeat(second)); // the same id again is counted but not new
    EXPECT_EQ(cluster.getCount(), 3);
    for (int id = 2; id < 9; ++id)
        cluster.addBeat(beatAt(scale.get(), id, 1.0, 0.8, 0.8));
    // Ten adds so far: two beats, the repeat and seven more. Weights halve with each add (1, 1/2,
    // 1/4 and so on), so the next beat would weigh 2^-10.
    EXPECT_DOUBLE_EQ(cluster.getWeight(), std::ldexp(1.0, -10)); // the eleventh beat's weight
    // The repeated id is listed once, which leaves ids 0 to 8.
    EXPECT_EQ(cluster.getBeatIds().size(), 9u);
}

TEST(BeatCluster, rhythmAndPolarityTests)
{
    auto scale = scaleSignal({{1.0, std::string(13, 'A')}}, 13);
    TFixedScaleTransform transform(scale.get());
    TBeatCluster cluster(1, &transform, 0.1, 0.2);
    TBeat model = beatAt(scale.get(), 0, 1.0, 0.8, 0.8);
    model.setLeadValue(1, TBeat::lvQRSPolarity, 0);
    cluster.addBeat(model);

    TBeat beat = beatAt(scale.get(), 1, 1.0, 0.95, 0.8);
    // |0.95 - 0.8| = 0.15.
    EXPECT_NEAR(cluster.rrDistance(beat), 0.15, 1e-12);
    // The beat's ratio is 0.95 / 0.8 = 1.1875, against the cluster's 1.0.
    EXPECT_NEAR(cluster.rrRatioDistance(beat), 0.1875, 1e-12);
    // Same fiducial as the founding beat, so the window has the template's shape.
    EXPECT_NEAR(cluster.correlation(beat, 0), 1.0, 1e-12);

    // The pattern compares which leads are polarised. Lead 1 is 0 in the cluster but 1 in the
    // beat.
    EXPECT_FALSE(cluster.matchesPolarityPattern(beat)); // lead 1 polarised in the beat only
    EXPECT_TRUE(cluster.agreesInPolarity(beat));
    beat.setLeadValue(2, TBeat::lvQRSPolarity, -1);
    // Lead 2 now has opposite signs in cluster and beat.
    EXPECT_FALSE(cluster.agreesInPolarity(beat));
    for (int lead = 0; lead < 13; ++lead)
        beat.setLeadValue(lead, TBeat::lvQRSPolarity, lead == 1 ? 1 : 0);
    // The only polarised lead of the beat is unpolarised in the cluster, so no lead is polarised
    // in both.
    EXPECT_FALSE(cluster.agreesInPolarity(beat)); // no lead shared
}

TEST(BeatClusterGroup, beatJoinsOnlyWithinTheRRAndRatioLimits)
{
    auto scale = scaleSignal({{1.0, std::string(13, 'A')}, {2.0, std::string(13, 'A')}}, 13);
    TFixedScaleTransform transform(scale.get());
    struct Case {
        double rr, meanRR;
        bool joins;
    };
    // 0.89 lies 0.09 from 0.8 and joins, while 0.91 lies 0.11 away and does not. A ratio of 0.8 /
    // 0.78 ≈ 1.026 joins, while 0.8 / 0.76 ≈ 1.053 does not.
    const std::vector<Case> cases = {
        {0.8, 0.8, true},   {0.89, 0.89, true}, {0.91, 0.91, false}, // RR within 0.1 s
        {0.8, 0.78, true},  {0.8, 0.76, false},                      // ratio within 0.04
    };
    for (const Case& k : cases) {
        // A fresh group for each case. Its first cluster gets id 1, so a rejected second beat
        // founds cluster 2.
        TBeatClusterGroup group(&transform, 1);
        EXPECT_EQ(group.classify(beatAt(scale.get(), 0, 1.0, 0.8, 0.8)), 1);
        EXPECT_EQ(group.classify(beatAt(scale.get(), 1, 2.0, k.rr, k.meanRR)), k.joins ? 1 : 2)
            << k.rr << " / " << k.meanRR;
        // Every group in these cases has deleteClusters called before it goes out of scope.
        group.deleteClusters();
    }
}

TEST(BeatClusterGroup, manyLeadsNeedOneMatchingLead_fewLeadsNeedThemAll)
{
    struct Case {
        int channels;
        std::string secondBeat; // shape per lead of the second beat
        bool joins;
    };
    const std::vector<Case> cases = {
        {13, "ABBBBBBBBBBBB", true},  // one lead alike is enough with 13 leads
        {13, "BBBBBBBBBBBBB", false},
        {4, "AAAA", true},
        {4, "AAAB", false},           // every polarised lead must reach 0.8
    };
    for (const Case& k : cases) {
        // The first beat has shape A in every lead. The second follows the case string.
        auto scale = scaleSignal({{1.0, std::string(k.channels, 'A')}, {2.0, k.secondBeat}}, k.channels);
        TFixedScaleTransform transform(scale.get());
        TBeatClusterGroup group(&transform, 1);
        group.classify(beatAt(scale.get(), 0, 1.0, 0.8, 0.8));
        const int id = group.classify(beatAt(scale.get(), 1, 2.0, 0.8, 0.8));
        EXPECT_EQ(id == 1, k.joins) << k.secondBeat;
        group.deleteClusters();
    }

    // With few leads the set of polarised leads must be the same too.
    auto scale = scaleSignal({{1.0, "AAAA"}, {2.0, "AAAA"}}, 4);
    TFixedScaleTransform transform(scale.get());
    TBeatClusterGroup group(&transform, 1);
    group.classify(beatAt(scale.get(), 0, 1.0, 0.8, 0.8));
    TBeat other = beatAt(scale.get(), 1, 2.0, 0.8, 0.8);
    other.setLeadValue(3, TBeat::lvQRSPolarity, 0);
    // Lead 3 is unpolarised in the second beat only, so despite identical shapes it founds cluster
    // 2.
    EXPECT_EQ(group.classify(other), 2);
    group.deleteClusters();
}

TEST(BeatClusterGroup, largestMatchingClusterWins_tiesGoToTheEarlier)
{
    std::vector<std::pair<double, std::string>> times;
    for (int i = 0; i < 20; ++i)
        times.push_back({1.0 + i, std::string(13, 'A')});
    auto scale = scaleSignal(times, 13, 25);
    TFixedScaleTransform transform(scale.get());
    TBeatClusterGroup group(&transform, 1);
    // Two clusters of the same shape kept apart by their RR (0.8 and 0.95 s);
    // a beat of RR 0.88 s matches both.
    int id = 0;
    // Each beat gets its own second (fiducial 1 + id) and an RR equal to its mean RR, which keeps
    // every ratio at 1.
    auto add = [&](double rr) {
        const int cluster = group.classify(beatAt(scale.get(), id, 1.0 + id, rr, rr));
        ++id;
        return cluster;
    };
    for (int i = 0; i < 3; ++i)
        add(0.8);
    for (int i = 0; i < 5; ++i)
        add(0.95);
    // Clusters are ordered by beat count, so cluster 2 with five beats comes before cluster 1 with
    // three.
    EXPECT_EQ(group.firstCluster()->getId(), 2);
    // 0.875 is 0.075 from both RRs, so it matches both, and the larger cluster takes it.
    EXPECT_EQ(add(0.875), 2);

    TBeatClusterGroup tie(&transform, 1);
    tie.classify(beatAt(scale.get(), 0, 1.0, 0.8, 0.8));
    tie.classify(beatAt(scale.get(), 1, 2.0, 0.95, 0.95));
    tie.classify(beatAt(scale.get(), 2, 3.0, 0.95, 0.95)); // cluster 2 reaches 2 beats first
    tie.classify(beatAt(scale.get(), 3, 4.0, 0.8, 0.8));   // cluster 1 reaches 2 beats
    // Both have two beats. Cluster 2 stays first because it got there first.
    EXPECT_EQ(tie.firstCluster()->getId(), 2);
    EXPECT_EQ(tie.classify(beatAt(scale.get(), 4, 5.0, 0.875, 0.875)), 2);
    group.deleteClusters();
    tie.deleteClusters();
}

TEST(BeatClusterGroup, mergeDistance)
{
    auto scale = scaleSignal({{1.0, std::string(13, 'A')}, {2.0, std::string(13, 'B')}}, 13);
    TFixedScaleTransform transform(scale.get());
    auto cluster = [&](double fiducial, double rr, double meanRR, int polarity) {
        auto c = std::make_unique<TBeatCluster>(1, &transform, 0.1, 0.2);
        // Each cluster holds a single beat of the given timing and polarity.
        c->addBeat(beatAt(scale.get(), 0, fiducial, rr, meanRR, polarity));
        return c;
    };
    const auto a = cluster(1.0, 0.8, 0.8, 1);
    // Identical clusters are at distance 0.
    EXPECT_NEAR(a->distance(*cluster(1.0, 0.8, 0.8, 1)), 0.0, 1e-12);
    EXPECT_NEAR(a->distance(*cluster(1.0, 0.85, 0.85, 1)), 0.25, 1e-9); // (0.05 / 0.1)^2
    // -1 means the two clusters may not merge.
    EXPECT_EQ(a->distance(*cluster(1.0, 0.8, 0.8, -1)), -1.0);          // polarities differ
    EXPECT_EQ(a->distance(*cluster(1.0, 0.95, 0.95, 1)), -1.0);         // RR too far
    // The ratio 0.8 / 0.75 ≈ 1.067 is too far from 1.0.
    EXPECT_EQ(a->distance(*cluster(1.0, 0.8, 0.75, 1)), -1.0);          // ratio too far
    // The cluster at 2.0 s reads shape B.
    EXPECT_EQ(a->distance(*cluster(2.0, 0.8, 0.8, 1)), -1.0);           // shapes unlike
}

TEST(BeatClusterGroup, mergingGroups_joinsNearClusters_andTellsTheObservers)
{
    auto scale = scaleSignal({{1.0, std::string(13, 'A')}, {2.0, std::string(13, 'A')}, {3.0, std::string(13, 'A')}}, 13);
    TFixedScaleTransform transform(scale.get());
    struct TMerges : IBeatClusterGroupObserver {
        // Records each merge as a (target, source) pair. Deletions are ignored.
        void clusterMerged(int32_t target, int32_t source) override { merges.push_back({target, source}); }
        void clusterDeleted(int32_t) override {}
        std::vector<std::pair<int32_t, int32_t>> merges;
    } observer;

    TBeatClusterGroup first(&transform, 1);
    // The second group numbers its clusters from 100001, apart from the first group's ids.
    TBeatClusterGroup second(&transform, 100001);
    first.addObserver(&observer);
    first.classify(beatAt(scale.get(), 0, 1.0, 0.8, 0.8));
    first.classify(beatAt(scale.get(), 1, 2.0, 0.8, 0.8));
    second.classify(beatAt(scale.get(), 2, 3.0, 0.85, 0.85));           // near cluster 1
    // Same RR but polarity -1, so this beat founds 100002 instead of joining 100001.
    second.classify(beatAt(scale.get(), 3, 3.0, 0.85, 0.85, -1));       // other polarity
    ASSERT_EQ(second.getClusterCount(), 2);

    // 100001 joins cluster 1 at distance 0.25 and only that merge is reported. 100002 has no
    // partner and comes across under its own id.
    first.merge(second);
    EXPECT_EQ(observer.merges, (std::vector<std::pair<int32_t, int32_t>>{{1, 100001}}));
    ASSERT_EQ(first.getClusterCount(), 2);
    TBeatCluster* merged = first.firstCluster();
    EXPECT_EQ(merged->getId(), 1);
    EXPECT_EQ(merged->getCount(), 3);
    // Merging weighs each side by its beat count, (2 × 0.8 + 0.85) / 3, not by addBeat's halving
    // weights.
    EXPECT_NEAR(merged->getMeanRR(), (2 * 0.8 + 0.85) / 3, 1e-12);
    EXPECT_EQ(first.nextCluster()->getId(), 100002);
    first.deleteClusters();
}

namespace {

// A 13-lead recording in a real .ecg file still open for writing, with its
// beats in a real .beats file, classified as after a test.
class ClusterizerTest : public ::testing::Test {
protected:
    // Registers the labels so the classes built at the end can be named.
    void SetUp() override { registerTestBeatLabels(); }

    // Normal beats every 0.8 s; the listed beat numbers are ventricular:
    // premature by 0.3 s, wide and inverted.
    void record(int frames, const std::vector<int>& ventricular = {})
    {
        // 13 leads stored in blocks of 4096 frames.
        signal = std::make_unique<TRawFileSignal<short>>(dir.file("s.ecg").c_str(), 13, rate, 4096, 1);
        beats = std::make_unique<TRawFileBeatList>(signal.get(), dir.file("s.beats").c_str(), 1);
        classification = std::make_unique<TRawFileBeatClassification>(signal.get(), beats.get(),
                                                                      dir.file("s.class"), 1);
        std::vector<double> times;
        std::vector<bool> isV;
        // Normal beat n lies at 0.5 + 0.8n s, and a listed beat 0.3 s earlier. The loop stops
        // before the first beat whose end (time + 0.3 s) would reach `frames`.
        for (int n = 0;; ++n) {
            const bool v = std::find(ventricular.begin(), ventricular.end(), n) != ventricular.end();
            const double t = 0.5 + 0.8 * n - (v ? 0.3 : 0.0);
            if ((t + 0.3) * rate >= frames)
                break;
            times.push_back(t);
            isV.push_back(v);
        }
        std::vector<short> data(size_t(frames) * 13, 0);
        for (size_t k = 0; k < times.size(); ++k)
            for (int i = std::max(0, int((times[k] - 0.3) * rate)); i < int((times[k] + 0.3) * rate); ++i) {
                const double dt = i / double(rate) - times[k];
                for (int c = 0; c < 13; ++c) {
                    // Ventricular beats are -700 with a 0.045 s width, inverted and broader.
                    // Normal beats are 900 with 0.02 s. Lead c is scaled by 1 + 0.05c.
                    const double a = isV[k] ? -700 * std::exp(-dt * dt / (2 * 0.045 * 0.045))
                                            : 900 * std::exp(-dt * dt / (2 * 0.02 * 0.02));
                    data[size_t(i) * 13 + c] += short(a * (1 + 0.05 * c));
                }
            }
        // 13 interleaved channels, with the length in bytes.
        signal->appendData(data.data(), unsigned(data.size() * sizeof(short)));
        for (size_t k = 0; k < times.size(); ++k) {
            // The first beat has RR 0. A premature beat gets 0.5 s and the beat after it 1.1 s,
            // while the mean RR stays 0.8.
            const double rr = k == 0 ? 0.0 : times[k] - times[k - 1];
            // The list numbers beats in the order added, and the cases read beat n back under id
            // n.
            TBeat beat = beatAt(signal.get(), 0, times[k], rr, 0.8, isV[k] ? -1 : 1);
            for (int lead = 0; lead < 13; ++lead)
                beat.setLeadValue(lead, TBeat::lvQRSWidth, isV[k] ? 0.16 : 0.08);
            beats->addBeat(beat);
        }
    }

    void classify(bool immediate = false)
    {
        TECGWaveletTransform<short> transform(signal.get());
        TBeatClusterizer clusterizer(&transform, immediate);
        clusterizer.addObserver(&progress);
        // classification must be set before begin.
        clusterizer.classification = classification.get();
        // The calls go begin, then classifyAll, then end, in that order.
        clusterizer.begin(beats.get(), signal.get(), nullptr);
        clusterizer.classifyAll();
        clusterizer.end();
    }

    class TProgress : public IBeatClassificatorObserver {
    public:
        void onProgress(TBeatClassificator*, const char* phase, double percent) override
        {
            reports.emplace_back(phase, percent);
        }
        std::vector<std::pair<std::string, double>> reports;
    };

    int classOf(int beatId)
    {
        TBeat beat;
        // Reads back the stored beat so the class id written by the classification is visible.
        beats->getBeat(beatId, beat);
        return beat.classId;
    }

    TTempDir dir;
    std::unique_ptr<TRawFileSignal<short>> signal;
    std::unique_ptr<TRawFileBeatList> beats;
    std::unique_ptr<TRawFileBeatClassification> classification;
    TProgress progress;
};

// Beat count of the first record (class -1) of a class file.
size_t falseBeatCountOf(const std::string& bytes)
{
    // Assembles the four bytes from offset 68 as a little-endian count.
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= uint32_t(static_cast<unsigned char>(bytes[68 + i])) << (8 * i);
    return n;
}

} // namespace

TEST_F(ClusterizerTest, lastBeatsOfARecordingStillBeingWritten_classifyLikeTheRest)
{
    // 10000 frames: two whole 4096-frame blocks and a partial third one.
    record(10000);
    // 10000 frames: two full blocks of 4096 (8192 frames) and 1808 frames in a third.
    ASSERT_EQ(signal->getSampleCount(), 10000);
    classify();
    const int count = beats->getCount();
    ASSERT_GT(count, 40);
    // Beat 0 has RR 0 and goes to class 0.
    EXPECT_EQ(classOf(0), 0); // no RR: unclassified
    EXPECT_EQ(classification->getClassCount(), 1);
    for (int id = 1; id < count; ++id)
        EXPECT_EQ(classOf(id), 1) << "beat " << id << " at " << 0.5 + 0.8 * id << " s";
    EXPECT_EQ(classification->getClass(1)->getType(), 0);
}

TEST_F(ClusterizerTest, batchMode_makesTheClassesAtTheEnd_largestFirst)
{
    record(12000, {10, 20, 30});
    TECGWaveletTransform<short> transform(signal.get());
    TBeatClusterizer clusterizer(&transform, false);
    clusterizer.addObserver(&progress);
    clusterizer.classification = classification.get();
    clusterizer.begin(beats.get(), signal.get(), nullptr);
    TBeat beat;
    // Beats are fed one at a time through classify instead of classifyAll.
    for (int id = 0; id < beats->getCount(); ++id) {
        beats->getBeat(id, beat);
        clusterizer.classify(beat);
    }
    // The premature beats and the beats after them form clusters of their own.
    EXPECT_EQ(classification->getClassCount(), 0);
    EXPECT_EQ(classification->unclassifiedClass()->getBeatCount(), 1);
    clusterizer.end();

    const int n = classification->getClassCount();
    ASSERT_GE(n, 2);
    // Classes take their clusters' ids; cluster 1 (the first) holds the most.
    for (TBeatClass* c = classification->firstClass(); c; c = classification->nextClass())
        EXPECT_LE(c->getBeatCount(), classification->getClass(1)->getBeatCount());
    std::vector<double> classes;
    for (const auto& [phase, percent] : progress.reports) {
        EXPECT_NE(phase, "merge");
        // Batch mode reports no "merge" phase, and reports "classes" once per class.
        if (phase == "classes")
            classes.push_back(percent);
    }
    ASSERT_EQ(int(classes.size()), n);
    for (int k = 1; k <= n; ++k)
        EXPECT_EQ(classes[k - 1], double(k * 100 / n));
    for (int id : {10, 20, 30})
        EXPECT_EQ(classification->getClass(classOf(id))->getType(), 1) << "beat " << id;
    // Beat 15 lies between premature beats and is normal.
    EXPECT_EQ(classification->getClass(classOf(15))->getType(), 0);
}

TEST_F(ClusterizerTest, immediateMode_makesEachClassWithItsFirstBeat)
{
    record(5000);
    TECGWaveletTransform<short> transform(signal.get());
    TBeatClusterizer clusterizer(&transform, true);
    clusterizer.classification = classification.get();
    clusterizer.begin(beats.get(), signal.get(), nullptr);
    TBeat beat;
    beats->getBeat(1, beat);
    // Immediate mode builds class 1 at once from this beat and writes the id into it.
    EXPECT_EQ(clusterizer.classify(beat), 1);
    ASSERT_NE(classification->getClass(1), nullptr);
    EXPECT_EQ(classification->getClass(1)->getBeatCount(), 1);
    EXPECT_EQ(classOf(1), 1);
    beats->getBeat(0, beat); // RR 0: class 0 in both modes
    EXPECT_EQ(clusterizer.classify(beat), 0);
    EXPECT_EQ(classification->unclassifiedClass()->getBeatCount(), 1);
    clusterizer.end();
    // end adds no beat in immediate mode.
    EXPECT_EQ(classification->getClass(1)->getBeatCount(), 1);
}

TEST_F(ClusterizerTest, classifiedStudy_reopensAndRewritesItsClassFileByteExactly)
{
    record(12000, {10, 20, 30});
    classify();
    const std::string path = dir.file("s.class");
    // Releasing the classification writes its file.
    classification.reset(); // closing the study writes the file
    std::string first = readFileBytes(path);
    ASSERT_GT(first.size(), 3u * 13352);
    // Flag 0 reopens the file and reads the classes back.
    classification = std::make_unique<TRawFileBeatClassification>(signal.get(), beats.get(), path, 0);
    EXPECT_GE(classification->getClassCount(), 2);
    classification.reset();
    EXPECT_TRUE(sameBytes(readFileBytes(path), first)) << "closing an unchanged classification writes nothing";
    classification = std::make_unique<TRawFileBeatClassification>(signal.get(), beats.get(), path, 0);
    classification->save();
    classification.reset();
    // The fixed classes were never labelled ("%U"); read back, they are
    // undetermined and a save writes them as "%P". Everything else is
    // unchanged.
    const size_t fixedRecord = 13352 + 4 * falseBeatCountOf(first);
    // Byte 5 holds the letter after the '%' that each fixed record's label starts with.
    first[4 + 1] = 'P';
    first[fixedRecord + 4 + 1] = 'P';
    EXPECT_TRUE(sameBytes(readFileBytes(path), first));
}

// Every road that could run the clusterizer over a study again (the same
// study still open, the study closed and reopened, a run cut short after it
// had put beats without RR in class 0) is refused before anything moves: the
// class file stays what the first run wrote and no class names a beat twice.
TEST_F(ClusterizerTest, classifyingAgain_isRefusedAndLeavesTheFirstRunsClassFile)
{
    const std::string path = dir.file("s.class");
    auto reopen = [&] {
        // Releasing writes the file, then flag 0 reads it back.
        classification.reset();
        classification = std::make_unique<TRawFileBeatClassification>(signal.get(), beats.get(), path, 0);
    };
    const struct {
        const char* road;
        bool classified;
        bool reopened;
    } roads[] = {{"still open", true, false}, {"reopened", true, true}, {"cut short", false, true}};
    for (const auto& road : roads) {
        record(12000, {10, 20, 30});
        if (road.classified) {
            classify();
        } else {
            TBeat first;
            beats->getBeat(0, first);
            // Cut short: beat 0 is put in class 0 by hand, with no clusterizer run.
            classification->unclassifiedClass()->addBeat(first.id);
        }
        if (road.reopened)
            reopen();
        // Saving first makes `once` the file as it stands before the second run.
        classification->save();
        const std::string once = readFileBytes(path);
        try {
            // begin must throw because a class already holds beats, and one beat in class 0 is
            // enough.
            classify();
            ADD_FAILURE() << road.road << ": classified again";
        } catch (const ETextError& e) {
            EXPECT_STREQ(e.what(), "TBeatClusterizer::begin : la clasificación ya tiene latidos clasificados");
        }
        classification->save();
        // A refused run must leave nothing new to write.
        EXPECT_TRUE(readFileBytes(path) == once) << road.road << ": the class file changed";

        std::vector<int32_t> named;
        auto collect = [&](TBeatClass* c) {
            std::vector<int32_t> ids(static_cast<size_t>(c->getBeatCount()));
            c->getBeatIds(ids.data());
            named.insert(named.end(), ids.begin(), ids.end());
        };
        // Ids from both fixed classes and every ordinary class. Sorted, any duplicate makes the
        // unique range shorter.
        collect(classification->unclassifiedClass());
        collect(classification->falseBeatClass());
        for (TBeatClass* c = classification->firstClass(); c; c = classification->nextClass())
            collect(c);
        std::sort(named.begin(), named.end());
        const size_t distinct = size_t(std::unique(named.begin(), named.end()) - named.begin());
        EXPECT_EQ(named.size(), distinct) << road.road << ": beats named twice";
        // After a full run every beat is in some class.
        if (road.classified) {
            EXPECT_EQ(distinct, size_t(beats->getCount())) << road.road;
        }
        // The classification goes first, while the beat list and signal it was built over still
        // exist. The next road records anew into the same file names.
        classification.reset();
        beats.reset();
        signal.reset();
    }
}

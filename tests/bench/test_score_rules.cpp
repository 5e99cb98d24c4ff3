// The beat-by-beat matching rules of the score tool, on tiny hand-made
// records whose counts can be worked out on paper.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../bench/score/BeatScoring.h"

using namespace beatscore;

namespace {

// One hand-made record pair: reference and detected sample numbers, the scoring start, the
// excluded episodes, and the tp, fn and fp counts that scoreBeats must return.
struct TMatchCase {
    const char* name;
    std::vector<long> reference;
    std::vector<long> detections;
    long start;
    std::vector<TEpisode> excluded;
    long tp, fn, fp;
};

TEST(ScoreRules, matchesBeatsByTheStandardRule)
{
    // All cases use the default window of 37 samples. 1037 and 1963 are exactly 37 from 1000 and
    // 2000, so both match. 1038 is 38 away, so it gives one fn and one fp. A second detection on a
    // beat that is already matched counts as fp.
    const std::vector<TMatchCase> cases = {
        { "exact", { 1000, 1200 }, { 1000, 1200 }, 0, {}, 2, 0, 0 },
        { "edge of the 150 ms window matches", { 1000, 2000 }, { 1037, 1963 }, 0, {}, 2, 0, 0 },
        { "one sample beyond it does not", { 1000 }, { 1038 }, 0, {}, 0, 1, 1 },
        { "missed beat", { 1000, 1200, 1400 }, { 1000, 1400 }, 0, {}, 2, 1, 0 },
        { "two detections for one beat", { 1000 }, { 995, 1020 }, 0, {}, 1, 0, 1 },
        { "order of the files does not matter", { 1400, 1000 }, { 1401, 1002 }, 0, {}, 2, 0, 0 },
        // 1120 is 20 from 1100 and 10 from 1130: it belongs to 1130, so the
        // beat before the start (1100) takes nothing and 1130 is found.
        { "closest pair wins", { 1100, 1130 }, { 1120 }, 1110, {}, 1, 0, 0 },
        { "before the start counts nothing", { 100, 200, 1000 }, { 150, 1000 }, 500, {}, 1, 0, 0 },
        { "a beat just after the start keeps its early detection", { 502 }, { 480 }, 500, {}, 1, 0, 0 },
        { "flutter episode: beats and detections inside ignored", { 1000, 3000, 5000 },
            { 1000, 2500, 2600, 5000 }, 0, { { 2000, 4000 } }, 2, 0, 0 },
        { "episode ends are inside it", { 2000, 4000 }, {}, 0, { { 2000, 4000 } }, 0, 0, 0 },
        { "nothing at all", {}, {}, 0, {}, 0, 0, 0 },
    };
    // Each case gets fresh rules, so one case's start and episodes never reach the next, and the
    // window stays at its default.
    for (const TMatchCase& c : cases) {
        TScoreRules rules;
        rules.start = c.start;
        rules.excluded = c.excluded;
        const TScore s = scoreBeats(c.reference, c.detections, rules);
        EXPECT_EQ(s.tp, c.tp) << c.name;
        EXPECT_EQ(s.fn, c.fn) << c.name;
        EXPECT_EQ(s.fp, c.fp) << c.name;
    }
}

// At the reference's 250 Hz, 75000 samples are 300 s, and 37 samples are 148 ms, the most whole
// samples that fit inside 150 ms.
TEST(ScoreRules, defaultsAreFiveMinutesAndOneHundredFiftyMilliseconds)
{
    const TScoreRules rules;
    EXPECT_EQ(rules.start, 75000);
    EXPECT_EQ(rules.window, 37);
    // 74000 is before the start and is ignored. 75500 has no beat within 37 samples, so it is the
    // one fp. 76000 is the one tp.
    const TScore s = scoreBeats({ 74000, 76000 }, { 74000, 75500, 76000 }, rules);
    EXPECT_EQ(s.tp, 1);
    EXPECT_EQ(s.fn, 0);
    EXPECT_EQ(s.fp, 1);
}

// Sensitivity is tp / (tp + fn) and predictivity is tp / (tp + fp), in percent: 197 / 200 gives
// 98.5 and fails. An empty denominator reads as 100, so a score with no reference beats passes
// unless false detections bring the predictivity to 0.
TEST(ScoreRules, passNeedsBothFiguresAtNinetyNinePercent)
{
    struct {
        TScore score;
        double se, pp;
        bool passes;
    } cases[] = {
        { { 99, 1, 0 }, 99.0, 100.0, true }, { { 98, 2, 0 }, 98.0, 100.0, false },
        { { 99, 0, 1 }, 100.0, 99.0, true }, { { 197, 0, 3 }, 100.0, 98.5, false },
        { { 0, 0, 0 }, 100.0, 100.0, true }, // nothing to find, nothing found
        { { 0, 0, 4 }, 100.0, 0.0, false }, // false beats only
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.score.sensitivity(), c.se);
        EXPECT_DOUBLE_EQ(c.score.positivePredictivity(), c.pp);
        EXPECT_EQ(c.score.passes(), c.passes) << c.score.tp << "/" << c.score.fn << "/" << c.score.fp;
    }
}

TEST(ScoreRules, referenceKeepsBeatsOnly)
{
    // Only beat symbols survive, so the lines at 10, 170, 180, 190 and 200 are dropped while B at
    // 210 stays. The blank last line is not an error.
    const std::string text = "sample_at_250Hz,symbol\n"
                             "10,+\n20,N\n30,L\n40,R\n50,e\n60,j\n70,A\n80,a\n90,J\n100,S\n110,V\n120,E\n"
                             "130,F\n140,/\n150,f\n160,Q\n170,~\n180,|\n190,x\n200,\"\n210,B\n\n";
    const std::vector<long> beats = parseReference(text);
    const std::vector<long> expected
        = { 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 210 };
    EXPECT_EQ(beats, expected);
    // The demo truth's further columns do not disturb it.
    EXPECT_EQ(parseReference("sample_at_250Hz,symbol,time,rr\r\n125,N,0.5,0\r\n336,V,1.344,0.844\r\n"),
        (std::vector<long> { 125, 336 }));
    // A sample field that is not a number throws rather than being skipped.
    EXPECT_THROW(parseReference("sample_at_250Hz,symbol\nabc,N\n"), std::runtime_error);
}

TEST(ScoreRules, detectionsCountOnlyValidLines)
{
    // The line at 150 has valid 0 and is left out. Its rr and hr values play no part.
    const std::string text = "sample,time,valid,rr,hr\n"
                             "100,0.400,1,0.000,0.0\n"
                             "150,0.600,0,0.200,300.0\n"
                             "300,1.200,1,0.800,75.0\n";
    EXPECT_EQ(parseDetections(text), (std::vector<long> { 100, 300 }));
    // Columns are found by name.
    EXPECT_EQ(parseDetections("valid,sample\n1,7\n0,8\n"), (std::vector<long> { 7 }));
    // A fault in the file is reported, never dropped quietly.
    EXPECT_THROW(parseDetections("sample,time,valid\n100,0.4,yes\n"), std::runtime_error);
    // A file without a valid column throws, and so does a line with fewer fields than the header.
    EXPECT_THROW(parseDetections("sample,time,rr\n100,0.4,0.8\n"), std::runtime_error);
    EXPECT_THROW(parseDetections("sample,time,valid\n100\n"), std::runtime_error);
}

TEST(ScoreRules, flutterEpisodesComeFromTheSidecar)
{
    // The episode list is found both under annotations and at the top level. An empty list and a
    // missing key both give no episodes.
    EXPECT_TRUE(parseVfEpisodes(R"({"annotations": {"vf_episodes_250Hz": []}})").empty());
    EXPECT_TRUE(parseVfEpisodes(R"({"record": "100"})").empty());
    const std::vector<TEpisode> episodes
        = parseVfEpisodes(R"({"vf_episodes_250Hz": [ [100, 200, "(VFL"], [300,400] ], "paced": false})");
    // ASSERT ends the test on a wrong size, so the indexing below never runs past the end. A third
    // element, such as the label in the first episode, is accepted.
    ASSERT_EQ(episodes.size(), 2u);
    EXPECT_EQ(episodes[0].first, 100);
    EXPECT_EQ(episodes[0].last, 200);
    EXPECT_EQ(episodes[1].first, 300);
    EXPECT_EQ(episodes[1].last, 400);
    // An episode with only one number throws, and so does a truncated document.
    EXPECT_THROW(parseVfEpisodes(R"({"vf_episodes_250Hz": [[100]]})"), std::runtime_error);
    EXPECT_THROW(parseVfEpisodes(R"({"vf_episodes_250Hz": [[100, 200)"), std::runtime_error);
}

} // namespace

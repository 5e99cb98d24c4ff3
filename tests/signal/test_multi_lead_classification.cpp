// The whole road after a test, from the live detector to the labels, on
// small synthetic recordings: what a lead added to the others does to the
// beats and to their labels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TBeatClassification.h"
#include "support/LabellingRoad.h"
#include "support/SyntheticEcg.h"

namespace {

constexpr int rate = 250;
constexpr double countsPerMv = 512.0 / 5.0; // +-5 mV over 10 bits

short toCounts(double mv)
{
    double c = std::trunc(mv * countsPerMv);
    return static_cast<short>(c > 511 ? 511 : (c < -512 ? -512 : c));
}

// Normal beats every 0.8 s; every seventh is ventricular: 0.3 s early, no
// P wave, a wide QRS of the other direction and a discordant T wave.
struct TRhythm {
    std::vector<double> times;
    std::vector<bool> ventricular;
};

TRhythm rhythm(double seconds)
{
    TRhythm r;
    for (int n = 0;; ++n) {
        const bool v = n % 7 == 4;
        const double t = 0.6 + 0.8 * n - (v ? 0.3 : 0.0);
        if (t > seconds - 0.5)
            break;
        r.times.push_back(t);
        r.ventricular.push_back(v);
    }
    return r;
}

double ecgAt(double t, const TRhythm& r)
{
    static const std::vector<synthetic::TWave> normal = synthetic::normalBeat(0.8);
    static const std::vector<synthetic::TWave> ventricular = {
        {-0.02, 0.025, -0.5}, {0.03, 0.03, 1.1}, {0.09, 0.025, -0.3}, {0.32, 0.07, -0.35}};
    double v = 0.0;
    for (std::size_t i = 0; i < r.times.size(); ++i) {
        if (t < r.times[i] - 0.5 || t > r.times[i] + 0.7)
            continue;
        for (const synthetic::TWave& w : r.ventricular[i] ? ventricular : normal) {
            const double d = (t - r.times[i] - w.offset) / w.width;
            v += w.amplitude * std::exp(-0.5 * d * d);
        }
    }
    return v;
}

// What a lead carries besides the heart's signal.
enum class TNoise { none, muscle, flutter };

struct TLead {
    double gain;     // times the ECG
    TNoise noise;
    double level;    // mV, peak to peak
};

// Deterministic noise: muscle tremor as white noise smoothed over 3 samples
// (most of its power above 20 Hz), flutter as a 5 Hz sawtooth.
class TNoiseSource {
public:
    double next(TNoise kind, double level, int k)
    {
        if (kind == TNoise::flutter) {
            const double phase = std::fmod(k * 5.0 / rate, 1.0);
            return level * (phase - 0.5);
        }
        if (kind == TNoise::muscle) {
            const double u = uniform() + uniform() + uniform() - 1.5; // about +-1.5 at the extremes
            smooth = 0.5 * smooth + 0.5 * u;
            return level / 2.0 * smooth;
        }
        return 0.0;
    }

private:
    double uniform()
    {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xffff) / 65535.0;
    }
    uint32_t seed = 2024;
    double smooth = 0.0;
};

struct TLabelledBeat {
    double time;
    bool valid;
    char type; // N V S U, or - when the beat is in no labelled class
};

// Detects and classifies `seconds` of the rhythm on the given leads, padded
// with muted leads up to `channels`.
std::vector<TLabelledBeat> classify(const std::vector<TLead>& leads, int channels, double seconds)
{
    const TRhythm r = rhythm(seconds);
    const int samples = static_cast<int>(seconds * rate);
    std::vector<std::vector<short>> data(channels, std::vector<short>(samples, 0));
    for (std::size_t c = 0; c < leads.size(); ++c) {
        TNoiseSource noise;
        for (int k = 0; k < samples; ++k)
            data[c][k] = toCounts(leads[c].gain * ecgAt(double(k) / rate, r) +
                                  noise.next(leads[c].noise, leads[c].level, k));
    }

    std::vector<TLabelledBeat> out;
    labellingroad::run(data, [&](TBeatList& beats, TBeatClassification& classification) {
        static const char letters[] = {'N', 'V', 'F', 'S', 'U'};
        TBeat beat;
        for (int id = 0; id < beats.getCount(); ++id) {
            if (!beats.getBeat(id, beat))
                continue;
            const TBeatClass* c = beat.classId > 0 ? classification.getClass(beat.classId) : nullptr;
            const int type = c ? c->getType() : -1;
            out.push_back({beat.getLeadValue(0, TBeat::lvFiducial), beat.valid,
                           type >= 0 && type <= 4 ? letters[type] : '-'});
        }
    });
    return out;
}

// The labels of the rhythm's beats: for each true beat, the type of the one
// valid beat within 40 ms ('0' none, '2' more than one); then the number of
// valid beats that match no true beat.
std::string labelsOf(const std::vector<TLabelledBeat>& found, double seconds, int& extra)
{
    const TRhythm r = rhythm(seconds);
    std::string labels;
    extra = 0;
    for (double t : r.times) {
        // The first beats carry no RR yet; the last are still pending.
        if (t < 2.0 || t > seconds - 4.0)
            continue;
        int hits = 0;
        char type = '0';
        for (const TLabelledBeat& b : found)
            if (b.valid && std::abs(b.time - t) <= 0.04) {
                ++hits;
                type = b.type;
            }
        labels += hits > 1 ? '2' : type;
    }
    for (const TLabelledBeat& b : found) {
        if (!b.valid || b.time < 2.0 || b.time > seconds - 4.0)
            continue;
        bool near = false;
        for (double t : r.times)
            near = near || std::abs(b.time - t) <= 0.04;
        extra += near ? 0 : 1;
    }
    return labels;
}

std::string expectedLabels(double seconds)
{
    const TRhythm r = rhythm(seconds);
    std::string labels;
    for (std::size_t i = 0; i < r.times.size(); ++i)
        if (r.times[i] >= 2.0 && r.times[i] <= seconds - 4.0)
            labels += r.ventricular[i] ? 'V' : 'N';
    return labels;
}

} // namespace

// Wide premature ventricular beats among normal beats are labelled
// ventricular and the normal beats normal, whether the signal has one lead,
// two, or 13 of which some are muted.
TEST(MultiLeadClassification, wideVentricularBeats_labelledVentricularWithOneTwoAndThirteenLeads)
{
    const double seconds = 90.0;
    struct Case {
        std::vector<TLead> leads;
        int channels;
    } cases[] = {
        {{{1.0, TNoise::none, 0.0}}, 1},
        {{{1.0, TNoise::none, 0.0}, {0.6, TNoise::none, 0.0}}, 2},
        {{{1.0, TNoise::none, 0.0}, {0.8, TNoise::none, 0.0}, {-0.4, TNoise::none, 0.0}, {-0.9, TNoise::none, 0.0},
          {0.5, TNoise::none, 0.0}, {0.6, TNoise::none, 0.0}, {-0.7, TNoise::none, 0.0}, {0.4, TNoise::none, 0.0},
          {0.9, TNoise::none, 0.0}},
         13},
    };
    for (const Case& c : cases) {
        int extra = 0;
        EXPECT_EQ(labelsOf(classify(c.leads, c.channels, seconds), seconds, extra), expectedLabels(seconds))
            << c.channels << " channels";
        EXPECT_EQ(extra, 0) << c.channels << " channels";
    }
}

// A clean lead with a second lead full of muscle tremor or flutter waves,
// against the clean lead alone. The method fuses the leads' detections by
// their agreement: with two active leads one lead's detection is half of
// them, enough for a beat (a fifth is). The noisy lead's own detections of
// its noise, 0.15 s or more from a QRS, therefore become beats, and its
// early ones, alone in their group, take the place of the clean lead's QRS
// (0.2 s refractory) or make it look premature; a ventricular beat that only
// the clean lead saw is then held as premature and thrown out as a false
// beat. This is the method's rule, not a fault: kept as measured, per noise
// kind and level, so that a change to it is seen. Per case: the true beats
// whose label differs from the clean lead's alone (missed included) and the
// valid beats on no QRS.
TEST(MultiLeadClassification, noisySecondLead_againstTheCleanLeadAlone_asMeasured)
{
    const double seconds = 90.0;
    int extra = 0;
    const std::string alone = labelsOf(classify({{1.0, TNoise::none, 0.0}}, 1, seconds), seconds, extra);
    ASSERT_EQ(alone, expectedLabels(seconds));
    ASSERT_EQ(extra, 0);
    struct Case {
        TNoise kind;
        double level;
        const char* name;
        int changed;
        int extra;
    } cases[] = {{TNoise::muscle, 0.5, "muscle", 8, 7}, {TNoise::muscle, 1.5, "muscle", 63, 67},
                 {TNoise::flutter, 0.5, "flutter", 4, 4}, {TNoise::flutter, 1.5, "flutter", 0, 0}};
    for (const Case& c : cases) {
        const std::string labels =
            labelsOf(classify({{1.0, TNoise::none, 0.0}, {0.3, c.kind, c.level}}, 2, seconds), seconds, extra);
        ASSERT_EQ(labels.size(), alone.size());
        int changed = 0;
        for (std::size_t i = 0; i < alone.size(); ++i)
            changed += labels[i] != alone[i];
        EXPECT_EQ(changed, c.changed) << c.level << " mV of " << c.name;
        EXPECT_EQ(extra, c.extra) << c.level << " mV of " << c.name;
    }
}

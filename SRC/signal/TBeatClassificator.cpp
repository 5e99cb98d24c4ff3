/*
 * Turns detected beats into classes and then gives every ordinary class a basic type. Beats arrive
 * either through onBeat while attached to an online QRS detector (begin attaches, end detaches) or
 * through classifyAll over the beat list, and the subclass's classify places each one. end saves
 * the classification and then runs labelClasses. labelClasses picks a reference class, copies the
 * type of an earlier similar class where it finds one, and otherwise applies a 17-rule decision
 * table to correlation, RR and QRS-width facts. It then reconsiders lone undetermined beats and
 * gives each undetermined class an RR subtype, recording every decision in labelling.
 */
#include "signal/TBeatClassificator.h"

#include <algorithm>
#include <cmath>

#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TBeatClassification.h"
#include "signal/TBeatList.h"
#include "signal/TOnlineQRSDetector.h"
#include "signal/TSignal.h"
#include "signal/Vector.h"

namespace {

// Reference rhythm and similarity limits (seconds or plain ratios).
constexpr double referenceRRMin = 0.5;
constexpr double referenceRRMax = 1.5;
constexpr double referencePrematurity = 0.95;
constexpr double similarRR = 0.2;
constexpr double similarRRDifference = 0.1;
constexpr double similarCorrelation = 0.95;
// Only earlier classes that pass the RR filters count toward this cap, so at most 30 of them are
// correlated for one class.
constexpr int maxCandidates = 30;
// Decision facts.
constexpr double highCorrelation = 0.95;
constexpr double lowCorrelation = 0.8;
constexpr double prematureRatio = 0.8;
constexpr double regularRRMax = 2.0;
constexpr double regularRatio = 0.95;
constexpr double wideQRS = 0.12;
constexpr double narrowQRS = 0.1;
// F holds when a class has more than this share of all beats in the list; with 2000 beats that
// means more than 20.
constexpr double frequentShare = 0.01;
// A lone beat.
constexpr double singleRRMin = 0.5;
constexpr double singleRRMax = 2.0;
constexpr double singleRatio = 0.9;
constexpr double singleWideQRS = 0.14;
// RR subtypes of undetermined classes.
constexpr double subtypePremature = 0.85;
constexpr double subtypeNormal = 1.2;

// Peak of the convolution of reversed a with b, that is the best cross-correlation over every
// shift, so two templates offset in time can still score high.
double templateCorrelation(const Vector& a, const Vector& b)
{
    return convolve(a.reversed(), b).max();
}

// Divides (rr + d) by rr, giving 0 when the class has no positive mean RR; rr 0.8 and d -0.05 give
// 0.9375, which is too low for the reference test.
double prematurityIndex(const TBeatClass& c)
{
    const double rr = c.getMeanRR();
    return rr > 0 ? (rr + c.getMeanRRDifference()) / rr : 0.0;
}

// The class's mean RR over the mean of its beats' local mean RR.
double rrRatio(const TBeatClass& c)
{
    // The local mean is rr - d; rr 0.6 and d -0.2 give 0.6 / 0.8 = 0.75, which counts as
    // premature. A local mean that is not positive yields 0, which makes both P and R false.
    const double rr = c.getMeanRR();
    const double local = rr - c.getMeanRRDifference();
    return local > 0 ? rr / local : 0.0;
}

// Returns one template per lead, and an empty list when leadCount is 0.
std::vector<Vector> templatesOf(const TBeatClass& c, int32_t leads)
{
    std::vector<Vector> out;
    out.reserve(leads);
    for (int32_t lead = 0; lead < leads; ++lead)
        out.push_back(c.getTemplate(lead));
    return out;
}

struct TFacts {
    bool H, L, P, R, W, N, M, F;
};

// The first rule whose conditions hold, 1 to 16, or 17 when none does.
int32_t decidingRule(const TFacts& f, const bool blocked[5])
{
    // Rules for type 0 need free0, rules for type 1 need free1 and rules for type 3 need free3, so
    // a blocked type only lets later rules decide. No rule gives type 2, and rule 17 (type 4) is
    // never blocked here.
    const bool free0 = !blocked[0], free1 = !blocked[1], free3 = !blocked[3];
    if (f.R && f.N && f.H && free0) return 1;
    if (f.M && f.P && f.W && f.L && free1) return 2;
    if (f.P && f.N && f.H && free3) return 3;
    if (f.R && f.N && !f.L && free0) return 4;
    if (f.R && !f.W && f.H && free0) return 5;
    if (f.M && f.P && f.W && !f.H && free1) return 6;
    if (f.M && f.P && !f.N && f.L && free1) return 7;
    if (f.R && !f.W && !f.L && free0) return 8;
    if (!f.P && !f.W && f.H && free0) return 9;
    if (f.P && f.H && free3) return 10;
    if (f.M && f.P && f.L && free1) return 11;
    if (f.M && f.P && f.W && free1) return 12;
    if (f.M && f.W && f.L && free1) return 13;
    if (f.M && !f.P && f.H && free0) return 14;
    if (f.M && f.R && !f.W && free0) return 15;
    if (f.F && f.R && free0) return 16;
    return 17;
}

int32_t typeOfRule(int32_t rule)
{
    // Indexed by rule 0 to 17. Entry 0 is the reference's type, rule 3 maps to type 3 and rule 17
    // maps to type 4.
    static const int32_t types[18] = {0, 0, 1, 3, 0, 0, 1, 1, 0, 0, 3, 1, 1, 1, 0, 0, 0, 4};
    return types[rule];
}

} // namespace

void TBeatClassificator::onBeat(TOnlineQRSDetector*, TBeat* beat)
{
    // A false beat skips classify and goes straight into the false-beat class by id, so
    // classification must already be set.
    if (beat->valid)
        classify(*beat);
    else
        classification->falseBeatClass()->addBeat(beat->id);
}

void TBeatClassificator::begin(TBeatList* beatList, TSignal* recording, TOnlineQRSDetector* qrsDetector)
{
    beats = beatList;
    signal = recording;
    detector = qrsDetector;
    // Without a detector no beat arrives through onBeat, and classifyAll has to be called instead.
    if (detector)
        detector->addObserver(this);
}

void TBeatClassificator::end()
{
    classification->save();
    // The classification is saved before the labels below are set.
    if (detector) {
        detector->removeObserver(this);
        detector = nullptr;
    }
    labelClasses();
}

void TBeatClassificator::notifyProgress(const char* phase, double percent)
{
    for (IBeatClassificatorObserver* observer : observers)
        observer->onProgress(this, phase, percent);
}

void TBeatClassificator::classifyAll()
{
    const int count = beats->getCount();
    TBeat beat;
    for (int i = 0; i < count; ++i) {
        // Indices that getBeat cannot fill are skipped. Invalid beats are skipped too, unlike in
        // onBeat, so they never reach the false-beat class here.
        if (beats->getBeat(i, beat) && beat.valid)
            classify(beat);
    }
}

int32_t TBeatClassificator::leadCount() const
{
    // Falls back to the classification's signal when begin was not called. With neither signal the
    // result is 0 and every per-lead loop does nothing.
    TSignal* s = signal ? signal : (classification ? classification->getSignal() : nullptr);
    return s ? std::min(s->getChannelCount(), TBeatClass::maxLeads) : 0;
}

void TBeatClassificator::labelClasses()
{
    const int32_t n = classification->getClassCount();
    if (n == 0)
        return;
    std::vector<TBeatClass*> sorted;
    sorted.reserve(n);
    for (TBeatClass* c = classification->firstClass(); c; c = classification->nextClass())
        sorted.push_back(c);
    // Equal counts keep ascending id order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TBeatClass* a, const TBeatClass* b) {
        return a->getBeatCount() > b->getBeatCount();
    });

    // The largest class is the default reference. The first class in count order with a mean RR of
    // 0.5 to 1.5 s and a prematurity index above 0.95 replaces it, so a largest class with RR 1.8
    // s is passed over.
    TBeatClass* reference = sorted.front();
    for (TBeatClass* c : sorted) {
        const double rr = c->getMeanRR();
        if (rr >= referenceRRMin && rr <= referenceRRMax && prematurityIndex(*c) > referencePrematurity) {
            reference = c;
            break;
        }
    }
    reference->setLabel(0, nullptr);
    labelling.clear();
    TLabelling referenceRecord;
    referenceRecord.classId = reference->getId();
    referenceRecord.type = 0;
    labelling.push_back(referenceRecord);

    // Templates are derived from the running sums; each class's are computed
    // once here instead of at every comparison.
    const int32_t leads = leadCount();
    std::vector<std::vector<Vector>> templates;
    templates.reserve(sorted.size());
    for (TBeatClass* c : sorted)
        templates.push_back(templatesOf(*c, leads));
    // The reference is always one of the sorted classes, so this position is valid.
    size_t referencePos = std::find(sorted.begin(), sorted.end(), reference) - sorted.begin();
    const std::vector<Vector>& referenceTemplates = templates[referencePos];
    // Without a beat list totalBeats is 0, and F then holds for any class that has beats.
    const int totalBeats = beats ? beats->getCount() : 0;

    for (size_t pos = 0; pos < sorted.size(); ++pos) {
        if (pos == referencePos)
            continue;
        TBeatClass& c = *sorted[pos];
        const double rr = c.getMeanRR();
        const double d = c.getMeanRRDifference();

        const TBeatClass* similar = nullptr;
        int compared = 0;
        // Classes before pos already have their types. Since counts descend, the first class with
        // fewer than 2 beats means every later one has fewer too, so the scan stops there.
        for (size_t k = 0; k < pos && similar == nullptr && compared < maxCandidates; ++k) {
            const TBeatClass& f = *sorted[k];
            if (f.getBeatCount() < 2)
                break;
            // Undetermined classes are never copied from, and candidates must lie within 0.2 s in
            // mean RR and 0.1 s in RR difference.
            if (f.getType() == 4 || std::fabs(f.getMeanRR() - rr) > similarRR ||
                std::fabs(f.getMeanRRDifference() - d) > similarRRDifference)
                continue;
            ++compared;
            // A correlation above 0.95 on a single lead is enough to copy that class's type.
            for (int32_t lead = 0; lead < leads; ++lead)
                if (templateCorrelation(templates[k][lead], templates[pos][lead]) > similarCorrelation) {
                    similar = &f;
                    break;
                }
        }

        int32_t type;
        TLabelling record;
        record.classId = c.getId();
        if (similar) {
            type = similar->getType();
            record.rule = -1;
            record.similarTo = similar->getId();
        } else {
            double maxCorr = 0.0;
            bool anyLead = false;
            double maxWidth = 0.0;
            bool anyWidth = false;
            // Leads where this class has no polarity are skipped entirely. Correlation is only
            // taken where the reference also has polarity, so with no shared lead maxCorr stays 0
            // and neither H nor L holds.
            for (int32_t lead = 0; lead < leads; ++lead) {
                if (c.getQRSPolarity(lead) == 0)
                    continue;
                const double width = c.getMeanQRSWidth(lead);
                if (!anyWidth || width > maxWidth)
                    maxWidth = width;
                anyWidth = true;
                if (reference->getQRSPolarity(lead) == 0)
                    continue;
                const double corr = templateCorrelation(referenceTemplates[lead], templates[pos][lead]);
                if (!anyLead || corr > maxCorr)
                    maxCorr = corr;
                anyLead = true;
            }
            const double ratio = rrRatio(c);
            TFacts facts;
            // Example: maxCorr 0.97, ratio 1.0, RR 0.9 s and width 0.08 s set H, R and N, so rule
            // 1 gives type 0. Instead, 5 beats with maxCorr 0.7, ratio 0.7 and width 0.15 set M,
            // P, W and L, so rule 2 gives type 1.
            facts.H = maxCorr > highCorrelation;
            facts.L = maxCorr > 0 && maxCorr < lowCorrelation;
            facts.P = ratio > 0 && ratio < prematureRatio;
            facts.R = rr < regularRRMax && ratio > regularRatio;
            facts.W = maxWidth > wideQRS;
            facts.N = maxWidth > 0 && maxWidth < narrowQRS;
            facts.M = c.getBeatCount() >= 2;
            facts.F = c.getBeatCount() > frequentShare * totalBeats;
            record.rule = decidingRule(facts, typeBlocked);
            type = typeOfRule(record.rule);
            record.maxCorrelation = maxCorr;
            record.rrRatio = ratio;
            record.maxWidth = maxWidth;
            record.H = facts.H, record.L = facts.L, record.P = facts.P, record.R = facts.R;
            record.W = facts.W, record.N = facts.N, record.M = facts.M, record.F = facts.F;
        }
        record.type = type;
        labelling.push_back(record);
        c.setLabel(type, nullptr);
        // Reports every tenth position as a percentage of the class count, so the last report
        // stays below 100.
        if (pos % 10 == 0)
            notifyProgress("labeling", pos * 100.0 / n);
    }

    TBeat beat;
    for (TBeatClass* c : sorted) {
        // Only classes holding a single readable beat that are still undetermined are rechecked.
        if (c->getBeatCount() > 1 || c->getType() != 4 || !c->getBeat(0, beat))
            continue;
        const int32_t type = checkSingleBeat(beat);
        // The new type is used only when it is not blocked, and its record is marked with rule -2.
        if (!typeBlocked[type]) {
            c->setLabel(type, nullptr);
            for (TLabelling& record : labelling) {
                if (record.classId == c->getId()) {
                    record.rule = -2;
                    record.type = type;
                }
            }
        }
    }

    const auto& rr = TBeatClassification::rrSubtypeLabels;
    // The four RR labels are registered as subtypes of type 4 on each call.
    for (const std::string& label : rr)
        classification->addSubtypeLabel(4, label.c_str());
    for (TBeatClass* c : sorted) {
        if (c->getType() != 4)
            continue;
        const double r = rrRatio(*c);
        // A ratio of 0 or less gives undetermined, below 0.85 gives premature, up to 1.2 gives
        // normal, and above that gives compensatory; for example, a ratio of 1.3 selects rr[2].
        const std::string& subtype = r <= 0 ? rr[0]
                                   : r < subtypePremature ? rr[1]
                                   : r <= subtypeNormal ? rr[3]
                                                        : rr[2];
        c->setLabel(4, subtype.c_str());
    }
}

int32_t TBeatClassificator::checkSingleBeat(const TBeat& beat)
{
    TBeat before, after;
    int id = beat.id;
    // Walks past invalid beats to the nearest valid neighbour on each side. If either side runs
    // out, the beat stays type 4.
    do {
        if (!beats->getPreviousBeat(id, before))
            return 4;
        id = before.id;
    } while (!before.valid);
    id = beat.id;
    do {
        if (!beats->getNextBeat(id, after))
            return 4;
        id = after.id;
    } while (!after.valid);

    auto regular = [](const TBeat& b) {
        const double rr = b.getValue(TBeat::bvRR);
        const double meanRR = b.getValue(TBeat::bvMeanRR);
        const double ratio = meanRR > 0 ? rr / meanRR : 0.0;
        // A beat counts as regular when its RR lies between 0.5 and 2.0 s and its RR is more than
        // 0.9 of its mean RR.
        return rr >= singleRRMin && rr <= singleRRMax && ratio > singleRatio;
    };
    // The beat itself and at least one neighbour must be regular.
    if (!regular(beat) || (!regular(before) && !regular(after)))
        return 4;

    double narrowest = 0.0;
    bool any = false;
    // Takes the narrowest width among leads that have polarity and a measured width. With no such
    // lead narrowest stays 0 and the result is type 0; widths of 0.15 and 0.16 give 0.15, so the
    // result is type 1.
    for (int32_t lead = 0; lead < leadCount(); ++lead) {
        if (beat.getLeadValue(lead, TBeat::lvQRSPolarity) == 0 ||
            !beat.hasLeadValue(lead, TBeat::lvQRSWidth))
            continue;
        const double width = beat.getLeadValue(lead, TBeat::lvQRSWidth);
        if (!any || width < narrowest)
            narrowest = width;
        any = true;
    }
    return narrowest > singleWideQRS ? 1 : 0;
}

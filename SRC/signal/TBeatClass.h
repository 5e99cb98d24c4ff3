#pragma once
// One morphology class of a beat classification.
//
// A class keeps running sums rather than its beats' windows, so adding a beat,
// removing one or reopening a study never re-reads the whole class: the
// template of a lead is the sum of the unit-norm beat windows, the RR values
// and QRS measurements are plain sums, and every mean is derived on demand.
#include <cstdint>
#include <string>
#include <vector>

#include "signal/TBeat.h"
#include "signal/TBeatList.h"
#include "signal/TSignal.h"
#include "signal/Vector.h"

class TBeatClass {
public:
    static constexpr int maxLeads = 16;

    TBeatClass(int32_t id, TSignal* signal, TBeatList* beats);

    int32_t getId() const { return id; }
    int32_t getType() const { return basicType; }
    const char* getLabel() const { return label.c_str(); }
    const char* getSubtypeLabel() const { return subtypeLabel.c_str(); }
    int32_t getBeatCount() const { return static_cast<int32_t>(beatIds.size()); }
    int32_t getTemplateLength() const { return templateLength; }

    // type 0 to 4; subtype null or "" for none. Throws when the basic label
    // of the type was never registered (type and subtype are kept).
    void setLabel(int32_t type, const char* subtype);

    void addBeat(int32_t beatId);
    void removeBeat(int32_t beatId);
    bool getBeat(int32_t i, TBeat& out) const;
    int32_t getBeatIds(int32_t* out) const;
    void merge(TBeatClass& other);

    Vector getTemplate(int32_t lead) const;
    Vector getBeatWindow(const TBeat& beat, int32_t lead) const;
    double getMeanRR() const;
    double getMeanRRDifference() const;
    int32_t getQRSPolarity(int32_t lead) const;
    // Mean over the beats that have a width in the lead; 0 (no width known)
    // when none has. A beat without a Q or S wave gets no width, and counting
    // it as 0 made a class of single-hump ventricular beats look narrow.
    double getMeanQRSWidth(int32_t lead) const;
    // Beats of the class with a width in the lead.
    int32_t getQRSWidthCount(int32_t lead) const;
    void updateRRSums();

    // Raw sums for the class file; none of these touches the beat list.
    void getTemplateSum(int32_t lead, double* out) const;
    double getRRSum() const { return rrSum; }
    double getRRDifferenceSum() const { return rrDifferenceSum; }
    double getQRSPolaritySum(int32_t lead) const;
    double getQRSWidthSum(int32_t lead) const;
    void setBeatIds(int32_t count, const int32_t* ids);
    void setTemplateSum(int32_t lead, const double* values);
    void setRRSum(double value) { rrSum = value; }
    void setRRDifferenceSum(double value) { rrDifferenceSum = value; }
    void setQRSPolaritySum(int32_t lead, int32_t value);
    void setQRSWidthSum(int32_t lead, double value);
    // How many beats the width sum of a lead holds, for a class made up from
    // raw sums; once given, no count is taken from the beat list.
    void setQRSWidthCount(int32_t lead, int32_t count);

    int32_t getChannelCount() const { return channelCount; }

private:
    bool hasLead(int32_t lead) const { return lead >= 0 && lead < channelCount; }
    // Adds (sign +1) or takes back (sign -1) one beat's share of the sums.
    void applyBeat(const TBeat& beat, double sign);
    // The class file keeps the width sums but not how many beats they hold:
    // a class read back counts its beats' widths in the beat list when it
    // first needs them.
    void countWidths() const;

    int32_t id;
    TSignal* signal;
    TBeatList* beats;
    int32_t templateLength;
    std::vector<int32_t> beatIds;
    int32_t basicType = -1;
    std::string subtypeLabel;
    std::string label;
    std::vector<Vector> templates; // one per channel of the signal
    double rrSum = 0.0;
    double rrDifferenceSum = 0.0;
    int32_t qrsPolaritySums[maxLeads] = {};
    double qrsWidthSums[maxLeads] = {};
    mutable int32_t qrsWidthCounts[maxLeads] = {};
    mutable bool widthsCounted = true;
    int32_t channelCount;
    int32_t samplingRate;
};

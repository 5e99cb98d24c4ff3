#pragma once
// A group of beats of matching QRS morphology and rhythm, compared on scale
// index 2 of the recording's wavelet transform.
//
// Each beat is windowed from 0.1 s before to 0.2 s after its fiducial and
// kept at every fourth sample, so a comparison is one short correlation per
// lead. Template and means follow the first beats with a weight that halves
// at every beat: a cluster is in effect defined by its earliest members.
#include <cstdint>
#include <set>
#include <vector>

#include "signal/Vector.h"

class TBeat;
class TBeatClass;
class TSignal;
class TWaveletTransform;

class TBeatCluster {
public:
    static constexpr int maxLeads = 16;

    TBeatCluster(int32_t id, TWaveletTransform* transform, double before, double after);

    int32_t getId() const { return id; }
    int32_t getCount() const { return count; }
    double getWeight() const { return weight; }
    double getMeanRR() const { return meanRR; }
    double getMeanRRRatio() const { return meanRRRatio; }
    double getQRSWidth(int32_t lead) const;
    int32_t getPolarity(int32_t lead) const;
    const Vector& getTemplate(int32_t lead) const { return templates[lead]; }
    int32_t getLeadCount() const { return leadCount; }
    const std::set<int32_t>& getBeatIds() const { return beatIds; }

    Vector getBeatWindow(const TBeat& beat, int32_t lead) const;
    bool hasPolarity(int32_t lead) const;
    bool matchesPolarityPattern(const TBeat& beat) const;
    bool agreesInPolarity(const TBeat& beat) const;
    double correlation(const TBeat& beat, int32_t lead) const;
    // The same for a window already cut and normalised.
    double correlation(const Vector& normalizedWindow, int32_t lead) const;
    double rrDistance(const TBeat& beat) const;
    double rrRatioDistance(const TBeat& beat) const;

    bool addBeat(const TBeat& beat);
    // Takes a beat whose normalised windows (one per lead) are already cut.
    bool addBeat(const TBeat& beat, const std::vector<Vector>& normalizedWindows);
    void merge(const TBeatCluster& other);
    double distance(const TBeatCluster& other) const;
    void addBeatsToClass(TBeatClass* beatClass) const;

    // bvRR / bvMeanRR, 0 without a mean.
    static double rrRatioOf(const TBeat& beat);
    static int32_t polarityOf(const TBeat& beat, int32_t lead);

private:
    int32_t id;
    TSignal* signal;
    double windowBefore;
    int32_t windowLength;
    int32_t count = 0;
    std::set<int32_t> beatIds;
    bool polarityPresent[maxLeads] = {};
    int32_t polarities[maxLeads] = {};
    std::vector<Vector> templates;
    double meanRR = 0.0;
    double meanRRRatio = 0.0;
    double qrsWidths[maxLeads] = {};
    double weight = 1.0;
    int32_t leadCount;
    int32_t samplingRate;
};

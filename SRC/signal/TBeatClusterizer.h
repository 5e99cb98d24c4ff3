#pragma once
// The classifier the system runs over a recording: groups beats of matching
// QRS morphology and rhythm into clusters, each of which becomes one class.
//
// In batch mode (the one used after a test) the classes are made from the
// clusters when the run ends; in immediate mode each beat is put in its class
// at once and cluster merges are mirrored on the classification.
#include <cstdint>
#include <vector>

#include "signal/IBeatClusterGroupObserver.h"
#include "signal/TBeatClassificator.h"

class TBeatClusterGroup;
template <typename T> class TECGWaveletTransform;

class TBeatClusterizer : public TBeatClassificator, public IBeatClusterGroupObserver {
public:
    // The transform is the caller's, made over the recording to classify.
    TBeatClusterizer(TECGWaveletTransform<short>* transform, bool immediate);
    ~TBeatClusterizer() override;

    int32_t classify(const TBeat& beat) override;
    void begin(TBeatList* beats, TSignal* signal, TOnlineQRSDetector* detector) override;
    void end() override;
    void clusterMerged(int32_t targetId, int32_t sourceId) override;
    void clusterDeleted(int32_t id) override;

    TBeatClusterGroup* newGroup();
    void mergeGroups();

    static constexpr int groupCount = 1;
    static constexpr int32_t groupIdSpan = 100000;

private:
    void releaseGroups();

    bool immediate;
    TECGWaveletTransform<short>* transform;
    std::vector<TBeatClusterGroup*> groups;
    int32_t currentGroup = 0;
};

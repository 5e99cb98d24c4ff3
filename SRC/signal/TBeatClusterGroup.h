#pragma once
// A set of beat clusters, kept ordered by beat count so that the common
// morphologies are tried first.
#include <cstdint>
#include <vector>

#include "signal/Vector.h"

class IBeatClusterGroupObserver;
class TBeat;
class TBeatCluster;
class TSignal;
class TWaveletTransform;

class TBeatClusterGroup {
public:
    TBeatClusterGroup(TWaveletTransform* transform, int32_t firstId);
    // Clusters still held are not destroyed: a group merged into another
    // has handed them over (see deleteClusters).
    ~TBeatClusterGroup() = default;
    TBeatClusterGroup(const TBeatClusterGroup&) = delete;
    TBeatClusterGroup& operator=(const TBeatClusterGroup&) = delete;

    void addObserver(IBeatClusterGroupObserver* observer);
    void removeObserver(IBeatClusterGroupObserver* observer);

    int32_t getClusterCount() const { return static_cast<int32_t>(clusters.size()); }
    TBeatCluster* firstCluster();
    TBeatCluster* nextCluster();
    TBeatCluster* newCluster();
    TBeatCluster* findCluster(const TBeat& beat);
    int32_t classify(const TBeat& beat);
    void sortByCount();
    void merge(TBeatClusterGroup& other);
    void deleteClusters();

    double getCorrelationThreshold() const { return correlationThreshold; }
    double getRRThreshold() const { return rrThreshold; }

private:
    std::vector<Vector> normalizedWindows(const TBeat& beat) const;
    TBeatCluster* findCluster(const TBeat& beat, const std::vector<Vector>& windows);

    TSignal* signal;
    TWaveletTransform* transform;
    double windowBefore = 0.1;
    double windowAfter = 0.2;
    double correlationThreshold = 0.8;
    double rrThreshold = 0.1;
    int32_t nextId;
    std::vector<TBeatCluster*> clusters;
    size_t cursor = 0;
    std::vector<IBeatClusterGroupObserver*> observers;
};

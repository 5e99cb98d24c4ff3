#pragma once
// Told when a cluster group merges or drops a cluster, so that a classifier
// in immediate mode can mirror it on its classes.
#include <cstdint>

class IBeatClusterGroupObserver {
public:
    virtual ~IBeatClusterGroupObserver() = default;
    virtual void clusterMerged(int32_t targetId, int32_t sourceId) = 0;
    virtual void clusterDeleted(int32_t id) = 0;
};

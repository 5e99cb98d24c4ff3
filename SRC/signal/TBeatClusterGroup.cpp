/*
 * Sorts beats into clusters as they arrive and keeps the clusters ordered by beat count, largest
 * first. classify cuts a beat's normalised windows once and takes the first cluster in that order
 * that passes the polarity, RR and correlation tests, or else a new one; it then adds the beat and
 * re-sorts. merge pulls in another group's clusters and folds each into its closest compatible
 * earlier cluster, telling observers about every merge. The group owns its clusters: merge deletes
 * absorbed ones and deleteClusters frees the rest.
 */
#include "signal/TBeatClusterGroup.h"

#include <algorithm>

#include "signal/IBeatClusterGroupObserver.h"
#include "signal/TBeat.h"
#include "signal/TBeatCluster.h"
#include "signal/TSignal.h"
#include "signal/TWaveletTransform.h"

namespace {
constexpr int scaleIndex = 2;
constexpr double ratioThreshold = 0.04;
// With many leads one clearly matching lead is enough; few leads must all
// agree, at a lower level.
constexpr double manyLeadsCorrelation = 0.95;
constexpr int fewLeads = 4;
} // namespace

TBeatClusterGroup::TBeatClusterGroup(TWaveletTransform* transform, int32_t firstId)
    : signal(transform->getScale(scaleIndex)), transform(transform), nextId(firstId)
{
}

void TBeatClusterGroup::addObserver(IBeatClusterGroupObserver* observer)
{
    observers.push_back(observer);
}

void TBeatClusterGroup::removeObserver(IBeatClusterGroupObserver* observer)
{
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

TBeatCluster* TBeatClusterGroup::firstCluster()
{
    cursor = 0;
    return nextCluster();
}

TBeatCluster* TBeatClusterGroup::nextCluster()
{
    // One cursor serves every walk. A classify or merge during a walk reorders the list under it.
    return cursor < clusters.size() ? clusters[cursor++] : nullptr;
}

TBeatCluster* TBeatClusterGroup::newCluster()
{
    // Ids increase by one per new cluster, starting at firstId.
    clusters.push_back(new TBeatCluster(nextId++, transform, windowBefore, windowAfter));
    return clusters.back();
}

std::vector<Vector> TBeatClusterGroup::normalizedWindows(const TBeat& beat) const
{
    // Any cluster cuts the same windows; a scratch one does it before the
    // first cluster exists.
    const TBeatCluster cutter(0, transform, windowBefore, windowAfter);
    std::vector<Vector> windows;
    const int32_t leads = cutter.getLeadCount();
    windows.reserve(leads);
    for (int32_t lead = 0; lead < leads; ++lead) {
        windows.push_back(cutter.getBeatWindow(beat, lead));
        windows.back().normalize();
    }
    return windows;
}

TBeatCluster* TBeatClusterGroup::findCluster(const TBeat& beat)
{
    return findCluster(beat, normalizedWindows(beat));
}

TBeatCluster* TBeatClusterGroup::findCluster(const TBeat& beat, const std::vector<Vector>& windows)
{
    const int32_t channels = static_cast<int32_t>(windows.size());
    // Few means four channels or fewer on the transform scale.
    const bool few = signal->getChannelCount() <= fewLeads;
    for (TBeatCluster* cluster : clusters) {
        // Cheap polarity and RR tests come before any correlation.
        if (few && !cluster->matchesPolarityPattern(beat))
            continue;
        if (!cluster->agreesInPolarity(beat))
            continue;
        if (cluster->rrDistance(beat) > rrThreshold)
            continue;
        if (cluster->rrRatioDistance(beat) > ratioThreshold)
            continue;
        bool matches;
        if (!few) {
            matches = false;
            // With many leads, the first lead where both have polarity and the correlation reaches
            // 0.95 decides. With 12 leads, 0.96 on one lead matches even when the others are low.
            for (int32_t lead = 0; lead < channels && !matches; ++lead)
                if (cluster->hasPolarity(lead) && TBeatCluster::polarityOf(beat, lead) != 0)
                    matches = cluster->correlation(windows[lead], lead) >= manyLeadsCorrelation;
        } else {
            matches = true;
            // With few leads, every lead where the cluster has polarity must reach
            // correlationThreshold.
            for (int32_t lead = 0; lead < channels && matches; ++lead)
                if (cluster->hasPolarity(lead))
                    matches = cluster->correlation(windows[lead], lead) >= correlationThreshold;
        }
        if (matches)
            return cluster;
    }
    return nullptr;
}

int32_t TBeatClusterGroup::classify(const TBeat& beat)
{
    const std::vector<Vector> windows = normalizedWindows(beat);
    // First fit: among the clusters that match, the one earliest in count order wins, not the
    // closest.
    TBeatCluster* cluster = findCluster(beat, windows);
    if (cluster == nullptr)
        cluster = newCluster();
    cluster->addBeat(beat, windows);
    sortByCount();
    return cluster->getId();
}

void TBeatClusterGroup::sortByCount()
{
    // Insertion sort: a cluster moves ahead only of clusters with strictly
    // fewer beats, so equal counts keep the order in which they got there.
    for (size_t i = 1; i < clusters.size(); ++i) {
        TBeatCluster* moving = clusters[i];
        size_t j = i;
        while (j > 0 && clusters[j - 1]->getCount() < moving->getCount()) {
            clusters[j] = clusters[j - 1];
            --j;
        }
        clusters[j] = moving;
    }
}

void TBeatClusterGroup::merge(TBeatClusterGroup& other)
{
    // Takes over the other group's clusters, leaving it empty and no longer their owner.
    clusters.insert(clusters.end(), other.clusters.begin(), other.clusters.end());
    other.clusters.clear();
    sortByCount();

    const size_t n = clusters.size();
    std::vector<bool> removed(n, false);
    for (size_t j = 1; j < n; ++j) {
        // Larger than any distance, which is at most 3.
        double best = 999999.9;
        size_t target = n;
        // Each cluster is compared with every earlier cluster not yet absorbed, and the smallest
        // non-negative distance wins, the earliest on ties. An absorbed cluster is never a target
        // later.
        for (size_t i = 0; i < j; ++i) {
            if (removed[i])
                continue;
            const double d = clusters[i]->distance(*clusters[j]);
            if (d >= 0 && d < best) {
                best = d;
                target = i;
            }
        }
        if (target == n)
            continue;
        clusters[target]->merge(*clusters[j]);
        const int32_t targetId = clusters[target]->getId();
        const int32_t sourceId = clusters[j]->getId();
        // A copy of the observer list is walked, so an observer may remove itself during the call.
        for (IBeatClusterGroupObserver* observer : std::vector<IBeatClusterGroupObserver*>(observers))
            observer->clusterMerged(targetId, sourceId);
        removed[j] = true;
    }
    std::vector<TBeatCluster*> kept;
    for (size_t i = 0; i < n; ++i) {
        if (removed[i])
            delete clusters[i];
        else
            kept.push_back(clusters[i]);
    }
    clusters.swap(kept);
    // Merged counts have changed, so the order is rebuilt.
    sortByCount();
}

void TBeatClusterGroup::deleteClusters()
{
    for (TBeatCluster* cluster : clusters)
        delete cluster;
    clusters.clear();
    // Resets the cursor so that a later nextCluster returns null until firstCluster is called.
    cursor = 0;
}

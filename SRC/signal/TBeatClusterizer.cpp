#include "signal/TBeatClusterizer.h"

#include "platform/base/Errors.h"
#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TBeatClassification.h"
#include "signal/TBeatCluster.h"
#include "signal/TBeatClusterGroup.h"
#include "signal/TECGWaveletTransform.h"

TBeatClusterizer::TBeatClusterizer(TECGWaveletTransform<short>* transform, bool immediate)
    : immediate(immediate), transform(transform)
{
}

TBeatClusterizer::~TBeatClusterizer()
{
    // end() destroys the groups; a run abandoned by an exception has not.
    releaseGroups();
}

void TBeatClusterizer::releaseGroups()
{
    for (TBeatClusterGroup* group : groups) {
        group->deleteClusters();
        delete group;
    }
    groups.clear();
}

void TBeatClusterizer::begin(TBeatList* beatList, TSignal* recording, TOnlineQRSDetector* qrsDetector)
{
    // A run makes its classes from its own clusters, with the same ids, and
    // adds every beat it is given: over a classification that already holds
    // classified beats it would name each of them a second time in the class
    // of the same id. A recording is classified once, from its unclassified
    // state; a second run is refused before anything changes.
    if (classification != nullptr &&
        (classification->getClassCount() > 0 || classification->unclassifiedClass()->getBeatCount() > 0))
        throw ETextError("TBeatClusterizer::begin : la clasificación ya tiene latidos clasificados");
    TBeatClassificator::begin(beatList, recording, qrsDetector);
    releaseGroups();
    for (int i = 0; i < groupCount; ++i)
        newGroup();
    currentGroup = 0;
}

TBeatClusterGroup* TBeatClusterizer::newGroup()
{
    const int32_t k = static_cast<int32_t>(groups.size());
    TBeatClusterGroup* group = new TBeatClusterGroup(transform, k * groupIdSpan + 1);
    group->addObserver(this);
    groups.push_back(group);
    return group;
}

int32_t TBeatClusterizer::classify(const TBeat& beat)
{
    if (beat.getValue(TBeat::bvRR) > 0) {
        const int32_t id = groups[currentGroup]->classify(beat);
        currentGroup = (currentGroup + 1) % static_cast<int32_t>(groups.size());
        if (immediate) {
            TBeatClass* beatClass = classification->getClass(id);
            if (beatClass == nullptr)
                beatClass = classification->newClass(id);
            beatClass->addBeat(beat.id);
        }
        return id;
    }
    // Without an RR the rhythm tests mean nothing: such beats stay unclassified.
    classification->unclassifiedClass()->addBeat(beat.id);
    return 0;
}

void TBeatClusterizer::mergeGroups()
{
    const int g = static_cast<int>(groups.size());
    int merges = 0;
    while (groups.size() > 1) {
        std::vector<TBeatClusterGroup*> kept;
        for (size_t i = 0; i + 1 < groups.size(); i += 2) {
            groups[i]->merge(*groups[i + 1]);
            groups[i + 1]->removeObserver(this);
            delete groups[i + 1];
            ++merges;
            notifyProgress("merge", merges * 100 / (g - 1));
            kept.push_back(groups[i]);
        }
        if (groups.size() % 2 == 1)
            kept.push_back(groups.back());
        groups.swap(kept);
    }
}

void TBeatClusterizer::end()
{
    mergeGroups();
    if (!groups.empty()) {
        TBeatClusterGroup* group = groups.front();
        if (!immediate) {
            const int32_t clusterCount = group->getClusterCount();
            int32_t k = 0;
            for (TBeatCluster* cluster = group->firstCluster(); cluster; cluster = group->nextCluster()) {
                TBeatClass* beatClass = classification->getClass(cluster->getId());
                if (beatClass == nullptr)
                    beatClass = classification->newClass(cluster->getId());
                cluster->addBeatsToClass(beatClass);
                ++k;
                notifyProgress("classes", k * 100 / clusterCount);
            }
        }
        group->deleteClusters();
        group->removeObserver(this);
        delete group;
        groups.clear();
    }
    TBeatClassificator::end();
}

void TBeatClusterizer::clusterMerged(int32_t targetId, int32_t sourceId)
{
    if (immediate)
        classification->mergeClasses(targetId, sourceId);
}

void TBeatClusterizer::clusterDeleted(int32_t id)
{
    if (immediate)
        classification->deleteClass(id);
}

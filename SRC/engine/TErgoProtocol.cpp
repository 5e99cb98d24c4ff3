/*
 * Keeps a protocol's stages in a vector and answers index and timing queries over it; start times
 * are found by summing durations from the first stage.
 */
#include "engine/TErgoProtocol.h"

#include <algorithm>

TErgoProtocolStage* TErgoProtocol::getStage(int index)
{
    return const_cast<TErgoProtocolStage*>(static_cast<const TErgoProtocol*>(this)->getStage(index));
}

const TErgoProtocolStage* TErgoProtocol::getStage(int index) const
{
    if (stages.empty() || index >= getStageCount()) return nullptr;
    return &stages[static_cast<size_t>(std::max(index, 0))];
}

TErgoProtocolStage* TErgoProtocol::insertStage(int index)
{
    const int count = getStageCount();
    index = std::clamp(index, 0, count);
    stages.emplace_back();
    // Copies each stage from index on up one slot, from the new last slot down. E.g. 3 stages,
    // index 1: stages[3] = stages[2], then stages[2] = stages[1]. An index past the end clamps to
    // 3 and shifts nothing.
    for (int i = count; i > index; --i) stages[i] = stages[i - 1];
    return &stages[index];
}

void TErgoProtocol::removeStage(int index)
{
    if (index < 0 || index >= getStageCount()) return;
    stages.erase(stages.begin() + index);
}

int TErgoProtocol::countStagesOfPhase(int phase) const
{
    return static_cast<int>(std::count_if(stages.begin(), stages.end(),
                                          [phase](const TErgoProtocolStage& s) { return s.getPhase() == phase; }));
}

double TErgoProtocol::getStageStartTime(int index) const
{
    if (index < 0 || index >= getStageCount()) return 0.0;
    double start = 0.0;
    for (int i = 0; i < index; ++i) start += stages[i].getDuration();
    return start;
}

int TErgoProtocol::getStageIndexAt(double seconds) const
{
    // Written as a negated >= so that NaN, for which every comparison is false, also gives -1.
    if (!(seconds >= 0)) return -1;
    double start = 0.0;
    for (int i = 0; i < getStageCount(); ++i) {
        const double duration = stages[i].getDuration();
        if (seconds < start + duration) return i;
        start += duration;
    }
    return -1;
}

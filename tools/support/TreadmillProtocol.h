#pragma once
// A treadmill protocol written as a table of stages: the demo study, the
// screens tool, the benchmarks and the whole-test check each run their own
// table through the same builder.
#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"

#include <span>

struct TTreadmillStage {
    int phase;
    double seconds;
    double speed, incline;  // km/h, %
};

inline TErgoProtocol treadmillProtocol(const char* name, std::span<const TTreadmillStage> stages)
{
    TErgoProtocol p;
    p.setName(name);
    for (const TTreadmillStage& s : stages) {
        TErgoProtocolStage* stage = p.insertStage(p.getStageCount());
        stage->setPhase(s.phase);
        stage->setDuration(s.seconds);
        stage->setPrintStage(true);
        stage->setStageVisible(true);
        stage->setParameter("speed", s.speed, "km/h");
        stage->setParameter("incline", s.incline, "%");
    }
    return p;
}

#pragma once
// Registers the Spanish beat-type labels and RR subtypes once per test
// program, as the main window does at start-up; classifications cannot be
// built before. The texts are those of the Spanish catalogue.
#include "signal/TBeatClassification.h"

#include <exception>

inline void registerTestBeatLabels()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The interface tests' main() registers the program's own labels.
    try {
        TBeatClassification::getBasicTypeLabel(0);
        return;
    } catch (const std::exception&) {
    }
    static const char* const labels[] = {"Normal", "Ventricular", "Fusión", "Supra ventricular",
                                         "Indeterminado"};
    for (int type = 0; type < 5; ++type)
        TBeatClassification::setBasicTypeLabel(type, labels[type]);
    TBeatClassification::rrSubtypeLabels = {"RR indeterminado", "RR prematuro", "RR compensatorio",
                                            "RR normal"};
}

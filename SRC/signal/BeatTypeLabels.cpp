/*
 * Gives the translated labels of the basic beat types and writes them, with the four RR subtype
 * labels, into TBeatClassification's shared tables. The labels are looked up in the run's current
 * translation at the time of the call.
 */
#include "signal/BeatTypeLabels.h"

#include "platform/i18n/Translation.h"
#include "signal/TBeatClassification.h"

std::string getBeatTypeLabel(int type)
{
    static const char* const codes[] = {"%N", "%V", "%F", "%S", "%U"};
    // Types outside 0 to 4 have no code and get an empty label.
    if (type < 0 || type > 4)
        return "";
    return i18n::translateIn(i18n::kDomainTypeLabels, codes[type]);
}

void registerBeatTypeLabels()
{
    for (int type = 0; type < TBeatClassification::basicTypeCount; ++type)
        TBeatClassification::setBasicTypeLabel(type, getBeatTypeLabel(type).c_str());
    static const char* const rr[] = {"RR indeterminado", "RR prematuro", "RR compensatorio",
                                     "RR normal"};
    // The four RR texts are message ids in the default domain, stored at indexes 0 to 3 in the
    // order listed.
    for (int i = 0; i < 4; ++i)
        TBeatClassification::rrSubtypeLabels[i] = i18n::translateIn(i18n::kDomainDefault, rr[i]);
}

#pragma once
// Adds a patient and a study with the given state to a folder database, the
// way the new-study road does, and closes the study again.
#include "platform/base/FixedText.h"
#include "signal/BeatTypeLabels.h"
#include "signal/TBeatClassification.h"
#include "study/TErgoDatabase.h"
#include "support/RecordingSummary.h"


namespace shelltest {

inline int addStudy(TErgoDatabase& db, const char* surname, const char* name, const char* dateTime, int status,
                    const char* type = "TREADMILL")
{
    // No study opens before the beat-type labels are registered.
    try {
        TBeatClassification::getBasicTypeLabel(0);
    } catch (const std::exception&) {
        registerBeatTypeLabels();
    }
    PatientData patient;
    fixedtext::store(patient.surname, surname);
    fixedtext::store(patient.name, name);
    db.addPatient(&patient);
    StudySummary summary = recordingSummary(type);
    summary.status = status;
    fixedtext::store(summary.studyDateTime, dateTime);
    TErgoStudy* study = db.createStudy(&summary);
    db.closeStudy(study);
    return summary.id;
}

}  // namespace shelltest

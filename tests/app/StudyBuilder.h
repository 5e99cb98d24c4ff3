#pragma once
// Adds a patient and a study with the given state to a folder database, the
// way the new-study road does, and closes the study again; and a fixture
// with an empty folder database of its own for the study lists.
#include "platform/base/FixedText.h"
#include "platform/config/TIniConfiguration.h"
#include "signal/BeatTypeLabels.h"
#include "signal/TBeatClassification.h"
#include "study/TErgoDatabase.h"
#include "study/TVclErgoDatabase.h"
#include "support/RecordingSummary.h"
#include "support/TempDir.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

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

// An empty folder database installed as the program's, with screen
// settings of its own.
class TScratchDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", temp.file("settings").c_str(), 1);
        std::filesystem::create_directories(temp.file("db"));
        db = std::make_unique<TVclErgoDatabase>(temp.file("db"), std::make_unique<TIniConfiguration>(temp.file("DB.ini")));
        ErgoDatabase = db.get();
    }
    void TearDown() override { ErgoDatabase = nullptr; }

    TTempDir temp;
    std::unique_ptr<TVclErgoDatabase> db;
};

// The study numbers in the first column, in the order listed.
inline std::vector<int> listedIds(const QTreeWidget& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        out.push_back(list.topLevelItem(i)->text(0).toInt());
    }
    return out;
}

}  // namespace shelltest

#pragma once
// A folder database in a temporary folder with its own settings, and the
// new-study road of the interface: the patient first, then the study.
#include "platform/config/TIniConfiguration.h"
#include "signal/BeatTypeLabels.h"
#include "signal/TBeat.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"
#include "study/TXmlFileErgoEventList.h"
#include "study/TZipFileCreator.h"
#include "support/RecordingSummary.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class StudyDatabaseFixture : public ::testing::Test {
protected:
    std::unique_ptr<TVclErgoDatabase> openDatabase(const TTempDir& folder)
    {
        return std::make_unique<TVclErgoDatabase>(folder.path().string(),
                                                  std::make_unique<TIniConfiguration>(config.path() / "DB.ini"));
    }
    static void SetUpTestSuite()
    {
        // Start-up registers the beat-type labels once per run; every
        // classification the database makes needs them.
        static bool registered = false;
        if (!registered) registerBeatTypeLabels();
        registered = true;
    }
    void SetUp() override { db = openDatabase(dir); }

    // What the new-study road does: the patient first, then the study.
    TErgoStudy* newStudy(const char* surname)
    {
        PatientData p;
        fixedtext::store(p.name, "Ana");
        fixedtext::store(p.surname, surname);
        db->addPatient(&p);
        StudySummary s = recordingSummary();
        fixedtext::store(s.studyDateTime, "20261212101500");
        fixedtext::store(s.doctorName, "Dr. Pérez");
        return db->createStudy(&s);
    }

    // Studies recorded and processed, one per surname, numbered from 1 in
    // an empty folder.
    void recordProcessedStudies(std::initializer_list<const char*> surnames)
    {
        for (const char* surname : surnames) {
            TErgoStudy* study = newStudy(surname);
            record(study, 1000);
            study->status = PROCESSED_STUDY;
            db->saveStudy(study);
            db->closeStudy(study);
        }
    }

    static void record(TErgoStudy* study, int frames)
    {
        std::vector<short> data(static_cast<size_t>(frames) * 13);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<short>(i % 700 - 350);
        study->signal->appendData(data.data(), static_cast<unsigned>(data.size() * sizeof(short)));
        for (int b = 0; b < 3; ++b) {
            TBeat beat(0, study->signal);
            beat.time = 0.5 + b;
            beat.duration = 0.1;
            study->beats->addBeat(beat);
        }
        TErgoEvent* e = study->events->addEvent();
        e->position = 1;
        e->duration = 7;
        study->events->save();
    }

    // A backup of the studies' files as they lie, damaged ones too, as the
    // version before made it (a backup now refuses a study the restore
    // would refuse).
    void archiveAsFound(const std::vector<int>& ids, const std::string& path)
    {
        TZipFileCreator zip;
        std::string comment = "[ergoArchive]";
        for (int id : ids) {
            for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
                std::error_code ec;
                if (std::filesystem::is_regular_file(db->studyPath(id, ext), ec)) zip.AddFile(db->studyPath(id, ext));
            }
            comment += "\nStudyID=" + std::to_string(id);
        }
        zip.SetComment(comment + "\n \n");
        zip.SaveToFile(path);
    }

    TTempDir dir;
    TTempDir config;
    std::unique_ptr<TVclErgoDatabase> db;
};

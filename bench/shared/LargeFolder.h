#pragma once
// A folder database of 10,000 processed studies and their 10,000 patients
// (or as many as asked: 50,000 is a busy laboratory's decade), written
// straight into the index files: what a busy workstation holds after some
// years. With `studyFiles` each study also has its seven files
// in the folder (empty), as on a real workstation, where a start walks
// them all; without, its study file alone (empty): a start takes out of the
// list a study none of whose files is in the folder. Removed when the
// object goes.
#include "platform/base/FixedText.h"
#include "platform/xml/TXmlDocument.h"
#include "study/StudyFiles.h"
#include "study/StudyRecords.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace benchsupport {

namespace fs = std::filesystem;

struct TLargeFolder {
    fs::path folder;
    explicit TLargeFolder(bool studyFiles = false, int studies = 10000)
    {
        folder = fs::temp_directory_path() / ("orvanta-bench-db-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        TXmlDocument studyIndex;
        TXmlDocument::create(studyIndex, "studyTable");
        TXmlDocument patients;
        TXmlDocument::create(patients, "patientTable");
        for (int id = 1; id <= studies; ++id) {
            StudySummary s;
            s.id = s.patientId = id;
            s.status = PROCESSED_STUDY;
            fixedtext::store(s.studyDateTime, "20261212101500");
            fixedtext::store(s.ECGSampleFormat, "signed short");
            fixedtext::store(s.ECGChannels, "13");
            fixedtext::store(s.ECGSamplingRate, "250");
            fixedtext::store(s.ECGResolution, "10");
            fixedtext::store(s.ECGGainMin, "-2.00");
            fixedtext::store(s.ECGGainMax, "2.00");
            fixedtext::store(s.doctorName, "Dr. Pérez");
            fixedtext::store(s.conclusion, "{\\rtf1\\ansi Prueba ergométrica suficiente, sin cambios del ST.}");
            pugi::xml_node e = studyIndex.root().append_child("study");
            studyfiles::writeStudyElement(e, s);
            e.append_child("protocol").append_attribute("type") = "TREADMILL";
            PatientData p;
            p.id = id;
            fixedtext::store(p.name, "Ana María");
            fixedtext::store(p.surname, "García " + std::to_string(id));
            fixedtext::store(p.city, "Córdoba");
            studyfiles::writePatientElement(patients.root().append_child("patient"), p);
            char stem[16];
            std::snprintf(stem, sizeof stem, "%08d", id);
            const fs::path base = folder / stem;
            for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
                if (studyFiles || ext == std::string_view(".study")) std::ofstream(fs::path(base).concat(ext));
            }
        }
        studyIndex.saveFile((folder / "STUDIES").string());
        patients.saveFile((folder / "PATIENTS").string());
    }
    ~TLargeFolder()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

}  // namespace benchsupport

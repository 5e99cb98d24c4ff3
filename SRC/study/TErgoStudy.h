#pragma once
// The in-memory document of one stored study: numbers, status, text fields,
// the six open study files, results, the protocol as run, risk factors,
// registered analyses and observers. Made and destroyed only by the
// database, which also opens its files and registers its analyses.
#include "study/IErgoStudyObserver.h"
#include "study/StudyRecords.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

template <typename T>
class TRawFileSignal;
class TRawFileBeatList;
class TRawFileBeatClassification;
class TErgoResultSet;
class TErgoProtocol;
class TErgoAnalysis;
class TXmlFileErgoEventList;
class TXmlFileErgoReportData;

class TErgoStudy {
public:
    TErgoStudy();
    ~TErgoStudy();
    TErgoStudy(const TErgoStudy&) = delete;
    TErgoStudy& operator=(const TErgoStudy&) = delete;

    int32_t id = 0;
    int32_t patientId = 0;
    int32_t status = NEW_STUDY;
    // The 24 text fields of the study and its patient ("doctorName",
    // "patient/surname", ...).
    std::map<std::string, std::string> demographics;
    // Not owned: the database registers and deletes them.
    std::map<std::string, TErgoAnalysis*> analyses;

    // The six study files, set and deleted by the database.
    TRawFileSignal<short>* signal = nullptr;
    TRawFileBeatList* beats = nullptr;
    TRawFileBeatClassification* classification = nullptr;
    TRawFileSignal<short>* averages = nullptr;
    TXmlFileErgoEventList* events = nullptr;
    TXmlFileErgoReportData* reportData = nullptr;

    TErgoResultSet* results = nullptr;  // owned
    char studyDateTime[16] = {};        // "yyyymmddhhnnss"
    char recordingDateTime[16] = {};
    bool analyzed = true;
    TErgoProtocol* protocol = nullptr;  // owned: the protocol as run
    std::vector<RiskFactorData> riskFactors;

    // Throws ETextError "ya existe un análisis registrado con el mismo
    // nombre" for a name already registered.
    void registerAnalysis(const char* name, TErgoAnalysis* analysis);
    // Case-sensitive; null when absent.
    TErgoAnalysis* getAnalysis(const char* name) const;

    void addObserver(IErgoStudyObserver* observer);
    void removeObserver(IErgoStudyObserver* observer);
    void notifyBeatsChanged();
    void notifyAnalysisDone();

private:
    template <typename Call>
    void notify(Call call);

    std::vector<IErgoStudyObserver*> observers;
};

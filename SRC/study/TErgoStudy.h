#pragma once
// The in-memory document of one stored study: numbers, status, text fields,
// the six open study files, results, the protocol as run, risk factors,
// registered analyses and observers. Made and destroyed only by the
// database, which also opens its files and registers its analyses.
#include "engine/TErgoRecording.h"
#include "study/IErgoStudyObserver.h"
#include "study/StudyRecords.h"

#include <cstdint>
#include <functional>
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
class TBeat;
class IErgoAnalyzerObserver;

class TErgoStudy : public TErgoRecording {
public:
    TErgoStudy();
    ~TErgoStudy();
    TErgoStudy(const TErgoStudy&) = delete;
    TErgoStudy& operator=(const TErgoStudy&) = delete;

    int32_t id = 0;
    int32_t patientId = 0;
    int32_t status = NEW_STUDY;
    // demographics, signal, beats, averages, results, recordingDateTime
    // and protocol come from TErgoRecording.
    // Not owned: the database registers and deletes them.
    std::map<std::string, TErgoAnalysis*> analyses;

    // The six study files (signal, beats and averages among the recording's
    // parts), set and deleted by the database. results and protocol are
    // owned.
    TRawFileBeatClassification* classification = nullptr;
    TXmlFileErgoEventList* events = nullptr;
    TXmlFileErgoReportData* reportData = nullptr;

    char studyDateTime[16] = {};  // "yyyymmddhhnnss"
    bool analyzed = true;
    // Opened only to be looked at, or from a folder or files that cannot be
    // written: every edit and every save is refused with readOnlyMessage.
    bool readOnly = false;
    static constexpr const char* readOnlyMessage =
        "El estudio está abierto solo para lectura: no se pueden guardar cambios.";
    // Why this study is read-only, when it says more than readOnlyMessage
    // (a folder opened for review only); translated.
    std::string readOnlyReason;
    // Throws EAppError with readOnlyReason, or else the translated
    // readOnlyMessage, for a read-only study.
    void refuseIfReadOnly() const;
    // Refuses a change of the study, before anything of it is made: a
    // read-only study as refuseIfReadOnly does, and a study whose folder
    // may not be written now with beforeWrite's refusal.
    void refuseChange() const;
    std::vector<RiskFactorData> riskFactors;
    // What opening had to leave out of damaged files (beats beyond the
    // recording, class entries naming no beat), for the caller to tell the
    // operator; empty for a sound study.
    std::vector<std::string> openingWarnings;
    // What the operator is told, translated, when opening left out an event
    // file it could not read (the study then opens without events): where
    // the damaged file was kept; empty when the events were read.
    std::string damagedEventsNote;

    // Throws ETextError "ya existe un análisis registrado con el mismo
    // nombre" for a name already registered.
    void registerAnalysis(const char* name, TErgoAnalysis* analysis);
    // Case-sensitive; null when absent.
    TErgoAnalysis* getAnalysis(const char* name) const;

    // Runs every registered analysis over the classification and marks them
    // up to date; progress may be null.
    void analyze(IErgoAnalyzerObserver* progress);

    // Beat edits of the review. Each keeps the beat file, the classes and
    // the RR values consistent, marks the analyses out of date and notifies
    // the observers once; an index that names no suitable beat changes
    // nothing. Indexes are positions in the beat list. A study that may not
    // be changed (refuseChange) is refused before anything moves; a write
    // refused once the edit is made leaves both files as they were and
    // keeps the edit in memory, stored by the next edit or the closing, and
    // reaches the caller after the observers.
    void deleteBeat(int index);
    void deleteBeats(const int* indices, int count);
    void undeleteBeat(int index);
    void reclassifyBeat(int index, const char* label);
    void reclassifyBeats(const int* indices, int count, const char* label);
    void reclassifyClass(int classId, const char* label);
    void reclassifyClasses(const int* classIds, int count, const char* label);
    // Moves one valid beat to the false beats; false when it was not valid.
    bool removeBeat(const TBeat& beat);
    // Gives every beat record of a classified study the class that holds
    // it, and the RR values the edit gave it, as opening a study does: an
    // edit places the classes before the beat file, and a kill between the
    // two leaves the beat file behind. Answers how many beats moved; what
    // the mend changed is stored.
    int32_t mendBeatClasses();
    // Beats that opening moved with mendBeatClasses, for the window to tell.
    int32_t mendedBeats = 0;
    // Writes the review's work that is not on disk yet, as closing does: a
    // beat edit a refused write kept in memory (the beat list and its
    // classes, stored as one), changed classes and a changed event list;
    // what is stored already is not written again, and nothing unchanged
    // is said, and a read-only study writes nothing.
    // Every part is tried. What failed is thrown in one text, a line a part:
    // when every failure was a write the system refused for one cause, as
    // a write error with that cause and folder (the lines say only what
    // was not saved); otherwise as a plain error, each line with its cause.
    void saveReviewWork();
    // Called before each write of the study's files (the beat edits, the
    // review's work, the events and report data of a study the database
    // opened); throws when the folder may not be written (the database's
    // lock was lost). None: nothing to check.
    std::function<void()> beforeWrite;
    // The operator chose to close the study without the work a refused
    // write kept in memory: from now on nothing of it is written, neither
    // by saveReviewWork nor by the files' own closing, and the stored files
    // stay as they are.
    void giveUpReviewWork();

    // The test's end-of-stage events go to the event list; the study is
    // saved through the installed database (none: nothing is saved).
    void addTestEvent(double position, double duration, const std::string& description, bool showReport) override;
    void saveTestEvents() override;
    void saveDuringTest() override;

    void addObserver(IErgoStudyObserver* observer);
    void removeObserver(IErgoStudyObserver* observer);
    void notifyBeatsChanged();
    void notifyAnalysisDone();

private:
    bool nextValidBeat(int index, TBeat& out);
    bool previousValidBeat(int index, TBeat& out);
    void setEditRR(TBeat& later, const TBeat* earlier);
    void takeOutOfClass(const TBeat& beat);
    void updateClassRR(const TBeat& beat);
    // Stores a finished beat edit, the classes first, and notifies.
    void storeEdit();
    // The beat list's waiting edit and the changed classes, stored as one.
    void storeBeatsAndClasses();
    void storeClasses();

    template <typename Call>
    void notify(Call call);

    std::vector<IErgoStudyObserver*> observers;
    bool reviewWorkGivenUp = false;
};

#pragma once
// The database and configuration interface every subsystem uses: studies,
// patients, reference tables, configuration keys, report-option defaults,
// archives and imports. One implementation (the folder database) and one
// instance, reached through ErgoDatabase.
#include "study/StudyRecords.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

template <typename T>
class TRawFileSignal;
class TSignal;
class TErgoStudy;
class TErgoProtocol;

// What the last restore did with each study its archive lists, for the
// operator: the studies brought in by their new numbers, those left out as
// the archive holds them, and why.
enum class TRestoreFault {
    None,
    // The archive's entries of the study do not give back what they claim,
    // or one is missing: the backup is damaged.
    DamagedArchive,
    // The archive itself cannot be opened or read.
    UnreadableArchive,
    // The entries are whole but the study's data are not valid: what opening
    // refuses, or files that contradict each other.
    InvalidData,
    // The disk had no room: the restore stopped there.
    DiskFull,
    // Any other failure, which stopped the restore.
    Failed,
    // Not tried: the restore had stopped before it.
    NotReached,
};

struct TRestoredStudy {
    int archiveNumber = 0;
    // 0 when the study was not brought in.
    int newNumber = 0;
    // The patient (name, a blank, surname) and the 14 digits of the test's
    // date and time as the archive holds them; empty when they cannot be
    // read.
    std::string patient;
    std::string studyDateTime;
    TRestoreFault fault = TRestoreFault::None;
    // The cause as the file classes give it, naming the archive's entry.
    std::string detail;
    // What opening left out of a study brought in, in the operator's
    // language.
    std::vector<std::string> notes;
};

struct TRestoreReport {
    // In the archive's order.
    std::vector<TRestoredStudy> studies;
    // What ended the restore as a whole (TRestoreFault::None when it ran
    // through); the detail and, for a full disk, the folder to free; for a
    // write the system refused for another cause, that cause (an errno
    // value, else 0) and the folder it was refused in, in fullFolder too.
    TRestoreFault stopped = TRestoreFault::None;
    std::string stopDetail;
    std::string fullFolder;
    int stopError = 0;
};

class TErgoDatabase {
public:
    // Tables edited in place by the dialogs that show them.
    std::vector<RiskFactorData> riskFactors;
    std::vector<HeadingData> headings;
    std::vector<AcqTemplateData> acqTemplates;
    std::vector<std::string> plans;
    std::vector<std::string> doctors;
    std::vector<std::string> refers;
    std::vector<std::string> treatment;
    std::vector<std::string> medication;
    std::vector<std::string> comments;
    TRestoreReport lastRestore;
    // What the last import left out, in the operator's language: entries
    // under the study's names that are not regular files (said whether the
    // study came in or not), then what opening left out of the study it
    // brought in; empty when nothing was.
    std::vector<std::string> lastImportNotes;

    virtual ~TErgoDatabase() = default;

    virtual TErgoStudy* createStudy(StudySummary* summary) = 0;
    // Opens for review; read-only (see TErgoStudy::readOnly) when the folder
    // or a study file cannot be written.
    virtual TErgoStudy* openStudy(int id) = 0;
    // Opens a study that is only looked at: nothing is written, neither at
    // opening nor at closing.
    virtual TErgoStudy* openStudyReadOnly(int id) = 0;
    virtual void saveStudy(TErgoStudy* study) = 0;
    // Saves what changed of the classification and the events and frees the
    // study; when a save fails the study is still closed and ETextError
    // tells the caller what was not saved.
    virtual void closeStudy(TErgoStudy* study) = 0;
    virtual void deleteStudy(int id) = 0;
    virtual bool isStudyOpen(int id) = 0;
    virtual void rebuildStudyIndex() {}
    virtual void rebuildPatientIndex() {}
    // "Restablecer datos": both indexes made again from the folder's files,
    // as one change. The files are read inside readAside, which runs what it
    // is given (on a thread of its own, so the interface keeps turning) and
    // returns when it is done; progress is called from there with how many
    // of the files to read were read. What is then written, both indexes or
    // neither, is written from the caller's thread.
    using TReadAside = std::function<void(const std::function<void()>&)>;
    using TProgress = std::function<void(size_t done, size_t total)>;
    virtual void rebuildIndexes(const TReadAside& readAside, const TProgress& progress)
    {
        (void)progress;
        readAside([] {});
        rebuildStudyIndex();
        rebuildPatientIndex();
    }
    // In a program that only reviews the folder while another one writes
    // it: the study and patient indexes as the folder holds them now, when
    // they changed since they were read. Nothing in any other program.
    virtual void reloadIndexes() {}
    // The same for a list filled from the indexes at once: fill runs when
    // they are read, and the memory the reading freed goes back to the
    // system only after it, so the list is made in memory the program
    // already has rather than in fresh pages.
    virtual void reloadIndexesAndFill(const std::function<void()>& fill)
    {
        reloadIndexes();
        fill();
    }
    virtual bool getFirstStudy(StudySummary* out) = 0;
    virtual bool getNextStudy(StudySummary* out) = 0;
    virtual int createSignalFile(TErgoStudy* study) = 0;
    virtual TRawFileSignal<short>* openSignalFile(int number) = 0;
    virtual void closeSignalFile(TSignal* signal) = 0;
    virtual bool deleteSignalFile(int number) = 0;
    virtual bool renameSignalFile(int from, int to) = 0;
    virtual void addPatient(PatientData* record) = 0;
    virtual void updatePatient(const PatientData* record) = 0;
    virtual void deletePatient(int id) = 0;
    virtual bool getPatient(int id, PatientData* out) = 0;
    virtual bool getFirstPatient(PatientData* out) = 0;
    virtual bool getNextPatient(PatientData* out) = 0;
    virtual bool getProtocol(const char* name, TErgoProtocol* out) = 0;
    virtual void setProtocol(const char* name, const TErgoProtocol* protocol) = 0;
    virtual void deleteProtocol(const char* name) = 0;
    virtual const char* getFirstProtocolName(int type) = 0;
    virtual const char* getNextProtocolName(int type) = 0;
    // The reference tables (letterheads, acquisition templates, pick lists,
    // colours, protocols) as the folder holds them now, when another
    // program may have written them since they were read (this program
    // took the folder's lock again since): an editor of a table calls it
    // before it shows the table, so it shows and changes the table as
    // stored. Throws when a table cannot be read.
    virtual void readTablesAgain() {}
    // How often the tables were read: an editor whose save was refused
    // compares it with the count before, and when they were read again
    // (a save whose copy another program may have overtaken reads them
    // again and refuses), it shows the table as stored now.
    virtual unsigned tablesReadCount() const { return 0; }
    // Each save of a table is refused, the tables read again, when the
    // folder's lock was taken again since they were read: the copy in
    // memory may then hide another program's changes.
    virtual void saveHeadings() {}
    virtual void saveAcqTemplates() {}
    virtual const char* getFirstAcqTemplateName() = 0;
    virtual const char* getNextAcqTemplateName() = 0;
    virtual void saveAuxTables() {}
    virtual void savePlans() {}
    virtual void saveDoctors() {}
    virtual void saveRefers() {}
    virtual void saveTreatment() {}
    virtual void saveMedication() {}
    virtual void saveComments() {}
    virtual EcgColorData* getColorGroup(const char*) { return nullptr; }
    virtual void saveColors() {}
    // Configuration keys (see platform/config/IConfiguration.h): values come
    // back whole as strings rather than into a caller's buffer.
    virtual std::string getDefaultConfig(const char* key) = 0;
    virtual std::string getConfig(const char* key) = 0;
    virtual void setConfig(const char* key, const char* value) = 0;
    virtual bool getConfigBool(const char* key) = 0;
    virtual void setConfigBool(const char* key, bool value) = 0;
    // The keys one action sets, written together (see IConfiguration).
    virtual void setConfigs(const std::vector<std::pair<std::string, std::string>>& values) = 0;
    // The starting report options of new studies, written to their file
    // at once (all of one choice together); a refused write throws and
    // leaves them as stored.
    virtual void setDefaultReportOption(const char* key, const char* value) = 0;
    virtual void setDefaultReportOptions(const std::vector<std::pair<std::string, std::string>>& values) = 0;
    virtual std::string getDefaultReportOption(const char* key) = 0;
    virtual void archiveStudies(const std::vector<std::string>& ids, const char* zipPath) = 0;
    // Fills lastRestore, also when it throws.
    virtual int restoreArchive(const char* zipPath) = 0;
    virtual void importStudyFiles(const char* pattern) = 0;
};

// The application's one database; created with the main window.
extern TErgoDatabase* ErgoDatabase;

#pragma once
// The folder database: index files, reference tables and study files in
// one folder, configuration in the user's settings store.
#include "engine/TErgoProtocol.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/TFolderLock.h"
#include "study/ReferenceTables.h"
#include "study/TErgoDatabase.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IConfiguration;
class TErgoResultSet;
class EOpenError;
class TZipFileExtractor;
class TRawFileBeatList;
class TRawFileBeatClassification;
class TXmlFileErgoEventList;
class TXmlFileErgoReportData;
namespace studyfiles {
struct TEcgHeaderListing;
}

class TVclErgoDatabase : public TErgoDatabase {
public:
    // The user's database folder and configuration store. The folder is not
    // created here: a missing folder ends the construction with the file
    // creation error of the first table written.
    TVclErgoDatabase();
    // Another folder and store (tests, tools).
    TVclErgoDatabase(std::string folder, std::unique_ptr<IConfiguration> config);
    ~TVclErgoDatabase() override;

    // $ORVANTA_DATABASE_DIR, else $XDG_DATA_HOME (or ~/.local/share)
    // followed by Quorix/OrvantaVevavidevo.
    static std::string defaultFolder();

    const std::string& getFolder() const { return folder; }
    // True when another program was writing the folder when this object
    // opened it. One program writes a folder at a time: each keeps its own
    // copy of the indexes and rewrites them whole, so a second writer would
    // drop the first one's studies from the list. This object then works on
    // the folder as on one it cannot write, for its whole life: studies
    // open for review only, every change is refused, and nothing is
    // written, neither at opening nor at closing.
    bool inUseByAnotherProgram() const;
    // That program, as far as it names itself.
    const TFolderLock::THolder& otherProgram() const { return folderLock->holder(); }
    // True when the folder's lock could not be taken (see
    // TFolderLock::TProblem), a folder this object could not write when it
    // opened it among them: this object cannot make sure it is the only
    // writer, and works on the folder as in the case above.
    bool lockUnusable() const;
    // True when the lock file was deleted, renamed or replaced while this
    // object wrote the folder and the lock could not be taken again: from
    // then on it works on the folder as in the cases above.
    bool lockLost() const;
    // Any of them: the folder is open for review only, for the rest of this
    // object's life.
    bool reviewOnly() const;
    // True when another folder than the one this object opened was found at
    // its path when a change was last asked for (the folder moved away and
    // an empty one mounted or made there): nothing is written until the
    // folder opened is back at its path, and every change is refused
    // meanwhile.
    bool folderReplaced() const;
    // Whether another folder lies at the folder's path now (looked at
    // again): what a file of it was read or written as says nothing of
    // the file.
    bool folderSwappedNow() const;
    // True when the lock file could not be looked at when a change was last
    // asked for (a failing disk, a share that lost its server): that change
    // is refused with the disk's cause, and the next one looks again.
    bool lockUnseen() const;
    // Whether this object writes the folder now: it is not review-only, the
    // folder at its path is the one it opened, and the lock file at the
    // name is still the one it holds (taken again at the name when it is
    // not and can be). Asked before each change.
    bool writesFolder() const;
    // Why, and what the operator can do, translated; empty while this
    // object writes the folder. Every change is refused with this text.
    std::string reviewOnlyText() const;
    // "<folder>/<8-digit number><extension>".
    std::string studyPath(int id, const char* extension) const;
    // What a study is now: its files on disk (which file, its size, its
    // last change), its index entry and its patient as last read, to tell
    // whether another program changed it since.
    std::string studyFilesStamp(int id) const;

    TErgoStudy* createStudy(StudySummary* summary) override;
    TErgoStudy* openStudy(int id) override;
    TErgoStudy* openStudyReadOnly(int id) override;
    void saveStudy(TErgoStudy* study) override;
    void closeStudy(TErgoStudy* study) override;
    void deleteStudy(int id) override;
    bool isStudyOpen(int id) override;
    void rebuildStudyIndex() override;
    void rebuildPatientIndex() override;
    // Refused, with both lists and both index files as they were, when a
    // file of the folder (the folder's listing among them) cannot be read:
    // such a study is not one that is not whole. A program that only
    // reviews the folder makes the lists in memory and writes nothing.
    void rebuildIndexes(const TReadAside& readAside, const TProgress& progress) override;
    void reloadIndexes() override;
    void reloadIndexesAndFill(const std::function<void()>& fill) override;
    bool getFirstStudy(StudySummary* out) override;
    bool getNextStudy(StudySummary* out) override;
    int createSignalFile(TErgoStudy* study) override;
    TRawFileSignal<short>* openSignalFile(int number) override;
    void closeSignalFile(TSignal* signal) override;
    bool deleteSignalFile(int number) override;
    bool renameSignalFile(int from, int to) override;
    void addPatient(PatientData* record) override;
    void updatePatient(const PatientData* record) override;
    void deletePatient(int id) override;
    bool getPatient(int id, PatientData* out) override;
    bool getFirstPatient(PatientData* out) override;
    bool getNextPatient(PatientData* out) override;
    bool getProtocol(const char* name, TErgoProtocol* out) override;
    void setProtocol(const char* name, const TErgoProtocol* protocol) override;
    void deleteProtocol(const char* name) override;
    const char* getFirstProtocolName(int type) override;
    const char* getNextProtocolName(int type) override;
    void readTablesAgain() override { readAgainIfTakenAgain(); }
    unsigned tablesReadCount() const override { return tablesRead; }
    // How many recording formats and patient numbers of entries the
    // readings of STUDIES judged: the figures of what a start's reading of
    // ten thousand entries costs.
    unsigned formatJudgements() const { return formatsJudged; }
    unsigned patientNumberJudgements() const { return patientNumbersJudged; }
    void saveHeadings() override;
    void saveAcqTemplates() override;
    const char* getFirstAcqTemplateName() override;
    const char* getNextAcqTemplateName() override;
    void saveAuxTables() override;
    void savePlans() override { saveAuxTables(); }
    void saveDoctors() override { saveAuxTables(); }
    void saveRefers() override { saveAuxTables(); }
    void saveTreatment() override { saveAuxTables(); }
    void saveMedication() override { saveAuxTables(); }
    void saveComments() override { saveAuxTables(); }
    EcgColorData* getColorGroup(const char* name) override;
    void saveColors() override;
    std::string getDefaultConfig(const char* key) override;
    std::string getConfig(const char* key) override;
    void setConfig(const char* key, const char* value) override;
    bool getConfigBool(const char* key) override;
    void setConfigBool(const char* key, bool value) override;
    void setConfigs(const std::vector<std::pair<std::string, std::string>>& values) override;
    void setDefaultReportOption(const char* key, const char* value) override;
    void setDefaultReportOptions(const std::vector<std::pair<std::string, std::string>>& values) override;
    std::string getDefaultReportOption(const char* key) override;
    void archiveStudies(const std::vector<std::string>& ids, const char* zipPath) override;
    int restoreArchive(const char* zipPath) override;
    void importStudyFiles(const char* pattern) override;

    // Colour groups by name, in the byte order of the names.
    const char* getFirstColorGroupName();
    const char* getNextColorGroupName();

    // A new study's creation marker is named as the temporary files of a
    // replacement of "<number>.creation" are: its process number tells a
    // start whether the creation still goes on.
    static constexpr const char* kCreationMarker = ".creation";

    // What this start did to the lists that the operator must hear of, in
    // the operator's language as it is when asked, a line a finding: a
    // listed study none of whose files is left in the folder, taken out of
    // the list; files a stopped delete (or creation, restore, import) left
    // that this start could not remove either, with why; a study whose
    // files a start that made the list again (its file unreadable) found
    // and could not list; a risk factor whose state
    // in RISKFACTORS is none; a protocol of PROTOCOLS with a stage value no
    // stage has. Empty when there was nothing.
    std::vector<std::string> startNotes() const;

    // The next free study and patient number: above every study and patient
    // number in use and above every number that has study files in the
    // folder, so a new study never lands on another's files or patient.
    int nextId();
    // The recording header text of a study whose signal is open.
    std::string buildEcgHeader(TErgoStudy* study);
    // Registers the six arrhythmia analyses with the configured limits.
    void attachAnalyses(TErgoStudy* study);

private:
    void construct();
    // Reads STUDIES into the list. An entry holding a date no clock gives
    // (edited by hand, damaged on disk) is listed with the date its study
    // file holds, none when the study file cannot give it, never the
    // damaged one; its number goes into datesMended.
    void loadStudyIndex();
    // The entry's damaged dates taken from its study file; false when both
    // dates are readable.
    bool mendDamagedDates(StudySummary& entry) const;
    // An entry's patient number that is no number, and a recording format
    // no unit records, taken as a rebuild of the list takes them: the
    // study's own number, and the format of its study file when that file
    // gives one opening takes; false when the entry holds neither.
    // soundFormats are entries of the formats found sound in earlier
    // entries of the same reading, a few of them.
    bool mendDamagedValues(StudySummary& entry, pugi::xml_node element,
                           std::vector<StudySummary>& soundFormats) const;
    // Whether the entry's recording format is one a unit records (the
    // format a study's signal is opened in).
    static bool recordableFormat(const StudySummary& entry);
    void saveStudyIndex();
    void loadPatientIndex();
    // The pick lists (plans, doctors...) as their file holds them.
    void loadPickLists();
    void savePatientIndex();
    // The two halves of saveStudyIndex and savePatientIndex, for a change
    // that puts several files in place: the index written and synced
    // beside its file (refused as the save is), then put in place.
    std::unique_ptr<TAtomicFile> prepareStudyIndex();
    std::unique_ptr<TAtomicFile> preparePatientIndex();
    // Puts the index at path (STUDIES or PATIENTS) in place only over the
    // file this object last read or placed there: one another program put
    // there meanwhile is never written over, and the write is refused
    // with its cause (the lock lost, the folder replaced, another hand).
    void placeTable(TAtomicFile& file, const std::string& path);
    // The same for bytes kept of an index (one put back after a refusal);
    // false, errno set, when it could not be.
    bool putTableBack(const std::string& path, const std::string& bytes);
    // After an index's write refused with error: whether the lists must be
    // read again before the next change.
    void noteTableRefused(const std::string& path, int error);
    // The file this object last read or placed at an index's path.
    TFileIdentity& tableOnDisk(const std::string& path);
    // The files a new study makes at its number, under the creation's
    // marker (see TVclErgoDatabaseStudies.cpp).
    class TCreation;
    // Each file made (not opened) is made only while this program may write
    // the folder; with creation, only where no file lies, and known to the
    // creation as its own.
    void createStudyFiles(TErgoStudy* study, const StudySummary& summary, int status, TCreation* creation = nullptr);
    void openStudyFilesReadOnly(TErgoStudy* study, const StudySummary& entry);
    // Whether study id opens for changes; a look at its files or the lock
    // file that the disk refuses refuses the opening (EAppError, the disk's
    // cause), where a study opened read-only on it would stay so.
    bool studyWritable(int id) const;
    // Why a study whose files this user cannot write opens read-only,
    // naming the file or folder and the cause; empty when none is.
    std::string unwritableStudyText(int id) const;
    // Refuses a change when this object does not write the folder now (see
    // writesFolder), saying why.
    void refuseWithoutLock() const;
    TErgoStudy* openStudyAs(int id, bool readOnly);
    // Takes the patient record added for a new study refused half-way
    // (patientAdded, 0 for none) out of PATIENTS again; its files went
    // with its creation. False when PATIENTS could not be written without
    // it: the record stays, in the list as in the file.
    bool discardRefusedStudy(int patientAdded);
    // Whether the study is one createStudy made for a test of this run, not
    // closed yet, and the folder's lock was lost since: the study's own
    // files are still written, the indexes are not (see saveStudy).
    bool keptByItsTest(const TErgoStudy* study) const;
    // Stores a recorded study the new-study road never finished (still new
    // in the index) as any recorded study; a refused write leaves it for
    // the next opening or closing.
    void completeRecordedStudy(TErgoStudy* study);
    // What opening leaves out of a study's beat and class files.
    struct TStudyFileFaults {
        int beatsBeyondRecording = 0;
        // Where the recording ends, in seconds, when beats lie beyond it.
        double recordingEnd = 0.0;
        int classEntriesWithoutBeat = 0;
    };
    TStudyFileFaults checkStudyFiles(TErgoStudy* study, const std::string& beatsPath);
    // What opening left out, as the operator reads it, a line a fault.
    static std::vector<std::string> openingNotes(const TStudyFileFaults& faults);
    // Refuses, naming the file and the reason, a study whose files (found
    // by pathOf from their extension) opening would refuse; answers what
    // opening would leave out of the others. Reads only.
    TStudyFileFaults checkStudyFilesAt(const std::function<std::string(const char*)>& pathOf,
                                       const StudySummary& entry);
    // Refuses a study whose study file contradicts its recording's header.
    static void refuseContradictions(const std::function<std::string(const char*)>& pathOf,
                                     const StudySummary& summary);
    // The same with the header already read.
    static void refuseContradictions(const std::string& studyFile, const std::string& ecgFile,
                                     const studyfiles::TEcgHeaderListing& header, const StudySummary& summary);
    // Refuses what checkStudyFilesAt refuses, reading each file once (the
    // recording's header, the beat times in a few large reads, the class
    // file's records without making its classes), for the listing of many
    // studies. A file that would not open or read throws EOpenError or
    // EReadError, with the system's cause, where checkStudyFilesAt says it
    // as a refusal.
    static void checkWholeStudyFiles(const std::function<std::string(const char*)>& pathOf, const StudySummary& entry);
    // The file objects of a study, made new or opened; the caller owns them.
    TRawFileSignal<short>* createSignal(const std::string& path, const StudySummary& entry);
    TRawFileSignal<short>* openSignal(const std::string& path, const StudySummary& entry);
    TRawFileBeatList* createBeatList(TRawFileSignal<short>* signal, const std::string& path);
    TRawFileBeatList* openBeatList(TRawFileSignal<short>* signal, const std::string& path);
    TRawFileBeatClassification* createClassification(TRawFileSignal<short>* signal, TRawFileBeatList* beats,
                                                     const std::string& path);
    TRawFileBeatClassification* openClassification(TRawFileSignal<short>* signal, TRawFileBeatList* beats,
                                                   const std::string& path);
    TRawFileSignal<short>* createAverages(TRawFileSignal<short>* signal, const std::string& path);
    TRawFileSignal<short>* openAverages(TRawFileSignal<short>* signal, const std::string& path);
    TXmlFileErgoEventList* createEventList(TRawFileSignal<short>* signal, const std::string& path);
    TXmlFileErgoEventList* openEventList(TRawFileSignal<short>* signal, const std::string& path);
    // The event list of a study being opened; a damaged event file is left
    // out (and said in the study's damagedEventsNote).
    TXmlFileErgoEventList* openStudyEvents(TErgoStudy* study, const std::string& path);
    TXmlFileErgoReportData* createReportData(const std::string& path);
    TXmlFileErgoReportData* openReportData(const std::string& path);
    void fillDemographics(TErgoStudy* study, const StudySummary& summary, const PatientData& patient);
    void showOwnRecord(TErgoStudy* study, const StudySummary& own);
    // The list's entry of a study opened for changes (listed as it stood)
    // made to hold what the study shows of its own record (own as the
    // study file holds it).
    void listOwnRecord(const TErgoStudy* study, const StudySummary& listed, const StudySummary& own);
    // A save refused whose putting back was refused too: the study in
    // memory is made to show what its files hold, and EChangeKept says the
    // refusal and which files keep the change.
    [[noreturn]] void refuseKeptChange(TErgoStudy* study, const std::exception_ptr& refusal,
                                       const std::string& refusedFile, bool studyFileKept, bool studyIndexKept,
                                       bool headerKept, bool patientChanged);
    void deleteStudyObjects(TErgoStudy* study);
    // The index entries a study brought in (restore, import) has put in the
    // lists so far: undoing it takes away these and no other.
    struct TAdoptedEntries {
        bool study = false;
        bool patient = false;
    };
    // Answers what opening the study said of it (a damaged event file kept
    // aside), one line a note. A write refused because the folder's lock
    // was away, taken again since, is made again on the lists as they are
    // read then: the study's files hold its number meanwhile.
    // With contents, the study file was written from them, read and judged
    // from the study's own file: the opening takes their results instead
    // of reading them again.
    std::vector<std::string> adoptStudy(int newId, const StudySummary& summary, const PatientData* patient,
                                        TAdoptedEntries& entries, TErgoStudy* contents = nullptr);
    std::vector<std::string> adoptStudyOnce(int newId, const StudySummary& summary, const PatientData* patient,
                                            TAdoptedEntries& entries, TErgoStudy* contents);
    // The results adoptStudyOnce gives the opening of study
    // resultsToAdoptOf, for that opening only.
    std::unique_ptr<TErgoResultSet> resultsToAdopt;
    int resultsToAdoptOf = 0;
    // A study whose files were all put in place before the folder's lock
    // was lost: whole, and listed by the next start (see
    // settleUnlistedNumbers). It stays, and this object lists it for the
    // rest of its run; its own open objects go.
    bool keepPlacedStudy(int id, const StudySummary& summary, const PatientData* patient);
    // Frees the objects of the open study of that number, saving nothing.
    void dropOpenStudy(int id);
    // Refuses a change to the folder when this program cannot write it: a
    // folder without write permission (naming it), or one opened for review
    // only (saying why).
    void refuseUnwritableFolder() const;
    // The reference tables the program writes (protocols, letterheads,
    // acquisition templates, colours, pick lists, and the report option
    // defaults this run left unchanged) as their files hold them; a writer
    // makes the missing ones.
    void loadTables(bool writer);
    static std::string unreadableTableText(const EOpenError& e);
    // Reads the indexes and the tables again when this object took the
    // folder's lock again since it read them: while the lock was away
    // another program may have changed them, and this object's copies,
    // written whole, would hide that. Called where a change begins, before
    // any copy is changed.
    void readAgainIfTakenAgain();
    // Before a table is written from the copy in memory: refuses it when
    // this object does not write the folder, and, when the folder's lock
    // was taken again since the copy was read, reads the indexes and tables
    // again and refuses it, saying why: the copy, changed in place by an
    // editor, may hide what another program wrote while the lock was away.
    void refuseStaleTable();
    // The text saying that a file cannot be opened or written (text with %1
    // for the path, %2 for the cause), with the system's cause (an errno
    // value) in the operator's language.
    static std::string fileRefusal(const char* text, const std::string& path, int error);
    // The same with the cause said already.
    static std::string fileRefusal(const char* text, const std::string& path, const std::string& said);
    // Throws those words: as EDiskRefusal where the cause is the disk's
    // own failure, as EAppError where nothing is at the name.
    [[noreturn]] static void refuseFile(const char* text, const std::string& path, int error);
    // The words for a file that is there and reads but holds what no such
    // file holds (damaged), naming it.
    static std::string damagedFileText(const std::string& path);
    // The first of a study's names (found by pathOf from their extension)
    // that holds something other than a regular file (a pipe, a device, a
    // folder, a link to none), which opening would wait on or read without
    // end; empty when there is none.
    static std::string irregularStudyFile(const std::function<std::string(const char*)>& pathOf);
    // Undoes a study brought in half-way (restore, import): closes it if
    // open, removes the index and patient entries it put in the lists
    // (entries), then the files it placed at its number (placed, paths),
    // and nothing else: an entry or a file at its number that this study
    // did not put there is not its own. While this object does not write
    // the folder (the lock lost, the folder replaced at its path) nothing
    // is removed or written.
    void discardStudy(int id, const std::vector<std::string>& placed, const TAdoptedEntries& entries);
    // Whether a start lists the study of number n that the index does not:
    // its study file with a recording that holds samples or beats, or one
    // that holds no more than a new study's, the study whole
    // (wholeStudySummary). Reads only.
    bool listedByAStart(int n, StudySummary& out);
    // The same for a number a stopped delete, restore or import left,
    // which goes when no start lists it: where a look or a read the
    // judgement needs fails, false with the disk's words in untold, for the
    // number to stay as it is until a start can tell.
    bool listedByAStart(int n, StudySummary& out, std::string& untold);
    // Refuses an index write when the folder's lock was taken again since
    // the lists were read: another program may have written the indexes
    // meanwhile, and the lists in memory, written whole, would drop its
    // work. The next change reads them again first (readAgainIfTakenAgain).
    void refuseStaleLists() const;
    // The refusal of a change whose lists were read again since it began
    // (another program may have written them while the lock was away),
    // said in the same words.
    [[noreturn]] static void refuseChangeAcrossTheLock();
    // The words for a write refused by the folder's own check at the file
    // (the lock file at its name not this program's, another folder at the
    // path): why this program writes no more, or that the change was not
    // saved when it holds the folder again. Empty for any other failure.
    std::string lockCheckRefusalText(const std::exception& e);
    // Removes every file of a study's number (its seven files and the
    // damaged event files set aside), its study file first; answers the
    // paths of those that stayed, separated by ", ". With own, only the
    // files it answers true for (given by their own names). With causes,
    // the disk's words for each that stayed, one a line, and that the next
    // start removes them. The number is marked (mark, where the caller made
    // one, or one made here) as a stopped removal's until every file is
    // gone, so the next start removes what stayed. Where the disk takes no
    // mark, a study file it would not show keeps them all.
    std::string removeStudyFiles(int id, const std::function<bool(const std::string&)>& own = {},
                                 std::string* causes = nullptr, const std::string& mark = {});
    // An empty file whose name the next start takes for a stopped removal
    // of the study's number; its path, or empty where the disk made none.
    std::string markRemoval(int id) const;
    // The files of the numbers on disk that the index does not list. A
    // whole study (its study file and the files opening takes, a new one's
    // recording empty included) is listed. What the program's own stopped
    // actions leave is removed: the file set a kill in the middle of
    // createStudy leaves (its study file holds no more than a new study's,
    // and opening refuses the study),
    // and the files of a number whose study file a
    // stopped delete, restore or import left as a temporary file (stopped:
    // those numbers, ascending), their study file too where one that no
    // start lists stayed; what of them will not go is said in startNotes,
    // and stays marked for the start after, as does the whole number where
    // a look or a read that tells whether a start lists its study fails
    // (said in startNotes too). Any other file that holds samples or beats
    // stays where it is, and so does a study file that holds a test's
    // results or conclusion. The files of a new study whose creation still
    // goes on in another process (its marker's writer lives) are neither
    // listed nor removed; those of one whose creation was stopped (its
    // marker's writer gone) are removed, unless the study is listed. In the
    // program that writes the folder, a recorded study the index lists as
    // less far on than its study file says (new, where a test that recorded
    // on after its program lost the folder's lock left it) is listed as its
    // study file says, when it is whole; and an entry none of whose files
    // is left in the folder is taken out of the list, and said in
    // startNotes; so is an entry whose damaged dates the reading of STUDIES
    // did not list (loadStudyIndex). Writes the study index when it
    // changed the list.
    struct TNumbersOnDisk {
        // The numbers with study files (a damaged event file set aside
        // among them).
        std::vector<int> files;
        // Those whose study file a stopped delete, restore or import left
        // as a temporary file, and the names of those files (a delete's
        // mark among them), which stay until the number is settled.
        std::vector<int> stopped;
        std::vector<std::string> stoppedMarks;
        // Those of a creation going on in another process, and of one
        // stopped.
        std::vector<int> creating;
        std::vector<int> stoppedCreations;
        // Each ascending, each number once.
        void sort();
    };
    void settleUnlistedNumbers(const TNumbersOnDisk& onDisk);
    // The summary of the study of number n as its study file gives it,
    // listed under that number, when the study is whole; false when
    // opening would refuse it. The one rule of wholeness: a start, a
    // rebuild of the index, a restore and an import list a study only when
    // its files pass the same checks. Reads only.
    bool wholeStudySummary(int n, StudySummary& out);
    // The same, except that a file of the study that would not open or read
    // throws EOpenError or EReadError (with the system's cause) rather than
    // answering false. Reads only, and only files: safe beside the object's
    // use on another thread.
    bool readWholeStudy(int n, StudySummary& out) const;
    // What a rebuild of the indexes read from the folder's files.
    struct TRebuiltLists {
        std::vector<TPackedSummary> studies;
        // The patients of the recordings' headers, in name order.
        std::vector<PatientData> headerPatients;
    };
    // Reads the folder for a rebuild; throws (EOpenError, EReadError,
    // EAppError for the folder's listing) when a file cannot be read.
    // Reads only files, never the object's lists.
    TRebuiltLists readRebuiltLists(const TProgress& progress) const;
    // The entries of listed whose number rebuilt lacks, put into rebuilt
    // (in number order) as they stand.
    static void keepListedEntries(std::vector<TPackedSummary>& rebuilt, const std::vector<TPackedSummary>& listed);
    // Every listed study whose patient the patient index lacks gets its
    // patient from its recording's header, in memory and, in the program
    // that writes the folder, in the patient index.
    void takeMissingPatientsFromHeaders();
    // The patient its recording's header names for a study whose patient
    // the index lacks, numbered patientId; false when the header names
    // none or cannot be read.
    bool patientFromHeader(int studyId, int patientId, PatientData& out) const;
    static std::uint64_t largestArchivedSize(const char* extension);
    void checkArchivedStudy(TZipFileExtractor& zip, int oldId);
    std::string tablePath(const char* name) const { return folder + "/" + name; }
    // Which file is at path, its size and its last change; "-;" for none.
    static std::string fileStamp(const std::string& path);
    // The stamps of the two index files together.
    std::string indexesStamp() const;

    std::string folder;
    // Taken first and held for the object's life.
    std::unique_ptr<TFolderLock> folderLock;
    std::vector<TPackedSummary> studies;
    std::vector<TPackedPatient> patients;
    // The files STUDIES and PATIENTS were when the lists were read from
    // them or last written to them (placeTable).
    TFileIdentity studiesOnDisk;
    TFileIdentity patientsOnDisk;
    // An index write was refused for another file at its name while this
    // object held the lock: the lists are read again at the next change.
    bool indexDisplaced = false;
    // What the two index files were on disk when a review-only program last
    // read them, at its start or again.
    std::string indexesReloaded;
    reftables::TProtocolMap protocols;
    reftables::TColorGroups colorGroups;
    size_t studyCursor = 0;
    size_t patientCursor = 0;
    reftables::TProtocolMap::const_iterator protocolCursor;
    size_t acqTemplateCursor = 0;
    reftables::TColorGroups::const_iterator colorGroupCursor;
    std::unique_ptr<IConfiguration> config;
    std::vector<TErgoStudy*> openStudies;
    // The open studies createStudy made in this run.
    std::vector<const TErgoStudy*> createdStudies;
    // The taking of the folder's lock (TFolderLock::timesTaken) under which
    // the indexes and tables this object keeps were read.
    unsigned listsTaken = 0;
    // How often loadTables read the tables.
    unsigned tablesRead = 0;
    // Counted by mendDamagedValues.
    mutable unsigned formatsJudged = 0;
    mutable unsigned patientNumbersJudged = 0;
    std::unique_ptr<TXmlFileErgoReportData> defaultReportOptions;
    // The number of the patient added last while no study has taken it: the
    // new-study road adds the patient and then creates its study, which
    // must get the same number.
    int pendingPatientId = 0;
    // That patient's record as the list held it once added, by which the
    // new study finds it again in lists read again meanwhile.
    PatientData pendingPatient;
    // The patient a refused new study added and could not take out of
    // PATIENTS again: the same record added again (the operator trying the
    // study again) is this one, not a second record of the same person.
    int keptPatientId = 0;
    // The studies this start took out of the list, each as the operator
    // knows it: its number, and its patient's name when the list names one.
    std::vector<std::string> unlistedAtStart;
    // The numbers of the entries whose damaged dates the last reading of
    // STUDIES did not list; and, named as above, those of this start.
    std::vector<int> datesMended;
    std::vector<std::string> datesMendedAtStart;
    // Whether the last reading of STUDIES found a file it could not read,
    // and made the list again from the studies' files.
    bool studyIndexUnreadable = false;
    // The studies a start that made the list again found files of and could
    // not list, each named as above with why.
    std::vector<std::pair<std::string, std::string>> unplacedAtStart;
    // The files a start found left by a stopped removal (a delete, a
    // creation, a restore or an import) and could not remove, with why: the
    // delete's own words, said in startNotes.
    std::vector<std::string> leftAtStart;
    // Why the files of study n do not make a study the list takes, in the
    // program's words: its study file missing or refused, or what opening
    // refuses of its other files.
    std::string unplacedCause(int n);
    // The same for the entries whose patient number or recording format
    // was mended.
    std::vector<int> valuesMended;
    std::vector<std::string> valuesMendedAtStart;
    // The risk factors whose state in RISKFACTORS is none: new studies take
    // them as not stated.
    std::vector<std::string> riskStatesMendedAtStart;
    // The protocols of PROTOCOLS holding a stage value that no stage has:
    // new studies take it as 0.
    std::vector<std::string> protocolsMendedAtStart;
    // The study as the operator knows it, as unlistedAtStart names it.
    std::string listedStudyName(const TPackedSummary& entry) const;
};

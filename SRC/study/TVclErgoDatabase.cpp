#include "study/TVclErgoDatabase.h"

#include "engine/TErgoResultSet.h"
#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/base/NumberText.h"
#include "platform/config/IConfiguration.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileLook.h"
#include "platform/files/FolderNames.h"
#include "platform/files/WriterMark.h"
#include "platform/i18n/FileFailureText.h"
#include "platform/i18n/Translation.h"
#include "platform/xml/TXmlDocument.h"
#include "study/StudyFiles.h"
#include "study/TXmlFileErgoReportData.h"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include <unistd.h>

#include <malloc.h>

namespace fs = std::filesystem;

namespace {

// Whether a regular file is at path; one the disk would not show throws
// EOpenError with the disk's cause, as the opening that reads it would.
bool fileExists(const std::string& path)
{
    struct stat file {};
    return filelook::there(path, file) && S_ISREG(file.st_mode);
}

// What a start, or a reading again before a change, finds at a list's
// name (its identity just taken): a list to read, none (made again from
// the studies' files), or a name the disk would not let be looked at.
enum class TListLook { Read, Remake, Unseen };

TListLook lookAtList(const std::string& path, const TFileIdentity& identity)
{
    if (identity.unseen != 0) return TListLook::Unseen;
    struct stat file {};
    switch (filelook::through(path, file)) {
    case filelook::TFound::File: return S_ISREG(file.st_mode) ? TListLook::Read : TListLook::Remake;
    case filelook::TFound::Nothing: return TListLook::Remake;
    case filelook::TFound::Unknown: break;
    }
    return TListLook::Unseen;
}

// Regular files of the folder with that extension, in name order. One the
// disk would not show throws EOpenError with its cause: left out, a list
// made from them would lose it.
std::vector<std::string> filesWithExtension(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        if (e.path().extension() != extension) continue;
        bool regular = false;
        if (filelook::entry(e, regular) == filelook::TFound::Unknown) {
            throw EOpenError("error opening file", errno, e.path().string());
        }
        if (regular) out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The study files' extensions; a stem of eight digits with one of them is a
// number in use.
const char* const kStudyExtensions[] = {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"};

// Numbers at and above it are the loose signal files of createSignalFile,
// not studies.
constexpr int kSignalFileNumbers = 10000000;

// The study number of a study file's name ("00000042.ecg"); 0 for any
// other name.
int studyFileNumber(std::string_view name)
{
    if (name.size() <= 8) return 0;
    int n = 0;
    for (size_t i = 0; i < 8; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        n = n * 10 + (name[i] - '0');
    }
    const std::string_view ext = name.substr(8);
    if (std::find(std::begin(kStudyExtensions), std::end(kStudyExtensions), ext) == std::end(kStudyExtensions)) return 0;
    return n < kSignalFileNumbers ? n : 0;
}

// The tables the program keeps in the folder beside the study files.
const char* const kTableNames[] = {"STUDIES", "PATIENTS",  "PROTOCOLS",   "HEADINGS",            "ACQTEMPLATES",
                                   "COLORS",  "AUXTABLES", "RISKFACTORS", "DefaultReportOptions"};

// The study number of a name made of eight digits and then exactly ext
// ("00000042.creation"); 0 for any other name.
int numberBefore(std::string_view name, std::string_view ext)
{
    if (name.size() != 8 + ext.size() || name.substr(8) != ext) return 0;
    int n = 0;
    for (size_t i = 0; i < 8; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// The study number of a new study's creation marker
// ("00000042.creation.tmp123.4"); 0 for any other name.
int creationNumber(std::string_view name)
{
    const size_t mark = name.find(".tmp");
    return mark == std::string_view::npos ? 0 : numberBefore(name.substr(0, mark), TVclErgoDatabase::kCreationMarker);
}

// The study number of an event file that opening set aside as damaged
// ("00000042.events.damaged", "00000042.events.damaged2"); 0 for any other
// name.
int setAsideNumber(std::string_view name)
{
    constexpr std::string_view kSetAside = ".events.damaged";
    if (name.size() < 8 + kSetAside.size()) return 0;
    const std::string_view count = name.substr(8 + kSetAside.size());
    if (count.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    return numberBefore(name.substr(0, 8 + kSetAside.size()), kSetAside);
}

// Whether the program writes a file of that name in the folder: a study
// file (of a study or a loose signal file), a new study's creation marker
// or a table. The folder may hold the operator's files too; their
// temporary-looking names are theirs.
bool ownFileName(std::string_view name)
{
    if (std::find(std::begin(kTableNames), std::end(kTableNames), name) != std::end(kTableNames)) return true;
    if (name.size() <= 8 || !std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const std::string_view ext = name.substr(8);
    return ext == TVclErgoDatabase::kCreationMarker ||
           std::find(std::begin(kStudyExtensions), std::end(kStudyExtensions), ext) != std::end(kStudyExtensions);
}

// The study number of a study file's temporary file that a process left
// ("00000042.study.tmp123.4"); 0 for any other name. A study brought in
// keeps one until its study file is in place, and a delete makes one (an
// empty mark, or the study file set aside) before the study leaves the
// list and removes it once every file is gone: the files of a number no
// list shows that such a process left are that action's, stopped.
int stoppedStudyNumber(std::string_view name)
{
    // A staged study file's own temporary ("00000042.study.tmp1.2.tmp1.3")
    // stands for it as well.
    const size_t mark = name.find(".tmp");
    if (mark == std::string_view::npos) return 0;
    const std::string_view target = name.substr(0, mark);
    return target.size() > 6 && target.substr(target.size() - 6) == ".study" ? studyFileNumber(target) : 0;
}

// Whether the creation a marker (a name creationNumber takes) stands for was
// stopped: the writer the marker names is gone, or, for a marker that names
// none (an earlier build's), the process of the number in its name.
bool creationStopped(const std::string& folder, std::string_view name)
{
    switch (writermark::writerOf((folder + "/").append(name))) {
    case writermark::TWriter::Alive: return false;
    case writermark::TWriter::Gone: return true;
    case writermark::TWriter::Unnamed: break;
    }
    return atomicfile::writerGone(folder, name);
}

// Whether file reads whole as the index at path (STUDIES or PATIENTS) is
// read: a whole document whose root is that index's. What a killed swap
// left at an index's temporary name goes back to the index's name only
// then: a file left under a name given again since (an empty one, one
// being written) would replace the index, and every record it holds be
// lost. Nothing is told where the file cannot be read now.
std::optional<bool> readsWholeAsIndex(const std::string& path, const std::string& file)
{
    const std::string name = fs::path(path).filename().string();
    const char* root = name == "STUDIES" ? "studyTable" : name == "PATIENTS" ? "patientTable" : nullptr;
    try {
        TXmlDocument doc;
        return doc.loadFile(file, TXmlDocument::kTextInElements) &&
               (root == nullptr || std::string_view(doc.root().name()) == root);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Ascending, each once.
void sortNumbers(std::vector<int>& numbers)
{
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

// Whether the study of number n has a recording that holds samples, or
// beats: a study that was recorded, not a creation cut short.
bool holdsSamplesOrBeats(const std::string& folder, int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "/%08d", n);
    const auto sizeOf = [&](const char* ext) {
        std::error_code sizeError;
        const std::uintmax_t size = fs::file_size(folder + name + ext, sizeError);
        return sizeError ? std::uintmax_t{0} : size;
    };
    return sizeOf(".ecg") > static_cast<std::uintmax_t>(studyfiles::kEcgHeaderSize) || sizeOf(".beats") > 0;
}

// True for a study file that holds no more than a study has before its
// test: not recorded, without results or a conclusion. A file that would
// not open or read throws EOpenError with the disk's cause.
bool readsAsOnlyANewStudy(const std::string& path)
{
    TXmlDocument doc;
    if (!doc.loadFile(path)) return false;
    try {
        StudySummary s;
        studyfiles::readStudyElement(doc.root(), s);
        if (s.status != NEW_STUDY || !studyfiles::trimmed(fixedtext::read(s.conclusion)).empty()) return false;
        const pugi::xml_node results = xmlnode::firstDescendant(doc.root(), "resultSet");
        return !results || xmlnode::elementChildren(results).empty();
    } catch (const std::exception&) {
        return false;
    }
}

// The same; false for one that cannot be read.
bool holdsOnlyANewStudy(const std::string& path)
{
    try {
        return readsAsOnlyANewStudy(path);
    } catch (const std::exception&) {
        return false;
    }
}

// The study numbers that have study files in the folder, ascending, each
// once. A study being brought in (restore, import) fills its files under
// temporary names first, and a new study makes its creation marker before
// its first file: their numbers are taken too, so that no other program
// gives them to a study of its own meanwhile.
std::vector<int> studyFileNumbers(const std::string& folder)
{
    std::vector<int> numbers;
    foldernames::forEach(folder, [&](std::string_view name) {
        if (const int n = studyFileNumber(name)) {
            numbers.push_back(n);
        } else if (const int created = creationNumber(name)) {
            numbers.push_back(created);
        } else if (const size_t mark = name.rfind(".tmp"); mark != std::string_view::npos) {
            if (const int filling = studyFileNumber(name.substr(0, mark))) numbers.push_back(filling);
        }
    });
    sortNumbers(numbers);
    return numbers;
}

// The numbers of the new studies being created in the folder now, or
// whose creation stopped before they were listed (their markers' writers
// gone): files that are nobody's study yet. A rebuild of the lists leaves
// them out, as a start does; the creation lists its study itself, or takes
// its files away, and a start removes those of one that stopped.
std::vector<int> creationNumbers(const std::string& folder)
{
    std::vector<int> numbers;
    foldernames::forEach(folder, [&](std::string_view name) {
        if (const int created = creationNumber(name)) numbers.push_back(created);
    });
    sortNumbers(numbers);
    return numbers;
}

}  // namespace

std::string TVclErgoDatabase::defaultFolder()
{
    if (const char* dir = std::getenv("ORVANTA_DATABASE_DIR"); dir && *dir) return dir;
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    }
    // Without a home the folder is relative, as when the system cannot tell
    // where the common data folder is.
    return (base.empty() ? std::string() : base + "/") + "Quorix/OrvantaVevavidevo";
}

TVclErgoDatabase::TVclErgoDatabase() : TVclErgoDatabase(defaultFolder(), std::make_unique<TIniConfiguration>())
{
}

TVclErgoDatabase::TVclErgoDatabase(std::string folderPath, std::unique_ptr<IConfiguration> store)
    : folder(std::move(folderPath)), config(std::move(store))
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    construct();
}

void TVclErgoDatabase::construct()
{
    protocolCursor = protocols.end();
    colorGroupCursor = colorGroups.end();
    // Before anything is read: what the folder holds is what its writer
    // left, and a writer is never cleaned up after while it runs.
    folderLock = std::make_unique<TFolderLock>(folder);
    // The lists read below are of this taking of the lock.
    listsTaken = folderLock->timesTaken();
    const bool writer = !reviewOnly();
    config::install(config.get());
    // What a kill in the middle of a save left behind goes, and the walk
    // through the folder (tens of thousands of files after some years)
    // gathers the numbers on disk in passing. The files of a study the other
    // program is creating right now are not leftovers: its creation marker,
    // whose writer lives, is kept and tells them.
    TNumbersOnDisk onDisk;
    if (writer) {
        // A creation's marker names its writer: it is judged here by
        // that, not by the process number in its name alone.
        atomicfile::removeAbandoned(
            folder, [](std::string_view name) { return numberBefore(name, kCreationMarker) == 0 && ownFileName(name); },
            [&](std::string_view name) {
                if (const int n = studyFileNumber(name)) {
                    onDisk.files.push_back(n);
                } else if (const int created = creationNumber(name)) {
                    if (creationStopped(folder, name) && ::unlink((folder + "/").append(name).c_str()) == 0) {
                        onDisk.stoppedCreations.push_back(created);
                    } else {
                        onDisk.creating.push_back(created);
                    }
                } else if (const int setAside = setAsideNumber(name)) {
                    onDisk.files.push_back(setAside);
                }
            },
            [&](std::string_view name) {
                if (const int n = stoppedStudyNumber(name)) onDisk.stopped.push_back(n);
            },
            readsWholeAsIndex,
            // What a stopped delete, restore or import left at its study
            // file's temporary name tells every start until its number is
            // settled: taken away now, a start stopped or refused before
            // then would leave the number's files unmarked for good.
            [&](std::string_view name) {
                const int n = stoppedStudyNumber(name);
                if (n == 0) return false;
                onDisk.stopped.push_back(n);
                onDisk.stoppedMarks.emplace_back(name);
                return true;
            });
    }
    onDisk.sort();
    try {
        // The indexes as this start reads them: the first look at the lists
        // reads them again only when the writer has changed them since.
        if (!writer) indexesReloaded = indexesStamp();
        // A damaged table file leaves its table empty and the start goes on;
        // the loaders say so by answering false.
        loadStudyIndex();
        loadPatientIndex();
        // The parsed indexes of a large folder are tens of megabytes of
        // small blocks; once the records are taken from them they go back
        // to the system instead of staying with the C library for the life
        // of the program. Once for both: the patient index is parsed in the
        // memory the study index left, where fresh pages would each cost a
        // page fault.
        malloc_trim(0);
        settleUnlistedNumbers(onDisk);
        takeMissingPatientsFromHeaders();
        // Never written by the program: the new-study road carries the
        // operator's choices for the next study in this copy, which every
        // new study's file holds.
        reftables::loadRiskFactors(tablePath("RISKFACTORS"), riskFactors, writer, &riskStatesMendedAtStart);
        loadTables(writer);
    } catch (const EOpenError& e) {
        config::install(nullptr);
        throw EAppError(unreadableTableText(e));
    } catch (...) {
        config::install(nullptr);
        throw;
    }
    listsTaken = folderLock->timesTaken();
}

void TVclErgoDatabase::loadTables(bool writer)
{
    ++tablesRead;
    // Every new study copies its protocol; what this start found damaged
    // in the table is said once.
    std::vector<std::string> damagedProtocols;
    reftables::loadProtocols(tablePath("PROTOCOLS"), protocols, writer, &damagedProtocols);
    if (tablesRead == 1) protocolsMendedAtStart = std::move(damagedProtocols);
    reftables::loadHeadings(tablePath("HEADINGS"), headings, writer);
    reftables::loadAcqTemplates(tablePath("ACQTEMPLATES"), acqTemplates, writer);
    reftables::loadColors(tablePath("COLORS"), colorGroups, writer);
    loadPickLists();
    protocolCursor = protocols.end();
    colorGroupCursor = colorGroups.end();
    // Each choice of the defaults is written as it is made: the file holds
    // them all.
    const std::string options = tablePath("DefaultReportOptions");
    // Made new on a look the disk would not answer, the stored defaults
    // would be written over: the start is refused with the disk's cause.
    struct stat stored {};
    const bool there = filelook::there(options, stored) && S_ISREG(stored.st_mode);
    defaultReportOptions = std::make_unique<TXmlFileErgoReportData>(options, writer && !there);
}

std::string TVclErgoDatabase::unreadableTableText(const EOpenError& e)
{
    // A table another user made that this one cannot read: the operator is
    // told which, and why.
    return fileRefusal("No se puede abrir el archivo %1: %2.", e.path(), e.error());
}

void TVclErgoDatabase::readAgainIfTakenAgain()
{
    if (!writesFolder() || (folderLock->timesTaken() == listsTaken && !indexDisplaced)) return;
    // What is read now is of this taking: an index the reading writes (one
    // rebuilt from the studies' files) is not stale.
    const unsigned before = listsTaken;
    const bool displaced = std::exchange(indexDisplaced, false);
    listsTaken = folderLock->timesTaken();
    try {
        // A table this program put at the name whose swap back was refused
        // goes back to what it displaced first: the change it holds was
        // refused.
        if (displaced) {
            atomicfile::putBackDisplaced(tablePath("STUDIES"));
            atomicfile::putBackDisplaced(tablePath("PATIENTS"));
        }
        loadStudyIndex();
        loadPatientIndex();
        malloc_trim(0);
        takeMissingPatientsFromHeaders();
        loadTables(true);
    } catch (const EOpenError& e) {
        // Tried again at the next change.
        listsTaken = before;
        indexDisplaced = displaced;
        throw EAppError(unreadableTableText(e));
    } catch (...) {
        listsTaken = before;
        indexDisplaced = displaced;
        throw;
    }
    studyCursor = 0;
    patientCursor = 0;
}

namespace {

const char* const kChangeAcrossTheLock =
    "Este cambio no se guardó: otro programa pudo modificar la base de datos mientras este programa no tenía su "
    "archivo de bloqueo. Vuelva a hacerlo; este programa leerá antes la base de datos otra vez.";

}  // namespace

void TVclErgoDatabase::refuseStaleLists() const
{
    if (folderLock->timesTaken() == listsTaken) return;
    refuseChangeAcrossTheLock();
}

void TVclErgoDatabase::refuseChangeAcrossTheLock()
{
    throw EAppError(i18n::translate(kChangeAcrossTheLock));
}

std::string TVclErgoDatabase::lockCheckRefusalText(const std::exception& e)
{
    const auto* refused = dynamic_cast<const EWriteError*>(&e);
    if (refused == nullptr || (refused->error() != ENOLCK && refused->error() != ESTALE)) return {};
    return writesFolder() ? i18n::translate(kChangeAcrossTheLock) : reviewOnlyText();
}

void TVclErgoDatabase::refuseStaleTable()
{
    // Takes the lock again at its name when it can.
    refuseUnwritableFolder();
    if (folderLock->timesTaken() == listsTaken) return;
    readAgainIfTakenAgain();
    throw EAppError(i18n::translate(
        "El cambio no se guardó: este programa perdió por un tiempo el archivo de bloqueo de la base de datos y otro "
        "programa pudo modificar la tabla mientras tanto. La tabla se leyó de nuevo tal como está guardada; repita el "
        "cambio."));
}

TVclErgoDatabase::~TVclErgoDatabase()
{
    // Open studies are neither closed nor saved here.
    if (&config::current() == config.get()) config::install(nullptr);
}

bool TVclErgoDatabase::inUseByAnotherProgram() const
{
    return folderLock && folderLock->state() == TFolderLock::TState::HeldElsewhere;
}

bool TVclErgoDatabase::lockUnusable() const
{
    return folderLock && folderLock->state() == TFolderLock::TState::Unusable;
}

bool TVclErgoDatabase::lockLost() const
{
    return folderLock && folderLock->state() == TFolderLock::TState::Lost;
}

bool TVclErgoDatabase::reviewOnly() const
{
    return inUseByAnotherProgram() || lockUnusable() || lockLost();
}

bool TVclErgoDatabase::folderReplaced() const
{
    return folderLock && folderLock->state() == TFolderLock::TState::Held && folderLock->replaced();
}

bool TVclErgoDatabase::folderSwappedNow() const
{
    return !writesFolder() && folderReplaced();
}

bool TVclErgoDatabase::writesFolder() const
{
    if (folderLock && folderLock->state() == TFolderLock::TState::Held) folderLock->confirm();
    return !reviewOnly() && !folderReplaced() && !lockUnseen();
}

bool TVclErgoDatabase::lockUnseen() const
{
    return folderLock && folderLock->state() == TFolderLock::TState::Held && folderLock->lookFailure() != 0;
}

void TVclErgoDatabase::refuseWithoutLock() const
{
    if (writesFolder()) return;
    // A lock file the disk would not let be looked at is the disk's
    // refusal, not the folder's: typed as one, a road that tells the disk's
    // failure from the study's own data never says it as the data's.
    if (lockUnseen()) throw EDiskRefusal(reviewOnlyText(), folderLock->lookFailure());
    throw EAppError(reviewOnlyText());
}

std::string TVclErgoDatabase::fileRefusal(const char* text, const std::string& path, int error)
{
    return fileRefusal(text, path, filefailure::causeText(error));
}

void TVclErgoDatabase::refuseFile(const char* text, const std::string& path, int error)
{
    if (error == 0 || filelook::nothingThere(error)) throw EAppError(fileRefusal(text, path, error));
    throw EDiskRefusal(fileRefusal(text, path, error), error);
}

std::string TVclErgoDatabase::fileRefusal(const char* text, const std::string& path, const std::string& said)
{
    std::string out = i18n::translate(text);
    // The cause first: the path may hold a "%2" of its own.
    if (const size_t at = out.find("%2"); at != std::string::npos) out.replace(at, 2, said);
    if (const size_t at = out.find("%1"); at != std::string::npos) out.replace(at, 2, path);
    return out;
}

std::string TVclErgoDatabase::damagedFileText(const std::string& path)
{
    return filefailure::damagedText(path);
}

namespace {

std::string withArgument(std::string text, const std::string& number, const std::string& value)
{
    const size_t at = text.find(number);
    if (at != std::string::npos) text.replace(at, number.size(), value);
    return text;
}

}  // namespace

std::string TVclErgoDatabase::reviewOnlyText() const
{
    if (lockUnseen()) {
        // A disk error, said as one: the lock is still this program's as
        // far as it knows, and the next change looks at it again.
        std::string text = i18n::translate(
            "Este cambio no se guardó porque no se puede leer el archivo de bloqueo %1 de la base de datos: %2. "
            "Vuelva a hacerlo; este programa leerá otra vez el archivo de bloqueo.");
        // The cause first: the path may hold a "%2" of its own.
        text = withArgument(text, "%2", filefailure::causeText(folderLock->lookFailure()));
        return withArgument(text, "%1", folderLock->path());
    }
    if (folderReplaced()) {
        return withArgument(
            i18n::translate("Este programa no guarda cambios en la base de datos porque la carpeta %1 ya no es la que "
                            "abrió: fue movida o reemplazada (una carpeta compartida que se desconectó, un disco que "
                            "se desmontó). Los vuelve a guardar cuando esa carpeta esté otra vez en su lugar; si no vuelve, "
                            "cierre este programa y vuelva a iniciarlo."),
            "%1", folder);
    }
    if (inUseByAnotherProgram()) {
        return i18n::translate("Este programa abrió la base de datos solo para consulta porque otro programa la estaba "
                               "usando cuando se inició, y no guarda ningún cambio. Para trabajar en ella, cierre el "
                               "otro programa si sigue abierto y vuelva a iniciar este.");
    }
    if (lockLost()) {
        return withArgument(
            i18n::translate("Este programa dejó de guardar cambios en la base de datos porque su archivo de bloqueo %1 "
                            "fue borrado o reemplazado mientras la usaba y no pudo volver a tomarlo: otro programa "
                            "puede estar modificándola. No guarda ningún cambio más. Para trabajar en ella, cierre "
                            "todos los programas que la usan y vuelva a iniciar este."),
            "%1", folderLock->path());
    }
    if (!lockUnusable()) return {};
    using TProblem = TFolderLock::TProblem;
    const TProblem problem = folderLock->problem();
    if (problem == TProblem::FolderNotWritable) {
        return withArgument(
            i18n::translate("Este programa abrió la base de datos solo para consulta porque no puede escribir en la "
                            "carpeta %1 (un disco de solo lectura, o una carpeta en la que este usuario no puede "
                            "escribir), y no guarda ningún cambio. Para trabajar en ella, permita a este usuario "
                            "escribir en la carpeta y vuelva a iniciar este programa."),
            "%1", folder);
    }
    const char* cause = "";
    const char* remedy = "Para trabajar en ella, cierre todos los programas que la usan, borre ese archivo de bloqueo y "
                         "vuelva a iniciar este programa.";
    switch (problem) {
    case TProblem::Directory:
        cause = "el archivo de bloqueo %1 es una carpeta";
        break;
    case TProblem::SymbolicLink:
        cause = "el archivo de bloqueo %1 es un enlace simbólico";
        break;
    case TProblem::NotAFile:
        cause = "el archivo de bloqueo %1 no es un archivo común";
        break;
    case TProblem::NotWritable:
        cause = "este usuario no puede escribir en el archivo de bloqueo %1";
        break;
    case TProblem::NoLocks:
        cause = "el sistema de archivos de la carpeta %1 no admite bloqueos de archivos";
        remedy = "Para trabajar en ella, póngala en una carpeta cuyo sistema de archivos admita bloqueos de archivos "
                 "(un disco de este equipo, o una carpeta compartida con bloqueos) y vuelva a iniciar este programa.";
        break;
    case TProblem::CannotCreate:
    case TProblem::FolderNotWritable:
    case TProblem::None:
        cause = "no se pudo crear el archivo de bloqueo %1";
        remedy = "Para trabajar en ella, libere espacio en el disco o permita escribir en la carpeta, y vuelva a "
                 "iniciar este programa.";
        break;
    }
    const std::string named = problem == TProblem::NoLocks ? folder : folderLock->path();
    std::string text = i18n::translate("Este programa abrió la base de datos solo para consulta porque no puede "
                                       "asegurarse de ser el único que la modifica: %1. No guarda ningún cambio. %2");
    // The remedy first: the folder's name may hold a "%2" of its own.
    text = withArgument(text, "%2", i18n::translate(remedy));
    return withArgument(text, "%1", withArgument(i18n::translate(cause), "%1", named));
}

std::string TVclErgoDatabase::studyPath(int id, const char* extension) const
{
    char name[32];
    std::snprintf(name, sizeof name, "%08d", id);
    return folder + "/" + name + extension;
}

// --- study index -------------------------------------------------------------

void TVclErgoDatabase::loadStudyIndex()
{
    const std::string path = tablePath("STUDIES");
    // Taken before the file is read: a file put at the name while it is
    // read is then not taken for the one read.
    studiesOnDisk = atomicfile::identityOf(path);
    studyIndexUnreadable = false;
    const TListLook look = lookAtList(path, studiesOnDisk);
    if (look == TListLook::Remake) {
        rebuildStudyIndex();
        return;
    }
    // A list the disk would not let be looked at is read as it stands,
    // never made again over it, and looked at and read again before the
    // next change.
    if (look == TListLook::Unseen) indexDisplaced = true;
    studies.clear();
    TXmlDocument doc;
    if (!doc.loadFile(path, TXmlDocument::kTextInElements)) {
        if (look == TListLook::Unseen) return;
        // An index that cannot be read would hide every study and let new
        // studies take numbers whose files exist: rebuild it from the
        // studies' own files instead.
        studyIndexUnreadable = true;
        rebuildStudyIndex();
        return;
    }
    const std::vector<pugi::xml_node> elements = xmlnode::elementChildren(doc.root());
    // Made once at the index's size: ten thousand entries on a busy folder.
    studies.reserve(elements.size());
    datesMended.clear();
    valuesMended.clear();
    StudySummary s;
    std::vector<StudySummary> soundFormats;
    for (pugi::xml_node n : elements) {
        if (std::string_view(n.name()) != "study") continue;
        studyfiles::readStudyElement(n, s);
        if (mendDamagedDates(s)) datesMended.push_back(s.id);
        if (mendDamagedValues(s, n, soundFormats)) valuesMended.push_back(s.id);
        studies.emplace_back(s);
    }
}

namespace {

// Whether the two entries hold the texts of one recording format, byte for
// byte.
bool sameFormatTexts(const StudySummary& a, const StudySummary& b)
{
    const auto same = [](const auto& x, const auto& y) { return std::memcmp(x, y, sizeof x) == 0; };
    return same(a.ECGSampleFormat, b.ECGSampleFormat) && same(a.ECGSamplingRate, b.ECGSamplingRate) &&
           same(a.ECGChannels, b.ECGChannels) && same(a.ECGResolution, b.ECGResolution) &&
           same(a.ECGGainMin, b.ECGGainMin) && same(a.ECGGainMax, b.ECGGainMax);
}

}  // namespace

bool TVclErgoDatabase::mendDamagedValues(StudySummary& entry, pugi::xml_node element,
                                         std::vector<StudySummary>& soundFormats) const
{
    // Judged as the study file's own values are: a patient number read as
    // 0 would show the study without its patient and write 0 into its files
    // at the next save; a format no unit records refuses the opening. Each
    // is judged once: readStudyElement read the patient number whole or as
    // 0, so only a 0 is looked at again, to tell a written 0 from damage;
    // and the entries of a folder hold the formats of its one or two units,
    // in any order, so an entry of a format found sound is sound. A few are
    // kept: the entries of a folder of many formats (made by hand) are
    // judged one by one rather than sought in a long list.
    bool patient = false;
    if (entry.patientId == 0) {
        ++patientNumbersJudged;
        const auto number = numtext::parseIntStrict(xmlnode::childText(element, "patientId"));
        patient = !number || *number < INT32_MIN || *number > INT32_MAX;
    }
    bool format = false;
    if (std::none_of(soundFormats.begin(), soundFormats.end(),
                     [&](const StudySummary& sound) { return sameFormatTexts(entry, sound); })) {
        ++formatsJudged;
        format = !recordableFormat(entry);
        constexpr size_t kSoundFormatsKept = 4;
        if (!format && soundFormats.size() < kSoundFormatsKept) soundFormats.push_back(entry);
    }
    if (!patient && !format) return false;
    // Each study is made under a patient of its own number.
    if (patient) entry.patientId = entry.id;
    if (!format) return true;
    StudySummary own;
    try {
        if (!studyfiles::readCheckedStudySummary(studyPath(entry.id, ".study"), own)) return patient;
    } catch (const std::exception&) {
        return patient;
    }
    // A study file that cannot give one leaves the entry as it is: opening
    // the study says why.
    if (!recordableFormat(own)) return patient;
    fixedtext::store(entry.ECGSampleFormat, fixedtext::read(own.ECGSampleFormat));
    fixedtext::store(entry.ECGSamplingRate, fixedtext::read(own.ECGSamplingRate));
    fixedtext::store(entry.ECGChannels, fixedtext::read(own.ECGChannels));
    fixedtext::store(entry.ECGResolution, fixedtext::read(own.ECGResolution));
    fixedtext::store(entry.ECGGainMin, fixedtext::read(own.ECGGainMin));
    fixedtext::store(entry.ECGGainMax, fixedtext::read(own.ECGGainMax));
    return true;
}

bool TVclErgoDatabase::mendDamagedDates(StudySummary& entry) const
{
    // A date the program cannot read would reach the lists, the study's
    // window and every later write of STUDIES. The study file is the
    // study's record and the list a copy of it: the entry takes its date
    // as a rebuild of the list takes it, or none from a study file that
    // cannot give one (opening that study says why). All zeros is a date
    // never set, as opening takes it.
    const auto damaged = [](const char* date, size_t size) {
        const std::string_view text(date, strnlen(date, size));
        return !studyfiles::validDateTime(text) && text.find_first_not_of("0 ") != std::string_view::npos;
    };
    const bool testDate = damaged(entry.studyDateTime, sizeof entry.studyDateTime);
    const bool recordingDate = damaged(entry.recordingDateTime, sizeof entry.recordingDateTime);
    if (!testDate && !recordingDate) return false;
    StudySummary own;
    try {
        if (!studyfiles::readCheckedStudySummary(studyPath(entry.id, ".study"), own)) own = StudySummary{};
    } catch (const std::exception&) {
        own = StudySummary{};
    }
    if (testDate) std::copy(std::begin(own.studyDateTime), std::end(own.studyDateTime), entry.studyDateTime);
    if (recordingDate) {
        std::copy(std::begin(own.recordingDateTime), std::end(own.recordingDateTime), entry.recordingDateTime);
    }
    return true;
}

void TVclErgoDatabase::saveStudyIndex()
{
    placeTable(*prepareStudyIndex(), tablePath("STUDIES"));
}

TFileIdentity& TVclErgoDatabase::tableOnDisk(const std::string& path)
{
    return path == tablePath("STUDIES") ? studiesOnDisk : patientsOnDisk;
}

void TVclErgoDatabase::placeTable(TAtomicFile& file, const std::string& path)
{
    if (file.commitOver(tableOnDisk(path))) return;
    const int error = errno;
    noteTableRefused(path, error);
    diskfull::fail("error creating file", error, path);
}

void TVclErgoDatabase::noteTableRefused(const std::string& path, int error)
{
    // Another file at the name (a program that took the folder and ended,
    // or another hand while the lock stayed this program's), or ours left
    // there with what it displaced aside: the lists are not the folder's
    // any more, and are read again (what was displaced put back first)
    // before the next change.
    if (error == ENOLCK || error == atomicfile::kReplacedAtItsName || atomicfile::displacedLeftAt(path)) {
        indexDisplaced = true;
    }
}

bool TVclErgoDatabase::putTableBack(const std::string& path, const std::string& bytes)
{
    TAtomicFile file(path);
    if (file.isOpen() && file.write(bytes) && file.commitOver(tableOnDisk(path))) return true;
    const int error = errno;
    noteTableRefused(path, error);
    errno = error;
    return false;
}

std::unique_ptr<TAtomicFile> TVclErgoDatabase::prepareStudyIndex()
{
    refuseWithoutLock();
    refuseStaleLists();
    TXmlDocument doc;
    TXmlDocument::create(doc, "studyTable");
    return doc.prepareFileWith(tablePath("STUDIES"), studies.size(),
                               [&](size_t i, std::string& out) { studies[i].appendElement(out); });
}

void TVclErgoDatabase::rebuildStudyIndex()
{
    // The lists kept beside it are the folder's as they stand.
    readAgainIfTakenAgain();
    // Made aside: a rebuild refused leaves the list as STUDIES holds it.
    std::vector<TPackedSummary> listed = std::move(studies);
    studies.clear();
    const std::vector<int> creating = creationNumbers(folder);
    for (const std::string& path : filesWithExtension(folder, ".study")) {
        // A study is opened, saved and deleted by the number of its files'
        // names, so that is the number it is listed under, once. The number
        // written inside may be another (a study brought in under a new
        // number holds its old one until it is rewritten): taken from there
        // it would list one study twice and a delete would reach the other
        // study's files. A study file not named by a study number is no
        // study of this folder.
        const int number = studyFileNumber(fs::path(path).filename().string());
        if (number == 0) continue;
        if (std::binary_search(creating.begin(), creating.end(), number)) continue;
        // Listed as a start lists a study the index lacks: a study file
        // that does not parse, or one whose other files opening would
        // refuse (a class file lost, a recording cut below its header), is
        // not listed from its files, which stay as they are; the others are
        // still indexed.
        StudySummary s;
        if (!wholeStudySummary(number, s)) continue;
        studies.emplace_back(s);
    }
    keepListedEntries(studies, listed);
    // A program that only reads the folder lists what it found without
    // writing it over the writer's index.
    if (reviewOnly()) return;
    try {
        saveStudyIndex();
    } catch (...) {
        studies = std::move(listed);
        studyCursor = 0;
        throw;
    }
}

void TVclErgoDatabase::reloadIndexes()
{
    reloadIndexesAndFill({});
}

void TVclErgoDatabase::reloadIndexesAndFill(const std::function<void()>& fill)
{
    // The writer replaces an index file whole at each change: another file
    // or another size or time is another index. Read before the files, so
    // that a change while they are read is taken the next time.
    if (!reviewOnly()) {
        readAgainIfTakenAgain();
        // A lock found lost just now leaves this program to review the
        // folder: the lists are read as such a program reads them.
        if (!reviewOnly()) {
            if (fill) fill();
            return;
        }
    }
    const std::string onDisk = indexesStamp();
    const bool changed = onDisk != indexesReloaded;
    if (changed) {
        loadStudyIndex();
        loadPatientIndex();
        takeMissingPatientsFromHeaders();
        indexesReloaded = onDisk;
    }
    if (fill) fill();
    // As at the start: the parsed indexes go back to the system, or every
    // reload would keep tens of megabytes more. Only once the list is made:
    // given back before, the list would take fresh pages in their place.
    if (changed) malloc_trim(0);
}

std::string TVclErgoDatabase::indexesStamp() const
{
    return fileStamp(tablePath("STUDIES")) + fileStamp(tablePath("PATIENTS"));
}

bool TVclErgoDatabase::getFirstStudy(StudySummary* out)
{
    studyCursor = 0;
    if (studies.empty()) return false;
    *out = studies[0].unpack();
    return true;
}

bool TVclErgoDatabase::getNextStudy(StudySummary* out)
{
    if (studyCursor < studies.size()) ++studyCursor;
    if (studyCursor >= studies.size()) return false;
    *out = studies[studyCursor].unpack();
    return true;
}

int TVclErgoDatabase::nextId()
{
    int highest = 0;
    for (const TPackedSummary& s : studies) highest = std::max(highest, s.id);
    for (const TPackedPatient& p : patients) highest = std::max(highest, p.id);
    const std::vector<int> numbers = studyFileNumbers(folder);
    if (!numbers.empty()) highest = std::max(highest, numbers.back());
    return highest + 1;
}

void TVclErgoDatabase::TNumbersOnDisk::sort()
{
    sortNumbers(files);
    sortNumbers(stopped);
    sortNumbers(creating);
    sortNumbers(stoppedCreations);
}

namespace {

// The number as the operator finds the study by in the lists, with its
// patient's name when the patient list names one.
std::string studyNamed(int id, const std::string& name, const std::string& surname)
{
    std::string patient = studyfiles::trimmed(name + " " + surname);
    return std::to_string(id) + (patient.empty() ? std::string() : " (" + patient + ")");
}

}  // namespace

std::string TVclErgoDatabase::listedStudyName(const TPackedSummary& entry) const
{
    for (const TPackedPatient& p : patients) {
        if (p.id != entry.patientId) continue;
        const PatientData record = p.unpack();
        return studyNamed(entry.id, fixedtext::read(record.name), fixedtext::read(record.surname));
    }
    return studyNamed(entry.id, {}, {});
}

std::vector<std::string> TVclErgoDatabase::startNotes() const
{
    // A folder whose files went elsewhere wholesale is said in a box that
    // fits a screen: the first studies by name, the rest by their count.
    constexpr size_t kNamed = 10;
    const size_t named = unlistedAtStart.size() > kNamed + 1 ? kNamed : unlistedAtStart.size();
    std::vector<std::string> notes;
    for (size_t i = 0; i < named; ++i) {
        std::string note = i18n::translate(
            "El estudio %1 se quitó de la lista de estudios: ninguno de sus archivos está ya en la carpeta %2.");
        // The folder first: the patient's name may hold a "%2" of its own.
        if (const size_t at = note.find("%2"); at != std::string::npos) note.replace(at, 2, folder);
        if (const size_t at = note.find("%1"); at != std::string::npos) note.replace(at, 2, unlistedAtStart[i]);
        notes.push_back(note);
    }
    if (named < unlistedAtStart.size()) {
        std::string rest = i18n::translate("Y otros %1 estudios, por la misma causa.");
        if (const size_t at = rest.find("%1"); at != std::string::npos)
            rest.replace(at, 2, std::to_string(unlistedAtStart.size() - named));
        notes.push_back(rest);
    }
    notes.insert(notes.end(), leftAtStart.begin(), leftAtStart.end());
    for (const auto& [study, cause] : unplacedAtStart) {
        std::string note = i18n::translate(
            "La lista de estudios %1 no se pudo leer y se rehízo con los archivos de la carpeta; el estudio %2 no se "
            "pudo poner en ella y sus archivos quedan en la carpeta tal como están. %3");
        // The cause first, then the study: a path or a name may hold a "%1"
        // or "%2" of its own.
        if (const size_t at = note.find("%3"); at != std::string::npos) note.replace(at, 2, cause);
        if (const size_t at = note.find("%2"); at != std::string::npos) note.replace(at, 2, study);
        if (const size_t at = note.find("%1"); at != std::string::npos) note.replace(at, 2, tablePath("STUDIES"));
        notes.push_back(note);
    }
    for (const std::string& study : datesMendedAtStart) {
        std::string note = i18n::translate("El archivo %1 está dañado: la fecha del estudio %2 no se puede leer.");
        // The study first: the folder's name may hold a "%2" of its own.
        if (const size_t at = note.find("%2"); at != std::string::npos) note.replace(at, 2, study);
        if (const size_t at = note.find("%1"); at != std::string::npos) note.replace(at, 2, tablePath("STUDIES"));
        notes.push_back(note);
    }
    for (const std::string& study : valuesMendedAtStart) {
        std::string note = i18n::translate(
            "El archivo %1 está dañado: el número de paciente o el formato de la grabación del estudio %2 no se "
            "puede leer.");
        if (const size_t at = note.find("%2"); at != std::string::npos) note.replace(at, 2, study);
        if (const size_t at = note.find("%1"); at != std::string::npos) note.replace(at, 2, tablePath("STUDIES"));
        notes.push_back(note);
    }
    for (const std::string& factor : riskStatesMendedAtStart) {
        std::string note = i18n::translate("El archivo %1 está dañado: el estado del factor de riesgo %2 no se puede "
                                           "leer; en los estudios nuevos queda sin indicar.");
        // The factor first: the folder's name may hold a "%2" of its own.
        if (const size_t at = note.find("%2"); at != std::string::npos) note.replace(at, 2, factor);
        if (const size_t at = note.find("%1"); at != std::string::npos) note.replace(at, 2, tablePath("RISKFACTORS"));
        notes.push_back(note);
    }
    for (const std::string& protocol : protocolsMendedAtStart) {
        std::string note = i18n::translate("El archivo %1 está dañado: una etapa del protocolo %2 tiene un valor que no "
                                           "se puede leer; en los estudios nuevos vale 0.");
        if (const size_t at = note.find("%2"); at != std::string::npos) note.replace(at, 2, protocol);
        if (const size_t at = note.find("%1"); at != std::string::npos) note.replace(at, 2, tablePath("PROTOCOLS"));
        notes.push_back(note);
    }
    return notes;
}

void TVclErgoDatabase::settleUnlistedNumbers(const TNumbersOnDisk& onDisk)
{
    // A busy folder has as many numbers on disk as in the index: each is
    // looked up, not searched for.
    const auto among = [](const std::vector<int>& numbers, int n) {
        return std::binary_search(numbers.begin(), numbers.end(), n);
    };
    std::vector<int> listed;
    listed.reserve(studies.size());
    for (const TPackedSummary& s : studies) listed.push_back(s.id);
    std::sort(listed.begin(), listed.end());
    const auto holdsRecording = [&](int n) { return holdsSamplesOrBeats(folder, n); };
    bool listChanged = false;
    const bool writer = !reviewOnly();
    // An entry whose damaged date the reading of STUDIES did not list is
    // said, naming the file; the program that writes the folder writes the
    // entry as it is listed, as it writes one it takes again from its study
    // file below, and says it once.
    for (const int id : datesMended) {
        const auto entry =
            std::find_if(studies.begin(), studies.end(), [id](const TPackedSummary& e) { return e.id == id; });
        if (entry != studies.end()) datesMendedAtStart.push_back(listedStudyName(*entry));
        listChanged = true;
    }
    for (const int id : valuesMended) {
        const auto entry =
            std::find_if(studies.begin(), studies.end(), [id](const TPackedSummary& e) { return e.id == id; });
        if (entry != studies.end()) valuesMendedAtStart.push_back(listedStudyName(*entry));
        listChanged = true;
    }
    for (TPackedSummary& entry : studies) {
        if (!writer || entry.status() == PROCESSED_STUDY || among(onDisk.creating, entry.id) ||
            !holdsRecording(entry.id))
            continue;
        StudySummary s;
        if (!wholeStudySummary(entry.id, s) || s.status <= entry.status()) continue;
        s.patientId = entry.patientId;
        entry = TPackedSummary(s);
        listChanged = true;
    }
    // An entry whose files are all gone (taken away by hand, a copy of the
    // folder that missed them, a delete that another program's older list
    // brought back) opens to nothing and would stay listed for good: it is
    // taken out, and said, once each name of its number is looked at again
    // (the walk answers only for the names it saw). Its patient stays. The
    // listed numbers the walk did not see are found in one pass beside it.
    std::vector<int> unseen;
    if (writer) {
        std::set_difference(listed.begin(), listed.end(), onDisk.files.begin(), onDisk.files.end(),
                            std::back_inserter(unseen));
    }
    const auto noFileLeft = [&](int id) {
        if (!among(unseen, id) || among(onDisk.creating, id)) return false;
        return std::none_of(std::begin(kStudyExtensions), std::end(kStudyExtensions), [&](const char* ext) {
            // A name the system cannot look at may hold a file.
            struct stat file {};
            return filelook::at(studyPath(id, ext), file) != filelook::TFound::Nothing;
        });
    };
    if (!unseen.empty()) {
        const auto gone = std::remove_if(studies.begin(), studies.end(), [&](const TPackedSummary& entry) {
            if (!noFileLeft(entry.id)) return false;
            unlistedAtStart.push_back(listedStudyName(entry));
            return true;
        });
        if (gone != studies.end()) {
            studies.erase(gone, studies.end());
            listChanged = true;
        }
    }
    // An unlisted number as the operator may know it: with its patient's
    // name where the patient list has the patient of that number.
    const auto unlistedNamed = [&](int n) {
        for (const TPackedPatient& p : patients) {
            if (p.id != n) continue;
            const PatientData record = p.unpack();
            return studyNamed(n, fixedtext::read(record.name), fixedtext::read(record.surname));
        }
        return std::to_string(n);
    };
    // A list made again from the studies' files may have listed studies
    // whose files no longer make one: each number whose files stay unlisted
    // is said, as the operator may know it. Its files are left as they are.
    const auto unplaced = [&](int n) {
        if (!studyIndexUnreadable) return;
        unplacedAtStart.emplace_back(unlistedNamed(n), unplacedCause(n));
    };
    // What a stopped action left at its study file's temporary name goes
    // once its number is settled, after the last of its files.
    const auto marksOf = [&](int n) {
        std::vector<std::string> marks;
        for (const std::string& name : onDisk.stoppedMarks) {
            if (stoppedStudyNumber(name) == n) marks.push_back((folder + "/").append(name));
        }
        return marks;
    };
    // The numbers whose marks stay for the start after this one.
    std::vector<int> marked;
    // What a stopped action left goes; a file the disk keeps is said as
    // its delete says it, and stays marked for the start after this one.
    const auto removeStopped = [&](int n) {
        const std::vector<std::string> marks = marksOf(n);
        std::string causes;
        const std::string failed = removeStudyFiles(n, {}, &causes, marks.empty() ? std::string() : marks.front());
        if (failed.empty()) {
            for (const std::string& mark : marks) ::unlink(mark.c_str());
            return;
        }
        marked.push_back(n);
        leftAtStart.push_back(std::string(i18n::translate("No se pudieron borrar los archivos: ")) + failed +
                              (causes.empty() ? "" : "\n" + causes));
    };
    for (int n : onDisk.files) {
        if (among(listed, n)) continue;
        // A creation going on in another process: its files are its own
        // until its study is listed, or it takes them away when it is
        // refused. One whose process is gone was stopped short of the list:
        // what it made goes.
        if (among(onDisk.creating, n)) continue;
        if (among(onDisk.stoppedCreations, n)) {
            removeStopped(n);
            continue;
        }
        // A stopped delete's files go only on what the disk shows: a start
        // that cannot look does not decide, and leaves the number as it
        // is, marked, for the next start, which lists the study whole or
        // finishes the delete.
        if (among(onDisk.stopped, n)) {
            std::string untold;
            if (StudySummary s; listedByAStart(n, s, untold)) {
                studies.emplace_back(s);
                listChanged = true;
            } else if (!untold.empty()) {
                marked.push_back(n);
                std::string note = i18n::translate(
                    "Los archivos del estudio %1, que no está en la lista de estudios, no se pudieron revisar y "
                    "quedan en la carpeta tal como están. %2 El programa volverá a revisarlos cuando se inicie de "
                    "nuevo.");
                // The cause first: a name may hold a "%1" of its own.
                if (const size_t at = note.find("%2"); at != std::string::npos) note.replace(at, 2, untold);
                if (const size_t at = note.find("%1"); at != std::string::npos) note.replace(at, 2, unlistedNamed(n));
                leftAtStart.push_back(note);
            } else {
                // What opening refuses, or what no start lists, goes as the
                // delete would have taken it.
                removeStopped(n);
            }
            continue;
        }
        if (fileExists(studyPath(n, ".study"))) {
            // A study file is the last of a study's files brought in and
            // the first made by createStudy. With samples or beats beside
            // it, or holding no more than a new study's, and beside the
            // files opening takes, it is a whole study, and it is listed:
            // one whose restore or import was stopped before the indexes
            // were written, one copied in by hand, or one another program
            // made, new or recorded, while this folder's lock was away from
            // a program that then wrote its older index over the other's.
            // One that opening refuses stays as it is for the operator when
            // it holds samples or beats; without them, and holding no more
            // than a new study's, it is a creation cut short.
            if (StudySummary s; listedByAStart(n, s)) {
                studies.emplace_back(s);
                listChanged = true;
                continue;
            }
            if (holdsRecording(n)) {
                unplaced(n);
                continue;
            }
            // Results, a conclusion or stages run are what a study keeps of
            // a test whose recording is lost: it stays as it is, for the
            // operator, and its number is never given again.
            if (!holdsOnlyANewStudy(studyPath(n, ".study"))) {
                unplaced(n);
                continue;
            }
        } else {
            // Files without their study file, with or without a recording
            // (a damaged disk, a copy that missed it, results the operator
            // kept), are nothing any action of the program leaves unless a
            // restore, import or delete was stopped at that number: they
            // stay on disk, and their number is never given again.
            unplaced(n);
            continue;
        }
        removeStopped(n);
    }
    if (listChanged && writer) {
        try {
            saveStudyIndex();
        } catch (const std::exception&) {
            // The studies are listed in this run all the same, and the index
            // is written whole at the next change.
        }
    }
    // The marks of the numbers settled go: those of a study listed, and of
    // a number with no file left.
    std::sort(marked.begin(), marked.end());
    for (const std::string& name : onDisk.stoppedMarks) {
        if (!among(marked, stoppedStudyNumber(name))) ::unlink((folder + "/").append(name).c_str());
    }
}

std::string TVclErgoDatabase::unplacedCause(int n)
{
    const std::string studyFile = studyPath(n, ".study");
    const std::string missing = i18n::translate("Falta el archivo del estudio: ");
    struct stat file {};
    switch (filelook::at(studyFile, file)) {
    case filelook::TFound::File: break;
    case filelook::TFound::Nothing: return missing + studyFile;
    case filelook::TFound::Unknown: return filefailure::text(EOpenError("error opening file", errno, studyFile));
    }
    if (!S_ISREG(file.st_mode)) return studyFile + ": " + i18n::translate("No es un archivo regular.");
    try {
        StudySummary s;
        if (!studyfiles::readCheckedStudySummary(studyFile, s)) return damagedFileText(studyFile);
        if (!holdsSamplesOrBeats(folder, n)) return missing + studyPath(n, ".ecg");
        s.id = n;
        s.patientId = n;
        checkWholeStudyFiles([&](const char* ext) { return studyPath(n, ext); }, s);
    } catch (const std::exception& e) {
        const std::string said = filefailure::text(e);
        return said.empty() ? e.what() : said;
    }
    // Whole by every check now: the files changed while the start looked.
    return damagedFileText(studyFile);
}

bool TVclErgoDatabase::listedByAStart(int n, StudySummary& out)
{
    // A study file that keeps a test's results without its recording stays
    // unlisted for the operator, as it is.
    const std::string studyFile = studyPath(n, ".study");
    return fileExists(studyFile) && (holdsSamplesOrBeats(folder, n) || holdsOnlyANewStudy(studyFile)) &&
           wholeStudySummary(n, out);
}

bool TVclErgoDatabase::listedByAStart(int n, StudySummary& out, std::string& untold)
{
    const auto unseen = [](const std::string& path) {
        throw EOpenError("error opening file", errno, path);
    };
    try {
        const std::string studyFile = studyPath(n, ".study");
        struct stat file {};
        switch (filelook::through(studyFile, file)) {
        case filelook::TFound::Nothing: return false;
        case filelook::TFound::Unknown: unseen(studyFile); break;
        case filelook::TFound::File:
            if (!S_ISREG(file.st_mode)) return false;
            break;
        }
        // As holdsSamplesOrBeats judges, on looks that are answered.
        const auto sizeOf = [&](const char* ext) -> std::uintmax_t {
            const std::string path = studyPath(n, ext);
            struct stat looked {};
            switch (filelook::through(path, looked)) {
            case filelook::TFound::Nothing: return 0;
            case filelook::TFound::Unknown: unseen(path); break;
            case filelook::TFound::File: break;
            }
            return S_ISREG(looked.st_mode) ? static_cast<std::uintmax_t>(looked.st_size) : 0;
        };
        const bool recorded =
            sizeOf(".ecg") > static_cast<std::uintmax_t>(studyfiles::kEcgHeaderSize) || sizeOf(".beats") > 0;
        return (recorded || readsAsOnlyANewStudy(studyFile)) && readWholeStudy(n, out);
    } catch (const EOpenError& e) {
        // A file gone meanwhile is a study that is not whole.
        if (!filelook::nothingThere(e.error())) untold = filefailure::text(e);
        return false;
    } catch (const EReadError& e) {
        untold = filefailure::text(e);
        return false;
    }
}

bool TVclErgoDatabase::wholeStudySummary(int n, StudySummary& s)
{
    try {
        return readWholeStudy(n, s);
    } catch (const std::exception&) {
        return false;
    }
}

bool TVclErgoDatabase::readWholeStudy(int n, StudySummary& out) const
{
    StudySummary s;
    try {
        // One reading of the study file gives the summary and its values'
        // check.
        if (!studyfiles::readCheckedStudySummary(studyPath(n, ".study"), s)) return false;
        // Listed under the number of its files' names, as a rebuild of the
        // index lists it.
        s.id = n;
        s.patientId = n;
        checkWholeStudyFiles([&](const char* ext) { return studyPath(n, ext); }, s);
    } catch (const EOpenError& e) {
        // A file that is not there is a study that is not whole; one that
        // is there and will not open cannot tell whether it is.
        if (e.error() == ENOENT) return false;
        throw;
    } catch (const EReadError&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
    out = s;
    return true;
}

namespace {

// Regular files of the folder with that extension, in name order; a
// listing the system refuses is refused (EAppError naming the folder and
// the cause), not taken as a folder without them.
std::vector<std::string> listedFilesWithExtension(const std::string& folder, const std::string& extension)
{
    const auto refuse = [&](const std::error_code& ec) {
        std::string text = i18n::translate("No se puede leer la carpeta %1: %2.");
        // The cause first: the folder's name may hold a "%2" of its own.
        if (const size_t at = text.find("%2"); at != std::string::npos)
            text.replace(at, 2, filefailure::causeText(ec.value()));
        if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, folder);
        throw EAppError(text);
    };
    std::vector<std::string> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) refuse(ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) refuse(ec);
        if (it->path().extension() != extension) continue;
        // One the disk would not show is refused, never left out.
        bool regular = false;
        if (filelook::entry(*it, regular) == filelook::TFound::Unknown) {
            throw EAppError(filefailure::text(EOpenError("error opening file", errno, it->path().string())));
        }
        if (regular) out.push_back(it->path().string());
    }
    if (ec) refuse(ec);
    std::sort(out.begin(), out.end());
    return out;
}

// The whole of a file's bytes; false when there is no file. Throws
// EOpenError, with the system's cause, for one that would not open or read.
bool readWholeFile(const std::string& path, std::string& bytes)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!in) {
        if (errno == ENOENT) return false;
        throw EOpenError("error opening file", errno, path);
    }
    bytes.clear();
    char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) bytes.append(chunk, n);
    if (std::ferror(in.get())) throw EOpenError("error opening file", errno, path);
    return true;
}

}  // namespace

void TVclErgoDatabase::keepListedEntries(std::vector<TPackedSummary>& rebuilt, const std::vector<TPackedSummary>& listed)
{
    // A listed study the rebuild does not list from its files stays listed
    // as its entry stood, as every start keeps it: one whose study file
    // cannot be read whole, and one whose study file is gone or is no file
    // (a folder, a pipe, a link to nothing), which the folder's listing
    // does not show. Dropped, it would leave the lists for good, unsaid,
    // with its other files still in the folder; opening it says what is
    // wrong. Only its delete, or a start that finds none of its files left
    // (and says so), takes it out. One no list had stays unlisted, as a
    // start leaves it.
    std::vector<int> rebuiltNumbers;
    rebuiltNumbers.reserve(rebuilt.size());
    for (const TPackedSummary& e : rebuilt) rebuiltNumbers.push_back(e.id);
    std::sort(rebuiltNumbers.begin(), rebuiltNumbers.end());
    for (const TPackedSummary& entry : listed) {
        const int n = entry.id;
        if (std::binary_search(rebuiltNumbers.begin(), rebuiltNumbers.end(), n)) continue;
        // In the order of the files' numbers, as the rebuild lists them.
        const auto at =
            std::find_if(rebuilt.begin(), rebuilt.end(), [n](const TPackedSummary& e) { return e.id > n; });
        rebuilt.insert(at, entry);
        // An entry listed twice is kept once.
        rebuiltNumbers.insert(std::upper_bound(rebuiltNumbers.begin(), rebuiltNumbers.end(), n), n);
    }
}

TVclErgoDatabase::TRebuiltLists TVclErgoDatabase::readRebuiltLists(const TProgress& progress) const
{
    TRebuiltLists lists;
    const std::vector<std::string> studyFiles = listedFilesWithExtension(folder, ".study");
    const std::vector<std::string> recordings = listedFilesWithExtension(folder, ".ecg");
    const std::vector<int> creating = creationNumbers(folder);
    const auto created = [&](const std::string& path, const char* ext) {
        const int number = numberBefore(fs::path(path).filename().string(), ext);
        return number != 0 && std::binary_search(creating.begin(), creating.end(), number);
    };
    const size_t total = studyFiles.size() + recordings.size();
    size_t done = 0;
    const auto oneMore = [&] {
        ++done;
        if (progress) progress(done, total);
    };
    if (progress) progress(0, total);
    lists.studies.reserve(studyFiles.size());
    for (const std::string& path : studyFiles) {
        // As rebuildStudyIndex lists them: by the number of the files'
        // names, a study that is whole.
        const int number = studyFileNumber(fs::path(path).filename().string());
        StudySummary s;
        if (!created(path, ".study") && number != 0 && readWholeStudy(number, s)) lists.studies.emplace_back(s);
        oneMore();
    }
    for (const std::string& path : recordings) {
        std::string header;
        if (!created(path, ".ecg") && studyfiles::readEcgHeaderBytes(path, header)) {
            PatientData p;
            try {
                if (studyfiles::readPatientFromHeaderText(header, p)) lists.headerPatients.push_back(p);
            } catch (const std::exception&) {
                // A header that cannot give a patient is skipped, as
                // rebuildPatientIndex skips it.
            }
        }
        oneMore();
    }
    return lists;
}

void TVclErgoDatabase::rebuildIndexes(const TReadAside& readAside, const TProgress& progress)
{
    // The lists kept beside them are the folder's as they stand.
    readAgainIfTakenAgain();
    TRebuiltLists read;
    try {
        readAside([&] { read = readRebuiltLists(progress); });
    } catch (const std::exception& e) {
        // The lists and the index files stay as they are: nothing was
        // changed yet.
        const std::string said = filefailure::text(e);
        std::string text = i18n::translate(
            "No se restablecieron los datos: las listas de estudios y de pacientes quedan como estaban. %1");
        if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, said.empty() ? e.what() : said);
        throw EAppError(text);
    }
    // The patients as rebuildPatientIndex makes them: the headers add and
    // update records, keeping the whole texts the list has of a cut header;
    // a record no header names is kept as it is.
    std::vector<TPackedPatient> rebuiltPatients = patients;
    std::unordered_map<int, size_t> patientAt;
    patientAt.reserve(rebuiltPatients.size() + read.headerPatients.size());
    for (size_t i = 0; i < rebuiltPatients.size(); ++i) patientAt.emplace(rebuiltPatients[i].id, i);
    for (PatientData& p : read.headerPatients) {
        const auto same = patientAt.find(p.id);
        if (same == patientAt.end()) {
            patientAt.emplace(p.id, rebuiltPatients.size());
            rebuiltPatients.emplace_back(p);
            continue;
        }
        studyfiles::keepWholeTexts(p, rebuiltPatients[same->second].unpack());
        rebuiltPatients[same->second] = TPackedPatient(p);
    }
    keepListedEntries(read.studies, studies);
    std::vector<TPackedSummary> listedStudies = std::move(studies);
    std::vector<TPackedPatient> listedPatients = std::move(patients);
    studies = std::move(read.studies);
    patients = std::move(rebuiltPatients);
    studyCursor = 0;
    patientCursor = 0;
    // A program that only reads the folder lists what it found without
    // writing it over the writer's indexes.
    if (reviewOnly()) return;
    const auto putBackLists = [&] {
        studies = std::move(listedStudies);
        patients = std::move(listedPatients);
        studyCursor = 0;
        patientCursor = 0;
    };
    // Both indexes written and synced beside their files before either is
    // put in place (each refused when the folder's lock is not held, or
    // was taken again since the lists were read); then STUDIES, then
    // PATIENTS, STUDIES put back as it was when PATIENTS is refused.
    std::unique_ptr<TAtomicFile> studyIndex;
    std::unique_ptr<TAtomicFile> patientIndex;
    std::string storedStudies;
    bool studiesStored = false;
    try {
        studyIndex = prepareStudyIndex();
        patientIndex = preparePatientIndex();
        // What STUDIES holds, to put back: one that cannot be read refuses
        // the rebuild before anything is put in place.
        studiesStored = readWholeFile(tablePath("STUDIES"), storedStudies);
    } catch (const EOpenError& e) {
        putBackLists();
        std::string text = i18n::translate(
            "No se restablecieron los datos: las listas de estudios y de pacientes quedan como estaban. %1");
        if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, filefailure::text(e));
        throw EAppError(text);
    } catch (...) {
        putBackLists();
        throw;
    }
    try {
        placeTable(*studyIndex, tablePath("STUDIES"));
    } catch (...) {
        putBackLists();
        throw;
    }
    try {
        placeTable(*patientIndex, tablePath("PATIENTS"));
    } catch (const std::exception& refused) {
        const bool putBack = studiesStored ? putTableBack(tablePath("STUDIES"), storedStudies)
                                           : atomicfile::removeOver(tablePath("STUDIES"), studiesOnDisk);
        if (!putBack && !studiesStored) noteTableRefused(tablePath("STUDIES"), errno);
        if (putBack) {
            putBackLists();
            throw;
        }
        // STUDIES holds the rebuilt list and stays listed so; the patients
        // are as PATIENTS holds them.
        patients = std::move(listedPatients);
        patientCursor = 0;
        const auto* write = dynamic_cast<const EWriteError*>(&refused);
        std::string text = i18n::translate(
            "Se restableció la lista de estudios, pero no la de pacientes, que queda como estaba: %1.");
        const std::string cause =
            write != nullptr ? filefailure::causeText(write->error()) + " (" + tablePath("PATIENTS") + ")" : refused.what();
        if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, cause);
        throw EAppError(text);
    }
}

// --- patients ----------------------------------------------------------------

void TVclErgoDatabase::loadPatientIndex()
{
    const std::string path = tablePath("PATIENTS");
    patientsOnDisk = atomicfile::identityOf(path);
    const TListLook look = lookAtList(path, patientsOnDisk);
    if (look == TListLook::Remake) {
        rebuildPatientIndex();
        return;
    }
    // As the list of studies.
    if (look == TListLook::Unseen) indexDisplaced = true;
    patients.clear();
    TXmlDocument doc;
    if (!doc.loadFile(path, TXmlDocument::kTextInElements)) {
        if (look == TListLook::Unseen) return;
        // Rewriting an unreadable patient file from an empty list would lose
        // every patient: recover them from the recordings' headers.
        rebuildPatientIndex();
        return;
    }
    const std::vector<pugi::xml_node> elements = xmlnode::elementChildren(doc.root());
    patients.reserve(elements.size());
    PatientData p;
    for (pugi::xml_node n : elements) {
        if (std::string_view(n.name()) != "patient") continue;
        studyfiles::readPatientElement(n, p);
        patients.emplace_back(p);
    }
}

void TVclErgoDatabase::savePatientIndex()
{
    placeTable(*preparePatientIndex(), tablePath("PATIENTS"));
}

std::unique_ptr<TAtomicFile> TVclErgoDatabase::preparePatientIndex()
{
    refuseWithoutLock();
    refuseStaleLists();
    TXmlDocument doc;
    TXmlDocument::create(doc, "patientTable");
    return doc.prepareFileWith(tablePath("PATIENTS"), patients.size(),
                               [&](size_t i, std::string& out) { patients[i].appendElement(out); });
}

void TVclErgoDatabase::rebuildPatientIndex()
{
    // The records no header names are kept as the folder holds them now.
    readAgainIfTakenAgain();
    // A rebuild refused leaves the list as PATIENTS holds it.
    const std::vector<TPackedPatient> listed = patients;
    // The headers add and update records; a record no header names (a
    // patient entered before any study, the patient of a study whose
    // recording is lost) is kept as it is, as nothing can give it again. A
    // header cut short by the last version never puts its cut text in place
    // of the whole one the index still lists.
    const std::vector<int> creating = creationNumbers(folder);
    for (const std::string& path : filesWithExtension(folder, ".ecg")) {
        // A study being created names a patient of its own creator's.
        const int number = numberBefore(fs::path(path).filename().string(), ".ecg");
        if (number != 0 && std::binary_search(creating.begin(), creating.end(), number)) continue;
        PatientData p;
        try {
            if (!studyfiles::readPatientFromEcgHeader(path, p)) continue;
            const auto same =
                std::find_if(patients.begin(), patients.end(), [&](const TPackedPatient& l) { return l.id == p.id; });
            if (same == patients.end()) {
                patients.emplace_back(p);
                continue;
            }
            studyfiles::keepWholeTexts(p, same->unpack());
            *same = TPackedPatient(p);
        } catch (const std::exception&) {
            // A recording whose header cannot give a patient is skipped.
        }
    }
    if (reviewOnly()) return;
    try {
        savePatientIndex();
    } catch (...) {
        patients = listed;
        patientCursor = 0;
        throw;
    }
}

bool TVclErgoDatabase::patientFromHeader(int studyId, int patientId, PatientData& out) const
{
    PatientData p;
    try {
        if (!studyfiles::readPatientFromEcgHeader(studyPath(studyId, ".ecg"), p)) return false;
    } catch (const std::exception&) {
        return false;
    }
    // A header of an empty patient gives no record: nothing would be kept
    // by it, and a record of nothing is never made.
    p.id = patientId;
    PatientData none;
    none.id = patientId;
    if (p == none) return false;
    out = p;
    return true;
}

void TVclErgoDatabase::takeMissingPatientsFromHeaders()
{
    std::vector<int> known;
    known.reserve(patients.size());
    for (const TPackedPatient& p : patients) known.push_back(p.id);
    std::sort(known.begin(), known.end());
    bool added = false;
    for (size_t i = 0; i < studies.size(); ++i) {
        const int patientId = studies[i].patientId;
        if (std::binary_search(known.begin(), known.end(), patientId)) continue;
        PatientData p;
        if (!patientFromHeader(studies[i].id, patientId, p)) continue;
        patients.emplace_back(p);
        known.insert(std::upper_bound(known.begin(), known.end(), patientId), patientId);
        added = true;
    }
    // The header is the one copy of the patient that a backup carries: a
    // study shown, edited and saved without its patient would write an
    // empty patient over it.
    if (!added || reviewOnly()) return;
    try {
        savePatientIndex();
    } catch (const std::exception&) {
        // Known in this run all the same; written with the next change.
    }
}

bool TVclErgoDatabase::getFirstPatient(PatientData* out)
{
    patientCursor = 0;
    if (patients.empty()) return false;
    *out = patients[0].unpack();
    return true;
}

bool TVclErgoDatabase::getNextPatient(PatientData* out)
{
    if (patientCursor < patients.size()) ++patientCursor;
    if (patientCursor >= patients.size()) return false;
    *out = patients[patientCursor].unpack();
    return true;
}

// The patient list is what PATIENTS holds: a change the file refused is
// taken out of the list again, or the next write of the list (another
// patient's change, a study's save) would store it.

void TVclErgoDatabase::addPatient(PatientData* record)
{
    readAgainIfTakenAgain();
    refuseUnwritableFolder();
    const int kept = std::exchange(keptPatientId, 0);
    if (kept > 0) {
        const auto same = std::find_if(patients.begin(), patients.end(), [&](const TPackedPatient& p) { return p.id == kept; });
        PatientData again = *record;
        again.id = kept;
        if (same != patients.end() && same->unpack() == again) {
            record->id = kept;
            pendingPatientId = kept;
            pendingPatient = again;
            return;
        }
    }
    const int id = nextId();
    PatientData numbered = *record;
    numbered.id = id;
    patients.emplace_back(numbered);
    try {
        savePatientIndex();
    } catch (...) {
        patients.pop_back();
        throw;
    }
    record->id = id;
    pendingPatientId = id;
    pendingPatient = patients.back().unpack();
}

void TVclErgoDatabase::updatePatient(const PatientData* record)
{
    readAgainIfTakenAgain();
    refuseUnwritableFolder();
    auto it = std::find_if(patients.begin(), patients.end(), [&](const TPackedPatient& p) { return p.id == record->id; });
    if (it == patients.end()) {
        savePatientIndex();
        return;
    }
    const TPackedPatient previous = *it;
    *it = TPackedPatient(*record);
    try {
        savePatientIndex();
    } catch (...) {
        *it = previous;
        throw;
    }
}

void TVclErgoDatabase::deletePatient(int id)
{
    readAgainIfTakenAgain();
    refuseUnwritableFolder();
    auto it = std::find_if(patients.begin(), patients.end(), [&](const TPackedPatient& p) { return p.id == id; });
    if (it == patients.end()) {
        savePatientIndex();
        return;
    }
    const auto at = it - patients.begin();
    const TPackedPatient removed = *it;
    patients.erase(it);
    try {
        savePatientIndex();
    } catch (...) {
        patients.insert(patients.begin() + at, removed);
        throw;
    }
}

bool TVclErgoDatabase::getPatient(int id, PatientData* out)
{
    // The walk leaves the cursor where it stopped and the record it stopped
    // on in out, as a walk with getNextPatient would; only the one record
    // is copied, so a list of 10,000 studies looks up its patients quickly.
    for (size_t i = 0; i < patients.size(); ++i) {
        if (patients[i].id != id) continue;
        patientCursor = i;
        *out = patients[i].unpack();
        return true;
    }
    patientCursor = patients.size();
    if (!patients.empty()) *out = patients.back().unpack();
    return false;
}

// --- protocols, templates, colours, pick lists -------------------------------

bool TVclErgoDatabase::getProtocol(const char* name, TErgoProtocol* out)
{
    auto it = protocols.find(name ? name : "");
    if (it == protocols.end()) return false;
    *out = it->second;
    return true;
}

void TVclErgoDatabase::setProtocol(const char* name, const TErgoProtocol* protocol)
{
    readAgainIfTakenAgain();
    refuseUnwritableFolder();
    // Refused before the table in memory takes it, so the other protocols
    // can still be saved.
    reftables::checkStageValues(*protocol);
    const std::string key = name ? name : "";
    TErgoProtocol& stored = protocols[key];
    stored = *protocol;
    stored.setName(key.c_str());
    protocolCursor = protocols.end();
    reftables::saveProtocols(tablePath("PROTOCOLS"), protocols);
}

void TVclErgoDatabase::deleteProtocol(const char* name)
{
    readAgainIfTakenAgain();
    refuseUnwritableFolder();
    protocols.erase(name ? name : "");
    protocolCursor = protocols.end();
    reftables::saveProtocols(tablePath("PROTOCOLS"), protocols);
}

const char* TVclErgoDatabase::getFirstProtocolName(int type)
{
    protocolCursor = protocols.begin();
    return getNextProtocolName(type);
}

const char* TVclErgoDatabase::getNextProtocolName(int type)
{
    while (protocolCursor != protocols.end() && protocolCursor->second.getType() != type) ++protocolCursor;
    if (protocolCursor == protocols.end()) return nullptr;
    const char* name = protocolCursor->first.c_str();
    ++protocolCursor;
    return name;
}

void TVclErgoDatabase::saveHeadings()
{
    if (reviewOnly()) {
        // As with the pick lists: the editor changed the list in place, and
        // a refused letterhead must not stay offered as if it were kept.
        reftables::loadHeadings(tablePath("HEADINGS"), headings, false);
    }
    refuseStaleTable();
    reftables::saveHeadings(tablePath("HEADINGS"), headings);
}

void TVclErgoDatabase::saveAcqTemplates()
{
    refuseStaleTable();
    reftables::saveAcqTemplates(tablePath("ACQTEMPLATES"), acqTemplates);
}

const char* TVclErgoDatabase::getFirstAcqTemplateName()
{
    acqTemplateCursor = 0;
    return getNextAcqTemplateName();
}

const char* TVclErgoDatabase::getNextAcqTemplateName()
{
    if (acqTemplateCursor >= acqTemplates.size()) return nullptr;
    return acqTemplates[acqTemplateCursor++].name.c_str();
}

void TVclErgoDatabase::loadPickLists()
{
    reftables::TPickLists lists;
    reftables::loadAuxTables(tablePath("AUXTABLES"), lists);
    plans = std::move(lists.plans);
    doctors = std::move(lists.doctors);
    refers = std::move(lists.refers);
    treatment = std::move(lists.treatment);
    medication = std::move(lists.medication);
    comments = std::move(lists.comments);
}

void TVclErgoDatabase::saveAuxTables()
{
    if (reviewOnly()) {
        // The editors change the lists in place before they are saved: a
        // refused entry must not stay listed as if it were kept.
        loadPickLists();
    }
    refuseStaleTable();
    reftables::TPickLists lists{plans, doctors, refers, treatment, medication, comments};
    reftables::saveAuxTables(tablePath("AUXTABLES"), lists);
}

EcgColorData* TVclErgoDatabase::getColorGroup(const char* name)
{
    auto it = colorGroups.find(name ? name : "");
    return it == colorGroups.end() ? nullptr : &it->second;
}

void TVclErgoDatabase::saveColors()
{
    refuseStaleTable();
    reftables::saveColors(tablePath("COLORS"), colorGroups);
}

const char* TVclErgoDatabase::getFirstColorGroupName()
{
    colorGroupCursor = colorGroups.begin();
    return getNextColorGroupName();
}

const char* TVclErgoDatabase::getNextColorGroupName()
{
    if (colorGroupCursor == colorGroups.end()) return nullptr;
    return (colorGroupCursor++)->first.c_str();
}

// --- configuration and report-option defaults --------------------------------

std::string TVclErgoDatabase::getDefaultConfig(const char* key)
{
    return config->getDefaultConfig(key ? key : "");
}

std::string TVclErgoDatabase::getConfig(const char* key)
{
    return config->getConfig(key ? key : "");
}

void TVclErgoDatabase::setConfig(const char* key, const char* value)
{
    config->setConfig(key ? key : "", value ? value : "");
}

bool TVclErgoDatabase::getConfigBool(const char* key)
{
    return config->getConfigBool(key ? key : "");
}

void TVclErgoDatabase::setConfigBool(const char* key, bool value)
{
    config->setConfigBool(key ? key : "", value);
}

void TVclErgoDatabase::setConfigs(const std::vector<std::pair<std::string, std::string>>& values)
{
    config->setConfigs(values);
}

void TVclErgoDatabase::setDefaultReportOption(const char* key, const char* value)
{
    setDefaultReportOptions({{key ? key : "", value ? value : ""}});
}

void TVclErgoDatabase::setDefaultReportOptions(const std::vector<std::pair<std::string, std::string>>& values)
{
    // Options chosen as they stand write nothing: confirming the dialog
    // unchanged costs no write, and a folder this program may not write
    // has nothing to refuse.
    const bool changed = std::any_of(values.begin(), values.end(), [&](const auto& v) {
        return defaultReportOptions->getOption(v.first) != v.second;
    });
    if (!changed) return;
    // Written at once, as every table is, so that a choice the next start
    // would not find is said while the operator can still act on it; a
    // refusal leaves the defaults as stored, in memory and in the file.
    refuseStaleTable();
    defaultReportOptions->saveEdit([&] {
        for (const auto& [key, value] : values) defaultReportOptions->setOption(key, value);
    });
}

std::string TVclErgoDatabase::getDefaultReportOption(const char* key)
{
    return defaultReportOptions->getOption(key ? key : "");
}

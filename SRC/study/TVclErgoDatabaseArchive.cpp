// Moving whole studies into and out of the database folder: zip archives
// of studies, and the loose files of one study from another folder.
#include "study/TVclErgoDatabase.h"

#include "engine/TErgoResultSet.h"
#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/base/FixedText.h"
#include "platform/base/NumberText.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileLook.h"
#include "platform/i18n/FileFailureText.h"
#include "platform/i18n/Translation.h"
#include "platform/xml/TXmlDocument.h"
#include "study/StudyFiles.h"
#include "study/TErgoStudy.h"
#include "study/TZipFileCreator.h"
#include "study/TZipFileExtractor.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A study whose own files are damaged, missing or not valid: refused alone,
// the others are still brought in.
class EStudyRefused : public EAppError {
public:
    EStudyRefused(TRestoreFault kind, const std::string& cause) : EAppError(cause), fault(kind) {}
    TRestoreFault fault;
};

// The number a study being brought in took may have been given to another
// study meanwhile: the folder's lock was away and taken again before the
// study's files were in place, or a file lies at one of its names. Nothing
// of the study is kept at that number; it is brought in at another.
struct ENumberTaken {
};

// A write refused by the folder's own check at the file (the lock file at
// its name is not this program's any more, or another folder is at the
// folder's path): not a fault of the disk, and said as every change is
// refused then.
bool refusedByTheLockCheck(const std::exception& e)
{
    const auto* refused = dynamic_cast<const EWriteError*>(&e);
    return refused != nullptr && (refused->error() == ENOLCK || refused->error() == ESTALE);
}

const char* const kExtensions[] = {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"};

std::string entryName(int id, const char* extension)
{
    char name[32];
    std::snprintf(name, sizeof name, "%08d", id);
    return name + std::string(extension);
}

// A regular file at path, through a link. A look the disk would not answer
// is said with its cause: taken for a missing file, a study would be said
// to lack it, or a copy made without it.
bool fileExists(const std::string& path, struct stat& file)
{
    try {
        return filelook::there(path, file) && S_ISREG(file.st_mode);
    } catch (const EOpenError& e) {
        throw EAppError(filefailure::text(e));
    }
}

bool fileExists(const std::string& path)
{
    struct stat file {};
    return fileExists(path, file);
}

// Whether the disk of folder takes bytes more. Nothing is kept back: what
// fits comes in, and a disk that fills up on the indexes after it says so
// like any full disk (the study then goes whole). A disk whose free space
// cannot be read is let try: the writes then say what happened.
bool roomFor(const std::string& folder, std::uint64_t bytes)
{
    std::error_code ec;
    const fs::space_info space = fs::space(folder, ec);
    return ec || space.available >= bytes;
}

// The lines of the named section of an ini text (lines split at LF, CR or
// CRLF; empty lines and ';' comments skipped; the section name without
// regard to case).
std::vector<std::string> iniSection(const std::string& text, const std::string& section)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    std::vector<std::string> out;
    bool inSection = false;
    for (const std::string& l : lines) {
        if (l.empty() || l[0] == ';') continue;
        if (l.front() == '[' && l.back() == ']') {
            const std::string name = l.substr(1, l.size() - 2);
            inSection = name.size() == section.size() && ::strcasecmp(name.c_str(), section.c_str()) == 0;
            continue;
        }
        if (inSection) out.push_back(l);
    }
    return out;
}

// A study file read as opening reads it, by every road that copies one out
// or takes one in: one that would not open or read is said with the
// system's cause, and one opening refuses (cut short, no study file, a
// value no study has) as damaged, naming the file, in opening's words. The
// disk's own failure (a cause the system gave, other than nothing at the
// name) is typed as one: it says nothing of the study's data.
void readStudyFileAsOpening(const std::string& path, StudySummary& summary, TErgoStudy& contents,
                            std::vector<studyfiles::TCutText>* cut = nullptr)
{
    try {
        if (studyfiles::readStudySummary(path, summary, cut) && studyfiles::readStudyContents(path, contents)) return;
    } catch (const EOpenError& e) {
        if (e.error() != 0 && !filelook::nothingThere(e.error())) throw EDiskRefusal(filefailure::text(e), e.error());
        throw EAppError(filefailure::text(e));
    } catch (const EReadError& e) {
        if (e.error() != 0) throw EDiskRefusal(filefailure::text(e), e.error());
        throw EAppError(filefailure::text(e));
    }
    throw EAppError(filefailure::damagedText(path));
}

// The study number of a "StudyID=" line: a decimal (or 0x hexadecimal)
// integer, else the leading digits of the text; 0 when there are none.
int studyNumberOf(const std::string& line)
{
    const std::string value = line.substr(8);
    if (auto v = numtext::parseIntStrict(value); v && *v > 0 && *v <= INT32_MAX) return static_cast<int>(*v);
    std::string trimmedValue = studyfiles::trimmed(value);
    if (trimmedValue.size() > 2 && trimmedValue[0] == '0' && (trimmedValue[1] == 'x' || trimmedValue[1] == 'X')) {
        try {
            size_t used = 0;
            const long long v = std::stoll(trimmedValue.substr(2), &used, 16);
            if (used == trimmedValue.size() - 2 && v > 0 && v <= INT32_MAX) return static_cast<int>(v);
        } catch (const std::exception&) {
        }
    }
    const auto leading = numtext::parseInt(value);
    return leading && *leading > 0 && *leading <= INT32_MAX ? static_cast<int>(*leading) : 0;
}

}  // namespace

// A study brought in under a new number gets the patient record read from
// its recording's header (none when the header gives none), joins the index,
// and both index files are written at once: the next start lists it. It is
// then opened, saved (which rewrites its study file, header and index entry
// with the new numbers) and closed.
std::vector<std::string> TVclErgoDatabase::adoptStudy(int newId, const StudySummary& summary,
                                                      const PatientData* patient, TAdoptedEntries& entries,
                                                      TErgoStudy* contents)
{
    for (;;) {
        const unsigned taken = folderLock->timesTaken();
        try {
            return adoptStudyOnce(newId, summary, patient, entries, contents);
        } catch (...) {
            // Refused because the lock was away, and taken again now: the
            // lists are read again and the study joins them as they are.
            if (!writesFolder() || folderLock->timesTaken() == taken) throw;
            dropOpenStudy(newId);
        }
    }
}

std::vector<std::string> TVclErgoDatabase::adoptStudyOnce(int newId, const StudySummary& summary,
                                                          const PatientData* patient, TAdoptedEntries& entries,
                                                          TErgoStudy* contents)
{
    // The lists the study joins are the folder's as they stand: taken
    // again since they were read, the lock may have let another program
    // list studies of its own. An entry of the study's number in them is
    // its own, written before the lock went away: the study's files held
    // the number, so no other program gave it.
    readAgainIfTakenAgain();
    if (patient) {
        PatientData record = *patient;
        record.id = newId;
        const auto at = std::find_if(patients.begin(), patients.end(),
                                     [newId](const TPackedPatient& p) { return p.id == newId; });
        if (at == patients.end()) {
            patients.emplace_back(record);
        } else {
            *at = TPackedPatient(record);
        }
        entries.patient = true;
        savePatientIndex();
    }
    const auto at =
        std::find_if(studies.begin(), studies.end(), [newId](const TPackedSummary& s) { return s.id == newId; });
    if (at == studies.end()) {
        studies.emplace_back(summary);
    } else {
        *at = TPackedSummary(summary);
    }
    entries.study = true;
    saveStudyIndex();
    // The results the study file was just written from, read and judged
    // once: the opening takes them. Given once only: an opening made again
    // (the lock taken again meanwhile) reads the study file.
    if (contents && contents->results) {
        resultsToAdopt.reset(std::exchange(contents->results, nullptr));
        resultsToAdoptOf = newId;
    }
    const struct TGivenOnce {
        std::unique_ptr<TErgoResultSet>& results;
        ~TGivenOnce() { results.reset(); }
    } givenOnce{resultsToAdopt};
    TErgoStudy* study = nullptr;
    try {
        study = openStudy(newId);
    } catch (const EWriteError&) {
        // A refused write is the disk's or the folder's, not the study's.
        throw;
    } catch (const EDiskRefusal& e) {
        if (!writesFolder()) throw;
        // A file the disk would not give says nothing of the study's data.
        throw EStudyRefused(TRestoreFault::Failed, e.what());
    } catch (const std::exception& e) {
        if (!writesFolder()) throw;
        // What opening refuses is the study's own data, not the restore's.
        throw EStudyRefused(TRestoreFault::InvalidData, e.what());
    }
    study->patientId = newId;
    std::vector<std::string> notes;
    std::string said = study->damagedEventsNote;
    for (size_t end = said.find('\n'); !said.empty(); end = said.find('\n')) {
        notes.push_back(said.substr(0, end));
        said = end == std::string::npos ? std::string() : said.substr(end + 1);
    }
    saveStudy(study);
    closeStudy(study);
    return notes;
}

void TVclErgoDatabase::dropOpenStudy(int id)
{
    const auto open =
        std::find_if(openStudies.begin(), openStudies.end(), [id](const TErgoStudy* s) { return s->id == id; });
    if (open == openStudies.end()) return;
    TErgoStudy* study = *open;
    openStudies.erase(open);
    deleteStudyObjects(study);
}

bool TVclErgoDatabase::keepPlacedStudy(int id, const StudySummary& summary, const PatientData* patient)
{
    if (writesFolder()) return false;
    // In a folder swapped at its path the study lies whole in the folder
    // opened, out of sight, and that folder's next start lists it all the
    // same once it is back.
    StudySummary whole;
    if (!folderReplaced() && !listedByAStart(id, whole)) return false;
    dropOpenStudy(id);
    // Shown in this run as the next start will list it.
    if (std::none_of(studies.begin(), studies.end(), [id](const TPackedSummary& s) { return s.id == id; })) {
        StudySummary listed = summary;
        listed.id = id;
        listed.patientId = id;
        studies.emplace_back(listed);
    }
    if (patient && std::none_of(patients.begin(), patients.end(), [id](const TPackedPatient& p) { return p.id == id; })) {
        PatientData record = *patient;
        record.id = id;
        patients.emplace_back(record);
    }
    return true;
}

// A folder the program cannot write to is said as such, before a disk that
// seems full is blamed. A folder opened for review only (another program
// wrote it, or its lock could not be taken) is not written either, whether
// it could be written now or not: the refusal says why.
void TVclErgoDatabase::refuseUnwritableFolder() const
{
    refuseWithoutLock();
    // A look the disk would not answer is no folder refused: the writes
    // that follow say the disk's own cause.
    const filelook::TWritable writable = filelook::writable(folder);
    if (writable == filelook::TWritable::Yes || writable == filelook::TWritable::Unknown) return;
    throw EAppError(std::string(i18n::translate("No se puede escribir en la carpeta de la base de datos: ")) + folder);
}

void TVclErgoDatabase::discardStudy(int id, const std::vector<std::string>& placed, const TAdoptedEntries& entries)
{
    dropOpenStudy(id);
    // A folder this object does not write now is left as it is: another
    // program may hold it, and may have listed the study's files as a
    // whole study it found; what was placed stays for the next writer. The
    // study leaves this object's lists all the same.
    bool writing = writesFolder();
    try {
        if (writing) readAgainIfTakenAgain();
    } catch (const std::exception&) {
        writing = false;
    }
    // Only the entries this study put there: an entry of its number that
    // it did not add is another program's.
    const auto entry = !entries.study ? studies.end()
                                      : std::find_if(studies.begin(), studies.end(),
                                                     [id](const TPackedSummary& s) { return s.id == id; });
    const auto patient = !entries.patient ? patients.end()
                                          : std::find_if(patients.begin(), patients.end(),
                                                         [id](const TPackedPatient& p) { return p.id == id; });
    const bool listed = entry != studies.end();
    const bool hasPatient = patient != patients.end();
    if (listed) studies.erase(entry);
    if (hasPatient) patients.erase(patient);
    if (!writing) return;
    // Written back only when they may have been written with the study:
    // the tables are then the same bytes as before it came in. The entry
    // goes before the files, as in a delete; a disk too full to write the
    // index has room once the study's files are gone, and is tried again.
    const auto saveTables = [&] {
        try {
            if (listed) saveStudyIndex();
            if (hasPatient) savePatientIndex();
            return true;
        } catch (const std::exception&) {
            // The tables are rewritten whole at the next save; the failure
            // that matters is the one the caller passes on.
            return false;
        }
    };
    const bool saved = saveTables();
    // The files it placed, and the damaged event file the opening set
    // aside from the event file it placed.
    const std::string events = studyPath(id, ".events");
    const bool eventsPlaced = std::find(placed.begin(), placed.end(), events) != placed.end();
    removeStudyFiles(id, [&](const std::string& path) {
        if (path.compare(0, events.size() + 8, events + ".damaged") == 0) return eventsPlaced;
        return std::find(placed.begin(), placed.end(), path) != placed.end();
    });
    if (!saved) saveTables();
}

void TVclErgoDatabase::archiveStudies(const std::vector<std::string>& ids, const char* zipPath)
{
    TZipFileCreator zip;
    std::string comment = "[ergoArchive]";
    for (const std::string& item : ids) {
        const int id = numtext::toInt32(item);
        // A copy is made to be restored: one the restore would refuse (a
        // recording missing or not a file, a study file that does not
        // read) is not made, and the operator learns which study and why
        // while the study is still there to mend.
        try {
            const auto pathOf = [&](const char* ext) { return studyPath(id, ext); };
            const std::string studyFile = pathOf(".study");
            if (struct stat file {}; !fileExists(studyFile, file)) {
                // As opening says it: the file is there, and is no file.
                if (file.st_mode != 0) {
                    throw EAppError(fileRefusal("No se puede abrir el archivo %1: %2.", studyFile,
                                                i18n::translate("no es un archivo regular")));
                }
                throw EAppError(std::string(i18n::translate("Falta el archivo del estudio: ")) + studyFile);
            }
            StudySummary summary;
            TErgoStudy contents;
            // A study file opening refuses is said as opening says it; one
            // opening takes is copied.
            readStudyFileAsOpening(studyFile, summary, contents);
            checkStudyFilesAt(pathOf, summary);
        } catch (const std::exception& e) {
            std::string text =
                i18n::translate("El estudio %1 no se podría restaurar desde la copia, que no se guarda: %2");
            // The cause first: it may hold a "%1" of its own. A file the
            // disk would not give or look at is said with its cause.
            const std::string fileSaid = filefailure::text(e);
            text.replace(text.find("%2"), 2, fileSaid.empty() ? e.what() : fileSaid);
            text.replace(text.find("%1"), 2, std::to_string(id));
            throw EAppError(text);
        }
        for (const char* ext : kExtensions) {
            const std::string path = studyPath(id, ext);
            if (fileExists(path)) zip.AddFile(path);
        }
        comment += "\nStudyID=" + item;
    }
    comment += "\n \n";
    zip.SetComment(comment);
    zip.SaveToFile(zipPath ? zipPath : "");
}

// Sizes no study file reaches: 4 hours of 16 leads at 1000 Hz is under
// 512 MB of recording; the XML files hold text of a few kilobytes.
std::uint64_t TVclErgoDatabase::largestArchivedSize(const char* extension)
{
    constexpr std::uint64_t MB = 1024 * 1024;
    if (std::strcmp(extension, ".ecg") == 0) return 1024 * MB;
    if (std::strcmp(extension, ".beats") == 0 || std::strcmp(extension, ".class") == 0) return 256 * MB;
    if (std::strcmp(extension, ".averages") == 0) return 64 * MB;
    return 16 * MB;
}

// An archived study is refused before anything is written when an entry
// claims a size no study file has, or inflates from almost nothing (real
// recordings never pack 200 to 1; a few megabytes of zeros may), or when
// the folder's disk cannot hold it.
void TVclErgoDatabase::checkArchivedStudy(TZipFileExtractor& zip, int oldId)
{
    constexpr std::uint64_t kSmallEntry = 8 * 1024 * 1024;
    constexpr std::uint64_t kLargestRatio = 200;
    std::uint64_t total = 0;
    for (const char* ext : kExtensions) {
        std::optional<TZipFileExtractor::TEntrySize> size;
        try {
            size = zip.GetEntrySize(entryName(oldId, ext));
        } catch (const EZipEntryCorrupted&) {
            throw EStudyRefused(TRestoreFault::DamagedArchive, filefailure::damagedText(entryName(oldId, ext)));
        }
        if (!size) continue;
        const bool tooLarge = size->uncompressed > largestArchivedSize(ext);
        const bool bomb = size->uncompressed > kSmallEntry && size->uncompressed / kLargestRatio > size->compressed;
        if (tooLarge || bomb) {
            throw EStudyRefused(TRestoreFault::DamagedArchive,
                                entryName(oldId, ext) + ": " + i18n::translate("El archivo no es válido."));
        }
        total += size->uncompressed;
    }
    if (!roomFor(folder, total)) {
        throw EDiskFullError(i18n::translate("No hay espacio suficiente en el disco para restaurar los estudios."),
                             folder);
    }
}

// Files of one study that contradict each other are refused: the
// recording's header is the authority on the recording's format and on the
// study it belongs to, and is never written over from a study file that
// says otherwise. A header that does not parse tells nothing to compare.
void TVclErgoDatabase::refuseContradictions(const std::function<std::string(const char*)>& pathOf,
                                            const StudySummary& summary)
{
    studyfiles::TEcgHeaderListing header;
    if (!studyfiles::readEcgHeaderListing(pathOf(".ecg"), header)) return;
    refuseContradictions(pathOf(".study"), pathOf(".ecg"), header, summary);
}

void TVclErgoDatabase::refuseContradictions(const std::string& studyFile, const std::string& ecgFile,
                                            const studyfiles::TEcgHeaderListing& header, const StudySummary& summary)
{
    const auto number = [](const std::string& text) { return numtext::parseIntStrict(text); };
    const std::string rate = studyfiles::trimmed(fixedtext::read(summary.ECGSamplingRate));
    const std::string channels = studyfiles::trimmed(fixedtext::read(summary.ECGChannels));
    const auto differ = [&](const std::string& inStudy, const std::string& inHeader) {
        const auto a = number(inStudy);
        const auto b = number(inHeader);
        return a && b && *a != *b;
    };
    if (differ(rate, header.samplingRate) || differ(channels, header.channels)) {
        throw EAppError(studyFile + ": " +
                        i18n::translate("La frecuencia de muestreo o el número de canales no coinciden con los de la "
                                        "grabación.") +
                        " (" + rate + " Hz, " + channels + " / " + numtext::quotable(header.samplingRate) + " Hz, " +
                        numtext::quotable(header.channels) + ")");
    }
    const auto dateDiffers = [](const std::string& inStudy, const std::string& inHeader) {
        const std::string a = studyfiles::trimmed(inStudy);
        const std::string b = studyfiles::trimmed(inHeader);
        return !a.empty() && !b.empty() && a != b;
    };
    const std::string recording = studyfiles::trimmed(fixedtext::read(summary.recordingDateTime));
    const bool recordingDiffers = dateDiffers(recording, header.recordingDateTime);
    // The last version rewrote the header before the study file: a study
    // date edited on a disk that then refused the study file left the new
    // date in the header and the old one in the study file. A header that
    // names the same study and the same recording date is still this
    // study's; the study file's date, the one the program listed, is kept.
    const auto headerNumber = number(header.studyID);
    const bool sameRecording = !recording.empty() && studyfiles::trimmed(header.recordingDateTime) == recording &&
                               headerNumber && *headerNumber == summary.id;
    const bool studyDiffers =
        dateDiffers(fixedtext::read(summary.studyDateTime), header.studyDateTime) && !sameRecording;
    if (studyDiffers || recordingDiffers) {
        throw EAppError(ecgFile + ": " +
                        i18n::translate("Las fechas de la grabación no son las del estudio: la grabación es de otro "
                                        "estudio."));
    }
}

namespace {

// A text that names a study file of the database by its path names the
// file the operator knows instead (the archive's entry, the file chosen for
// import): the file named was taken out again.
std::string naming(std::string text, const std::string& databasePath, const std::string& known)
{
    // A file that could not be made has no name to take back.
    if (databasePath.empty()) return text;
    size_t at = text.find(databasePath);
    while (at != std::string::npos) {
        text.replace(at, databasePath.size(), known);
        at = text.find(databasePath, at + known.size());
    }
    return text;
}

struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct TDescriptor {
    int fd;
    ~TDescriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

// Copies a study file chosen for import into the database (to, a
// temporary file said as shown). It is read through one descriptor, opened
// without waiting: a pipe or a device under a study file's name is refused
// at once, never waited on or read without end.
void copyStudyFile(const std::string& from, const std::string& to, const std::string& shown)
{
    // Said as opening says it of a study file: the file and the system's
    // cause.
    const auto unreadable = [&] {
        const int error = errno;
        return EAppError(filefailure::text(EReadError("error reading file", error, from)));
    };
    const TDescriptor in{::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (in.fd < 0) {
        const int error = errno;
        throw EAppError(filefailure::text(EOpenError("error opening file", error, from)));
    }
    struct stat st {};
    if (!filelook::open(in.fd, st)) throw unreadable();
    if (!S_ISREG(st.st_mode)) throw EAppError(from + ": " + i18n::translate("No es un archivo regular."));
    // A refused write says why, with the database's folder.
    const auto refuse = [&](const char* what) {
        const int error = errno;
        const std::string text = what + (" \"" + shown + "\"");
        if (error != 0) diskfull::fail(text, error, shown);
        return EAppError(text);
    };
    std::unique_ptr<std::FILE, TFileCloser> out(std::fopen(to.c_str(), "wb"));
    if (!out) throw refuse("Cannot create file");
    TFolderLock::shareLikeFolder(::fileno(out.get()), to);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw unreadable();
        if (n == 0) break;
        if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out.get()) != static_cast<size_t>(n)) {
            throw refuse("Cannot write file");
        }
    }
    if (std::fclose(out.release()) != 0) throw refuse("Cannot write file");
}

// The files of a study that comes in under a new number. Each is written
// under a temporary name beside its own and checked there; once the whole
// study has passed, the other files are synced and renamed into place and
// the study file, already bearing the new number, is written last. A study
// file in the folder so always means a whole study under its own number:
// one stopped before it leaves temporary files and files without a study
// file, which nothing lists and the next start removes, told by the study
// file's temporary file, which stays until the study file is in place.
// The temporary files hold the number meanwhile: another program's next
// number is above it. Nothing is put in place over a file that is there:
// a number some other program filled all the same is never written over.
class TIncomingStudy {
public:
    // stillWriting runs before each file is made or put in place, and
    // throws when this program may not write the folder now.
    TIncomingStudy(std::function<std::string(const char*)> finalPath, std::function<void()> stillWriting)
        : finalPath_(std::move(finalPath)), stillWriting_(std::move(stillWriting))
    {
    }
    // The study file's temporary file goes with the study's other files:
    // while one of them stays (the folder taken by another program, whose
    // files this one may not remove then), it stays too, and tells the next
    // start to take them away.
    ~TIncomingStudy()
    {
        if (marker_.empty() || whole()) return;
        // A file the disk would not say of may stay: the marker stays too.
        const auto stays = [](const std::string& path) {
            struct stat file {};
            const filelook::TFound found = filelook::through(path, file);
            return found == filelook::TFound::Unknown || (found == filelook::TFound::File && S_ISREG(file.st_mode));
        };
        if (std::any_of(placed_.begin(), placed_.end(), stays)) return;
        ::unlink(marker_.c_str());
    }
    TIncomingStudy(const TIncomingStudy&) = delete;
    TIncomingStudy& operator=(const TIncomingStudy&) = delete;

    // The temporary file to fill with the study's file of that extension.
    // A file joins the study only once it is made: every step before (the
    // folder's check, which a failed look at the lock refuses, the making
    // itself) may throw, and the study's files are then as they were.
    std::string stage(const char* ext)
    {
        if (const auto it = staged_.find(ext); it != staged_.end()) return it->second->temporaryPath();
        stillWriting_();
        const std::string path = finalPath_(ext);
        errno = 0;
        auto file = std::make_unique<TAtomicFile>(path);
        if (!file->isOpen()) fail("Cannot create file", path);
        if (std::strcmp(ext, ".study") == 0) {
            file->keepWhenGivenUp();
            marker_ = file->temporaryPath();
        }
        return staged_.emplace(ext, std::move(file)).first->second->temporaryPath();
    }
    // Where the study's file of that extension lies until the commit: its
    // temporary file, or its own name when none came in.
    std::string pathOf(const char* ext) const
    {
        const auto it = staged_.find(ext);
        return it == staged_.end() ? finalPath_(ext) : it->second->temporaryPath();
    }
    // A text that names a temporary file names the study's own file.
    std::string naming(std::string text) const
    {
        for (const auto& [ext, file] : staged_) text = ::naming(text, file->temporaryPath(), finalPath_(ext.c_str()));
        return text;
    }
    // Puts the files in place, the study file last, written from summary
    // and contents; the recording's header first takes the new number.
    void commit(const StudySummary& summary, TErgoStudy* contents)
    {
        try {
            if (staged_.count(".ecg")) studyfiles::renumberEcgHeader(pathOf(".ecg"), summary.id, summary.patientId);
        } catch (const EDiskFullError& e) {
            throw EDiskFullError(naming(e.what()), e.folder());
        } catch (const EAppError& e) {
            throw EAppError(naming(e.what()));
        }
        for (auto& [ext, file] : staged_) {
            if (ext == ".study") continue;
            stillWriting_();
            errno = 0;
            if (!file->place()) {
                if (errno == EEXIST) throw ENumberTaken{};
                fail("Cannot write file", finalPath_(ext.c_str()));
            }
            placed_.push_back(finalPath_(ext.c_str()));
        }
        // The study file is written over its own temporary file, which is
        // then put in place as the others are.
        stillWriting_();
        const std::string study = stage(".study");
        try {
            studyfiles::writeStudyFile(study, summary, contents);
        } catch (const EWriteError& e) {
            diskfull::retell(e, naming(e.what()));
        } catch (const EAppError& e) {
            throw EAppError(naming(e.what()));
        }
        errno = 0;
        if (!staged_.at(".study")->place()) {
            if (errno == EEXIST) throw ENumberTaken{};
            fail("Cannot write file", finalPath_(".study"));
        }
        placed_.push_back(finalPath_(".study"));
    }
    // The files put in place, by their own names.
    const std::vector<std::string>& placed() const { return placed_; }
    // Whether a file of the study is in the folder, under a temporary name
    // or its own: the number is taken by it.
    bool holdsNumber() const
    {
        return !placed_.empty() || std::any_of(staged_.begin(), staged_.end(), [](const auto& staged) {
                   return !staged.second->temporaryPath().empty();
               });
    }
    // Whether every file is in place, the study file last: the study is
    // whole on disk.
    bool whole() const
    {
        return std::find(placed_.begin(), placed_.end(), finalPath_(".study")) != placed_.end();
    }

private:
    // A disk without room is said as such, with the database's folder.
    [[noreturn]] static void fail(const char* what, const std::string& path)
    {
        const int error = errno;
        const std::string text = what + (" \"" + path + "\"");
        if (error != 0) diskfull::fail(text, error, path);
        throw EAppError(text);
    }

    std::function<std::string(const char*)> finalPath_;
    std::function<void()> stillWriting_;
    // Each holds a file made and open: stage() adds none before.
    std::map<std::string, std::unique_ptr<TAtomicFile>> staged_;
    std::vector<std::string> placed_;
    // The study file's temporary file, kept by its own object.
    std::string marker_;
};

// Texts of a study's files longer than the fields the study keeps them in:
// each said by the caption the operator knows the field by, with how many of
// its characters were kept.
std::vector<std::string> cutTextNotes(const std::vector<studyfiles::TCutText>& cut)
{
    static const std::pair<const char*, const char*> kCaptions[] = {
        {"name", "Nombre"},
        {"surname", "Apellido"},
        {"gender", "Sexo"},
        {"birthDate", "Fecha de nacimiento"},
        {"personID", "DNI/otro"},
        {"hospitalID", "Historia Clínica"},
        {"socialSecurity", "Obra social"},
        {"address", "Dirección"},
        {"city", "Localidad"},
        {"state", "Provincia"},
        {"phoneNumber", "Teléfono"},
        {"institutionName", "Convenio:"},
        {"doctorName", "Responsable:"},
        {"referringDoctorName", "Solicitante:"},
        {"treatment", "Medicación/tratamiento"},
        {"indication", "Indicaciones/motivo"},
        {"comments", "Observaciones"},
    };
    std::vector<std::string> notes;
    for (const studyfiles::TCutText& text : cut) {
        std::string caption = text.element;
        for (const auto& [element, msgid] : kCaptions) {
            if (text.element == element) caption = i18n::translate(msgid);
        }
        if (!caption.empty() && caption.back() == ':') caption.pop_back();
        std::string note = i18n::translate("Texto más largo que su campo, se guardaron sus primeros %d caracteres: ");
        note.replace(note.find("%d"), 2, std::to_string(text.kept));
        notes.push_back(note + caption);
    }
    return notes;
}

// The patient and the test's date of an archived study, as far as its
// entries can be read. The study's own study file dates it (of two entries
// of that name, the one that names the study's number); the recording's
// header names the patient, and dates a study without a study file, only
// when it is the study's own: a recording of another test's date is another
// study's, and so is its patient.
void identifyFrom(TZipFileExtractor& zip, int oldId, TRestoredStudy& out)
{
    std::optional<StudySummary> own;
    for (const std::string& text : zip.ReadEntriesStart(entryName(oldId, ".study"), 1 << 20)) {
        TXmlDocument doc;
        if (!doc.loadText(text)) continue;
        StudySummary summary;
        studyfiles::readStudyElement(doc.root(), summary);
        if (!own || (summary.id == oldId && own->id != oldId)) own = summary;
    }
    const std::string studyDate = own ? studyfiles::trimmed(fixedtext::read(own->studyDateTime)) : "";
    out.studyDateTime = studyDate;
    for (const std::string& start : zip.ReadEntriesStart(entryName(oldId, ".ecg"), studyfiles::kEcgHeaderSize)) {
        studyfiles::TEcgHeaderListing header;
        if (!studyfiles::parseEcgHeaderListing(start, header)) continue;
        const std::string headerDate = studyfiles::trimmed(header.studyDateTime);
        if (!studyDate.empty() && !headerDate.empty() && studyDate != headerDate) continue;
        out.patient = studyfiles::trimmed(header.patient);
        if (out.studyDateTime.empty()) out.studyDateTime = headerDate;
        break;
    }
}

void identify(TZipFileExtractor& zip, int oldId, TRestoredStudy& out)
{
    // Whatever cannot be read of it stays unsaid; the study itself is
    // judged when it is restored.
    try {
        identifyFrom(zip, oldId, out);
    } catch (const std::exception&) {
    }
}

}  // namespace

// Each study of the archive is restored whole or not at all. A study whose
// own entries are damaged, missing or not valid (what opening refuses, or
// files that contradict each other) is passed over and the others still
// come in; a full disk, or a failure of any other kind, ends the restore.
// What was restored stays, listed and on disk. lastRestore tells the
// operator which study came in under which number and which did not, and
// why; the exception's text gives the causes as the file classes say them.
int TVclErgoDatabase::restoreArchive(const char* zipPath)
{
    lastRestore = TRestoreReport{};
    const auto stop = [this](TRestoreFault fault, const std::exception& e) {
        lastRestore.stopped = fault;
        lastRestore.stopDetail = e.what();
    };
    std::unique_ptr<TZipFileExtractor> opened;
    try {
        opened = std::make_unique<TZipFileExtractor>(zipPath ? zipPath : "");
    } catch (const std::exception& e) {
        stop(TRestoreFault::UnreadableArchive, e);
        throw;
    }
    TZipFileExtractor& zip = *opened;
    const std::vector<std::string> lines = iniSection(zip.GetComment(), "ergoArchive");
    if (lines.empty()) {
        // No list of studies that can be read: the archive is said damaged,
        // naming it.
        const EAppError noStudies(filefailure::damagedText(zipPath ? zipPath : ""));
        stop(TRestoreFault::DamagedArchive, noStudies);
        throw noStudies;
    }
    try {
        readAgainIfTakenAgain();
        refuseUnwritableFolder();
    } catch (const std::exception& e) {
        stop(TRestoreFault::Failed, e);
        throw;
    }
    // Before each file of a study is made or put in place: the folder may
    // have been taken by another program while this one restored, and the
    // lists are read again when this one took it back.
    const auto stillWriting = [this] {
        readAgainIfTakenAgain();
        refuseWithoutLock();
    };
    int result = 0;
    // Each study of the archive comes in once, however often the list names
    // it.
    std::vector<int> seen;
    std::vector<std::string> causes;
    for (const std::string& line : lines) {
        if (line.compare(0, 8, "StudyID=") != 0) break;
        const int oldId = studyNumberOf(line);
        if (oldId != 0 && std::find(seen.begin(), seen.end(), oldId) != seen.end()) continue;
        if (oldId != 0) seen.push_back(oldId);
        TRestoredStudy outcome;
        outcome.archiveNumber = oldId;
        if (oldId != 0) identify(zip, oldId, outcome);
        if (lastRestore.stopped != TRestoreFault::None) {
            // Not reached: listed as not restored.
            if (oldId != 0) {
                outcome.fault = TRestoreFault::NotReached;
                lastRestore.studies.push_back(outcome);
            }
            continue;
        }
        if (oldId == 0) {
            const EAppError invalid(i18n::translate("El archivo no es válido."));
            causes.push_back(invalid.what());
            stop(TRestoreFault::DamagedArchive, invalid);
            continue;
        }
        // The number is chosen again when the lock was taken again before
        // the study's files held it: another program may have given it
        // meanwhile.
        bool broughtIn = false;
        bool refusedAtAFileOnce = false;
        for (bool again = true; again;) {
            again = false;
            try {
                readAgainIfTakenAgain();
            } catch (const std::exception& e) {
                outcome.fault = TRestoreFault::Failed;
                outcome.detail = e.what();
                causes.push_back(outcome.detail);
                lastRestore.studies.push_back(outcome);
                stop(TRestoreFault::Failed, e);
                break;
            }
            const int newId = nextId();
            const unsigned chosenUnder = folderLock->timesTaken();
            // Once a file of the study lies in the folder under the taking
            // the number was chosen in, no other program gives the number.
            bool numberHeld = false;
            std::function<bool()> holdsNumber;
            const auto stillOurs = [&] {
                stillWriting();
                if (folderLock->timesTaken() == chosenUnder) {
                    numberHeld = numberHeld || holdsNumber();
                } else if (!numberHeld) {
                    throw ENumberTaken{};
                }
            };
            TIncomingStudy incoming([&](const char* ext) { return studyPath(newId, ext); }, stillOurs);
            holdsNumber = [&] { return incoming.holdsNumber(); };
            TAdoptedEntries entries;
            const auto entryOf = [&](const std::string& text) {
                std::string named = incoming.naming(text);
                for (const char* ext : kExtensions) named = naming(named, studyPath(newId, ext), entryName(oldId, ext));
                return named;
            };
            const auto refuse = [&](TRestoreFault fault, const std::string& cause) {
                discardStudy(newId, incoming.placed(), entries);
                outcome.fault = fault;
                outcome.detail = entryOf(cause);
                causes.push_back(outcome.detail);
                lastRestore.studies.push_back(outcome);
            };
            const auto numberLost = [&] {
                return !numberHeld && writesFolder() && folderLock->timesTaken() != chosenUnder;
            };
            StudySummary summary;
            TStudyFileFaults faults;
            std::vector<studyfiles::TCutText> cut;
            PatientData patient;
            bool hasPatient = false;
            // The study came in whole as the lock was lost: it stays, said
            // as brought in, and the restore stops there with the lock's
            // words.
            const auto keptAsTheLockWent = [&] {
                if (!incoming.whole() || !keepPlacedStudy(newId, summary, hasPatient ? &patient : nullptr)) return false;
                if (hasPatient) {
                    outcome.patient =
                        studyfiles::trimmed(fixedtext::read(patient.name) + " " + fixedtext::read(patient.surname));
                }
                outcome.newNumber = newId;
                outcome.notes = openingNotes(faults);
                for (std::string& note : cutTextNotes(cut)) outcome.notes.push_back(std::move(note));
                lastRestore.studies.push_back(outcome);
                result = newId;
                const EAppError lost(reviewOnlyText());
                causes.push_back(lost.what());
                stop(TRestoreFault::Failed, lost);
                return true;
            };
            // Another folder at the folder's path: the study's files were
            // extracted, read and checked there, or not found there, and
            // what that says is no fault of the backup's. The restore stops
            // with the folder's words.
            const auto stoppedAsTheFolderWent = [&] {
                if (!folderSwappedNow()) return false;
                if (keptAsTheLockWent()) return true;
                const EAppError swapped(reviewOnlyText());
                refuse(TRestoreFault::Failed, swapped.what());
                stop(TRestoreFault::Failed, swapped);
                lastRestore.stopDetail = outcome.detail;
                return true;
            };
            try {
                checkArchivedStudy(zip, oldId);
                for (const char* ext : kExtensions) {
                    if (zip.CountEntries(entryName(oldId, ext)) > 1) {
                        throw EStudyRefused(TRestoreFault::InvalidData,
                                            i18n::translate("Hay más de un archivo con este nombre: ") +
                                                entryName(oldId, ext));
                    }
                }
                // Target names are built from the new number only: nothing
                // read from the archive becomes part of a path.
                for (const char* ext : kExtensions) {
                    if (zip.CountEntries(entryName(oldId, ext)) == 0) continue;
                    stillOurs();
                    try {
                        zip.LocateAndExtractFile(entryName(oldId, ext), incoming.stage(ext));
                    } catch (const EZipEntryCorrupted&) {
                        throw EStudyRefused(TRestoreFault::DamagedArchive,
                                            filefailure::damagedText(entryName(oldId, ext)));
                    }
                }
                const std::string studyFile = incoming.pathOf(".study");
                if (!fileExists(studyFile)) {
                    throw EStudyRefused(TRestoreFault::DamagedArchive,
                                        i18n::translate("Falta el archivo del estudio: ") + entryName(oldId, ".study"));
                }
                TErgoStudy temporary;
                try {
                    // One opening refuses is refused as opening refuses it,
                    // in the same words.
                    readStudyFileAsOpening(studyFile, summary, temporary, &cut);
                    faults = checkStudyFilesAt([&](const char* ext) { return incoming.pathOf(ext); }, summary);
                } catch (const std::exception& e) {
                    // A file the disk would not give or look at is said
                    // with its cause.
                    const std::string fileSaid = filefailure::text(e);
                    // The disk's own failure says nothing of the study's data.
                    const auto* opened = dynamic_cast<const EOpenError*>(&e);
                    const auto* read = dynamic_cast<const EReadError*>(&e);
                    const bool disk = dynamic_cast<const EDiskRefusal*>(&e) ||
                                      (opened && !filelook::nothingThere(opened->error())) ||
                                      (read && read->error() != 0);
                    throw EStudyRefused(disk ? TRestoreFault::Failed : TRestoreFault::InvalidData,
                                        fileSaid.empty() ? e.what() : fileSaid);
                }
                summary.id = newId;
                summary.patientId = newId;
                incoming.commit(summary, &temporary);
                hasPatient = studyfiles::readPatientFromEcgHeader(studyPath(newId, ".ecg"), patient, &cut);
                const std::vector<std::string> opened =
                    adoptStudy(newId, summary, hasPatient ? &patient : nullptr, entries);
                outcome.notes = openingNotes(faults);
                outcome.notes.insert(outcome.notes.end(), opened.begin(), opened.end());
                for (std::string& note : cutTextNotes(cut)) outcome.notes.push_back(std::move(note));
                broughtIn = true;
            } catch (const ENumberTaken&) {
                discardStudy(newId, incoming.placed(), entries);
                again = true;
            } catch (const EStudyRefused& e) {
                if (numberLost()) {
                    discardStudy(newId, incoming.placed(), entries);
                    again = true;
                    continue;
                }
                if (stoppedAsTheFolderWent()) continue;
                refuse(e.fault, e.what());
            } catch (const EDiskFullError& e) {
                if (numberLost()) {
                    discardStudy(newId, incoming.placed(), entries);
                    again = true;
                    continue;
                }
                if (stoppedAsTheFolderWent()) continue;
                // The study that failed goes whole: unindexed files would
                // only take the number of the next study. A full disk ends
                // the restore.
                refuse(TRestoreFault::DiskFull, e.what());
                stop(TRestoreFault::DiskFull, e);
                lastRestore.stopDetail = outcome.detail;
                lastRestore.fullFolder = e.folder();
            } catch (const std::exception& e) {
                if (numberLost()) {
                    discardStudy(newId, incoming.placed(), entries);
                    again = true;
                    continue;
                }
                if (stoppedAsTheFolderWent() || keptAsTheLockWent()) continue;
                // Refused at a file by the folder's own check while the
                // lock was away for a moment, and this program writes the
                // folder again: what the study placed is its own (its files
                // held the number), and it goes. The study comes in again
                // under a number chosen again; refused so a second time, it
                // is said as such and the restore goes on with the others.
                if (refusedByTheLockCheck(e) && writesFolder()) {
                    if (!refusedAtAFileOnce && folderLock->timesTaken() != chosenUnder) {
                        refusedAtAFileOnce = true;
                        discardStudy(newId, incoming.placed(), entries);
                        again = true;
                        continue;
                    }
                    refuse(TRestoreFault::Failed,
                           i18n::translate("No se recuperó: el archivo de bloqueo de la base de datos o su carpeta "
                                           "cambiaron mientras se recuperaba, y otro programa pudo modificarla."));
                    continue;
                }
                const EAppError lost(lockCheckRefusalText(e));
                const bool lockWent = lost.what()[0] != '\0';
                const std::exception& said = lockWent ? static_cast<const std::exception&>(lost) : e;
                refuse(TRestoreFault::Failed, said.what());
                stop(TRestoreFault::Failed, said);
                lastRestore.stopDetail = outcome.detail;
                if (const auto* refused = dynamic_cast<const EWriteError*>(&e); refused && !lockWent) {
                    lastRestore.stopError = refused->error();
                    lastRestore.fullFolder = refused->folder();
                }
            } catch (...) {
                discardStudy(newId, incoming.placed(), entries);
                throw;
            }
            if (!broughtIn) continue;
            PatientData listed;
            if (getPatient(newId, &listed)) {
                outcome.patient =
                    studyfiles::trimmed(fixedtext::read(listed.name) + " " + fixedtext::read(listed.surname));
            }
            outcome.newNumber = newId;
            lastRestore.studies.push_back(outcome);
            result = newId;
        }
    }
    if (causes.empty()) return result;
    std::string text;
    for (const std::string& cause : causes) text += (text.empty() ? "" : "\n") + cause;
    throw EAppError(text);
}

void TVclErgoDatabase::importStudyFiles(const char* pattern)
{
    lastImportNotes.clear();
    // "folder/base.*": the recording and its companions are exactly the base
    // name with one of the study files' extensions; other files that share
    // the base name, and wildcards in it, are not study files.
    const fs::path patternPath(pattern ? pattern : "");
    std::string base = patternPath.filename().string();
    if (base.size() >= 2 && base.compare(base.size() - 2, 2, ".*") == 0) base.resize(base.size() - 2);
    const fs::path source = patternPath.parent_path();
    const fs::path where = source.empty() ? fs::path(".") : source;
    // Said with the system's cause: a failing disk is no folder the
    // operator chose wrongly.
    const auto unreadableFolder = [&](const std::error_code& ec) {
        return EAppError(fileRefusal("No se puede leer la carpeta %1: %2.", where.string(), ec.value()));
    };
    const auto absent = [](const std::error_code& ec) {
        return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
    };
    // The first file of each extension, in the order the folder lists them;
    // two of one extension (letter case ignored) leave it unknown which
    // belongs to the study.
    std::vector<std::pair<fs::path, const char*>> found;
    // Entries under a study file's name that are not regular files (a pipe,
    // a folder, a device, a socket, a link to none of them) are no study
    // files: they are left out, and said.
    std::vector<std::pair<fs::path, const char*>> leftOut;
    std::string twice;
    std::error_code ec;
    fs::directory_iterator entry(where, ec);
    if (ec && !absent(ec)) throw unreadableFolder(ec);
    for (; !ec && entry != fs::directory_iterator(); entry.increment(ec)) {
        const std::string name = entry->path().filename().string();
        if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0) continue;
        if (!name.empty() && name[0] == '.') continue;  // hidden
        for (const char* ext : kExtensions) {
            const bool taken = std::any_of(found.begin(), found.end(),
                                           [ext](const auto& f) { return std::strcmp(f.second, ext) == 0; });
            if (::strcasecmp(name.c_str() + base.size(), ext) != 0) continue;
            bool regular = false;
            // Left out as no regular file on a look the disk would not
            // answer, the file would be said missing from the study.
            if (filelook::entry(*entry, regular) == filelook::TFound::Unknown) {
                throw EAppError(filefailure::text(EOpenError("error opening file", errno, entry->path().string())));
            }
            if (!regular) {
                leftOut.emplace_back(entry->path(), ext);
                continue;
            }
            if (!taken) found.emplace_back(entry->path(), ext);
            else if (twice.empty()) twice = (source / (base + ext)).string();
        }
    }
    if (ec && !absent(ec)) throw unreadableFolder(ec);
    const auto sourceOf = [&](const char* ext) {
        for (const auto& [path, foundExt] : found) {
            if (std::strcmp(foundExt, ext) == 0) return path.string();
        }
        return (source / (base + ext)).string();
    };
    for (const auto& [path, ext] : leftOut) {
        lastImportNotes.push_back(std::string(i18n::translate("No es un archivo regular, no incluido: ")) +
                                  path.string());
    }
    // Without its study file and its recording there is no study to bring
    // in.
    for (const char* needed : {".study", ".ecg"}) {
        const auto isNeeded = [&](const auto& f) { return std::strcmp(f.second, needed) == 0; };
        if (std::any_of(found.begin(), found.end(), isNeeded)) continue;
        if (const auto other = std::find_if(leftOut.begin(), leftOut.end(), isNeeded); other != leftOut.end()) {
            throw EAppError(other->first.string() + ": " + i18n::translate("No es un archivo regular."));
        }
        throw EAppError(std::string(i18n::translate("Falta el archivo del estudio: ")) + sourceOf(needed));
    }
    if (!twice.empty()) throw EAppError(i18n::translate("Hay más de un archivo con este nombre: ") + twice);
    readAgainIfTakenAgain();
    refuseUnwritableFolder();

    // The files are copied in first and the copies checked: what is checked
    // is what comes in, however the operator's files change meanwhile. The
    // number is chosen again when the lock was taken again before the
    // study's files held it: another program may have given it meanwhile.
    for (;;) {
        readAgainIfTakenAgain();
        const int newId = nextId();
        const unsigned chosenUnder = folderLock->timesTaken();
        const auto copied = [&](const char* ext) { return studyPath(newId, ext); };
        // Once a file of the study lies in the folder under the taking the
        // number was chosen in, no other program gives the number.
        bool numberHeld = false;
        std::function<bool()> holdsNumber;
        const auto stillOurs = [&] {
            readAgainIfTakenAgain();
            refuseWithoutLock();
            if (folderLock->timesTaken() == chosenUnder) {
                numberHeld = numberHeld || holdsNumber();
            } else if (!numberHeld) {
                throw ENumberTaken{};
            }
        };
        TIncomingStudy incoming(copied, stillOurs);
        holdsNumber = [&] { return incoming.holdsNumber(); };
        TAdoptedEntries entries;
        // A disk that cannot hold the copies refuses before anything is
        // copied.
        std::uint64_t total = 0;
        for (const auto& [from, ext] : found) {
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(from, ec);
            if (!ec) total += size;
        }
        if (!roomFor(folder, total)) {
            diskfull::fail("Cannot write file \"" + copied(".ecg") + "\"", ENOSPC, copied(".ecg"));
        }
        StudySummary summary;
        TStudyFileFaults faults;
        std::vector<studyfiles::TCutText> cut;
        PatientData patient;
        bool hasPatient = false;
        try {
            // The study file's temporary file first: it holds the number.
            incoming.stage(".study");
            for (const auto& [from, ext] : found) {
                stillOurs();
                copyStudyFile(from.string(), incoming.stage(ext), copied(ext));
            }
            const auto staged = [&](const char* ext) { return incoming.pathOf(ext); };
            TErgoStudy contents;
            try {
                // What opening refuses, and files that contradict each
                // other, stay out; what opening takes in part comes in as
                // opening takes it. A study file that holds a value no
                // study has is refused in opening's words.
                readStudyFileAsOpening(staged(".study"), summary, contents, &cut);
                faults = checkStudyFilesAt(staged, summary);
            } catch (const std::exception& e) {
                // A file the study needs that lay in the folder as a pipe,
                // a device or a folder was left out, not missing: said so,
                // of the operator's own file.
                for (const auto& [path, ext] : leftOut) {
                    if (e.what() == std::string(i18n::translate("Falta el archivo del estudio: ")) + staged(ext)) {
                        throw EAppError(path.string() + ": " + i18n::translate("No es un archivo regular."));
                    }
                }
                // Said of the operator's own files.
                const std::string fileSaid = filefailure::text(e);
                std::string cause = incoming.naming(fileSaid.empty() ? e.what() : fileSaid);
                for (const char* ext : kExtensions) cause = naming(cause, copied(ext), sourceOf(ext));
                throw EAppError(cause);
            }
            summary.id = newId;
            summary.patientId = newId;
            incoming.commit(summary, &contents);
            hasPatient = studyfiles::readPatientFromEcgHeader(copied(".ecg"), patient, &cut);
            const std::vector<std::string> opened =
                adoptStudy(newId, summary, hasPatient ? &patient : nullptr, entries, &contents);
            for (std::string& note : openingNotes(faults)) lastImportNotes.push_back(std::move(note));
            lastImportNotes.insert(lastImportNotes.end(), opened.begin(), opened.end());
            for (std::string& note : cutTextNotes(cut)) lastImportNotes.push_back(std::move(note));
            return;
        } catch (const ENumberTaken&) {
            discardStudy(newId, incoming.placed(), entries);
        } catch (const std::exception& e) {
            if (!numberHeld && writesFolder() && folderLock->timesTaken() != chosenUnder) {
                discardStudy(newId, incoming.placed(), entries);
                continue;
            }
            // Whole on disk as the lock went: it stays, and a start lists
            // it; the operator learns why the program writes no more.
            if (incoming.whole() && keepPlacedStudy(newId, summary, hasPatient ? &patient : nullptr)) {
                for (std::string& note : openingNotes(faults)) lastImportNotes.push_back(std::move(note));
                for (std::string& note : cutTextNotes(cut)) lastImportNotes.push_back(std::move(note));
                lastImportNotes.push_back(reviewOnlyText());
                return;
            }
            // The folder and the index stay as they were before the import.
            discardStudy(newId, incoming.placed(), entries);
            // Another folder at the folder's path: the copies were made,
            // read and checked there, or not found there, and what that
            // says is no fault of the operator's files.
            if (folderSwappedNow()) throw EAppError(reviewOnlyText());
            if (const std::string lost = lockCheckRefusalText(e); !lost.empty()) throw EAppError(lost);
            throw;
        } catch (...) {
            discardStudy(newId, incoming.placed(), entries);
            throw;
        }
    }
}


// The study operations of the folder database: creating, opening, saving,
// closing and deleting studies, their file objects, their analyses, and the
// loose numbered signal files.
#include "study/TVclErgoDatabase.h"

#include "engine/TAbnormalBeatAnalysis.h"
#include "engine/TArrhythmiaAnalysis.h"
#include "engine/TBigeminyAnalysis.h"
#include "engine/TErgoAnalysis.h"
#include "engine/TErgoResultSet.h"
#include "engine/TPauseAnalysis.h"
#include "engine/TTrigeminyAnalysis.h"
#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/base/NumberText.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileLook.h"
#include "platform/files/FolderNames.h"
#include "platform/files/WriterMark.h"
#include "platform/i18n/FileFailureText.h"
#include "platform/i18n/Translation.h"
#include "platform/xml/TXmlDocument.h"
#include "platform/base/LittleEndian.h"
#include "signal/BeatRecord.h"
#include "signal/LeadNames.h"
#include "signal/RawFile.h"
#include "signal/TBeatClass.h"
#include "signal/TChannel.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/StudyFiles.h"
#include "study/TErgoStudy.h"
#include "study/TXmlFileErgoEventList.h"
#include "study/TXmlFileErgoReportData.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <map>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <malloc.h>

namespace fs = std::filesystem;

namespace {

const char* const kAnalysisNames[] = {"PVC", "PSVC", "BIGEMINY", "TRIGEMINY", "PAUSE", "ARRHYTHMIA"};
const char* const kStudyFileExtensions[] = {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"};

// Acquisition units record between these rates.
constexpr int kLowestRate = 50;
constexpr int kHighestRate = 10000;
// The recording file holds up to 16 channels.
constexpr int kMostChannels = 16;

// The signal format of a study comes from its index entry, never from the
// recording's header.
struct TSignalFormat {
    int channels;
    int rate;
    int resolution;
    double gainMin;
    double gainMax;
};

TSignalFormat formatOf(const StudySummary& s)
{
    auto integer = [](const char* field, size_t width) {
        return static_cast<int>(numtext::parseInt(fixedtext::read(field, width)).value_or(0));
    };
    auto real = [](const char* field, size_t width, double whenZero) {
        const double v = numtext::parseDouble(fixedtext::read(field, width)).value_or(0.0);
        return v == 0.0 ? whenZero : v;
    };
    return {integer(s.ECGChannels, sizeof s.ECGChannels), integer(s.ECGSamplingRate, sizeof s.ECGSamplingRate),
            integer(s.ECGResolution, sizeof s.ECGResolution), real(s.ECGGainMin, sizeof s.ECGGainMin, -1.0),
            real(s.ECGGainMax, sizeof s.ECGGainMax, 1.0)};
}

// The index entry comes from a file anyone may have edited or damaged: a
// format no acquisition unit records is refused before any buffer is sized
// from it (a rate of 1e8 would take minutes and gigabytes, a rate of 0
// makes a study of 0 s with beats beyond its end). Refused as damage of
// heldIn, the file the entry was read from.
// What of the format no unit records, or nothing. Asked of every entry at
// each start, so it answers without throwing.
const char* formatFault(const TSignalFormat& f)
{
    if (f.channels < 1 || f.channels > kMostChannels) return "channel count out of range";
    if (f.rate < kLowestRate || f.rate > kHighestRate) return "sampling rate out of range";
    if (f.resolution < 1 || f.resolution > 16) return "resolution out of range";
    if (!std::isfinite(f.gainMin) || !std::isfinite(f.gainMax) || !(f.gainMin < f.gainMax)) return "gain range invalid";
    return nullptr;
}

void checkFormat(const TSignalFormat& f, int id, const std::string& heldIn)
{
    if (const char* what = formatFault(f)) {
        char number[16];
        std::snprintf(number, sizeof number, "%08d", id);
        throw EDamagedFile(heldIn, std::string("invalid study index entry ") + number + ": " + what);
    }
}

// A file reader's own account of what it refused in a file (a beat count
// beyond its end, a label without its terminator) is no text for the
// operator: the file is said to be damaged. What the system refused keeps
// its own words.
template <class Read>
auto readingFile(const std::string& path, const Read& read)
{
    try {
        return read();
    } catch (const EOpenError&) {
        throw;
    } catch (const EReadError&) {
        throw;
    } catch (const EWriteError&) {
        throw;
    } catch (const ETextError& e) {
        throw EDamagedFile(path, e.what());
    }
}

TRawFileSignal<short>* makeSignal(const std::string& path, const StudySummary& entry, char mode,
                                  const std::string& entryHeldIn)
{
    const TSignalFormat f = formatOf(entry);
    checkFormat(f, entry.id, entryHeldIn);
    auto* signal = new TRawFileSignal<short>(path.c_str(), f.channels, f.rate, studyfiles::kEcgHeaderSize, mode);
    signal->setGain(f.gainMin, f.gainMax);
    signal->setResolution(f.resolution);
    for (int i = 0; i < std::min(signal->getChannelCount(), leadnames::kCount); ++i) {
        signal->getChannel(i)->setName(leadnames::kNames[i]);
    }
    return signal;
}

TRawFileSignal<short>* makeAverages(const std::string& path, TRawFileSignal<short>* signal, char mode)
{
    auto* averages = new TRawFileSignal<short>(path.c_str(), signal->getChannelCount(), signal->getSamplingRate(), 0, mode);
    averages->setGain(signal->getGainMin(), signal->getGainMax());
    averages->setResolution(signal->getResolution());
    return averages;
}

// A look at a study's file the disk would not answer throws EOpenError
// with its cause, as the file's opening would (and is said as that is):
// taken for a file not there, or an empty one, it would make a recording
// new over the stored one, choose a name whose files are there, or judge a
// study not whole.
bool lookAt(const std::string& path, struct stat& file)
{
    return filelook::there(path, file);
}

std::uintmax_t sizeOf(const std::string& path)
{
    struct stat file {};
    if (!lookAt(path, file) || !S_ISREG(file.st_mode)) return 0;
    return static_cast<std::uintmax_t>(file.st_size);
}

bool exists(const std::string& path)
{
    struct stat file {};
    return lookAt(path, file);
}

// Which files of a study opening keeps as they are (the others it makes
// new). A recording that already holds samples is never emptied, nor are
// the beats, classes, averages and events that go with it: a test cut short
// by a crash or a power failure leaves its study marked new, and opening it
// must not throw the recording away. Kept files are opened when they are
// there (and, for the classes, not empty); missing ones are made new.
struct TKeptFiles {
    bool signal, beats, classes, averages, events, report;
};

TKeptFiles keptFiles(int status, const std::function<std::string(const char*)>& pathOf)
{
    const bool recorded = sizeOf(pathOf(".ecg")) > static_cast<std::uintmax_t>(studyfiles::kEcgHeaderSize);
    const bool processed = status == PROCESSED_STUDY;
    auto keep = [&](const char* ext, bool needsContent) {
        if (processed) return true;
        if (!recorded) return false;
        const std::string path = pathOf(ext);
        return needsContent ? sizeOf(path) > 0 : exists(path);
    };
    return {status != NEW_STUDY || recorded, keep(".beats", false),  keep(".class", true),
            keep(".averages", false),        keep(".events", false), keep(".report", false)};
}

// A study whose state says it has beats, classes or averages and whose
// file of them is gone is not whole: opening would make them new and empty.
// The files the study keeps, for those that go on to open them.
TKeptFiles refuseMissingKeptFiles(int status, const std::function<std::string(const char*)>& pathOf)
{
    const TKeptFiles kept = keptFiles(status, pathOf);
    const std::pair<bool, const char*> needed[] = {{kept.beats, ".beats"}, {kept.classes, ".class"},
                                                   {kept.averages, ".averages"}};
    for (const auto& [keep, ext] : needed) {
        if (keep && !exists(pathOf(ext))) {
            throw EAppError(std::string(i18n::translate("Falta el archivo del estudio: ")) + pathOf(ext));
        }
    }
    return kept;
}

// A date-time field that holds none: empty, blank or zeros.
bool unsetDateTime(std::string_view text)
{
    return text.find_first_not_of("0 ") == std::string_view::npos;
}

// Writes the header text with its terminating zero.
void writeHeaderText(TRawFileSignal<short>* signal, const std::string& text)
{
    signal->writeHeader(text.c_str(), static_cast<int>(text.size()) + 1);
}

// A configured analysis limit, or the key's built-in default when the value
// is not a number above zero.
double positiveConfig(TVclErgoDatabase& db, const char* key)
{
    const double v = numtext::parseDouble(db.getConfig(key)).value_or(0.0);
    return v > 0.0 ? v : numtext::parseDouble(db.getDefaultConfig(key)).value_or(0.0);
}

using TDemographics = std::map<std::string, std::string>;

// The patient's fields of a study's data, as its record holds them.
void showPatient(TDemographics& d, const PatientData& p)
{
    d["patient/name"] = fixedtext::read(p.name);
    d["patient/surname"] = fixedtext::read(p.surname);
    d["patient/gender"] = fixedtext::read(p.gender);
    d["patient/birthDate"] = fixedtext::read(p.birthDate);
    d["patient/personID"] = fixedtext::read(p.personID);
    d["patient/hospitalID"] = fixedtext::read(p.hospitalID);
    d["patient/socialSecurity"] = fixedtext::read(p.socialSecurity);
    d["patient/address"] = fixedtext::read(p.address);
    d["patient/city"] = fixedtext::read(p.city);
    d["patient/state"] = fixedtext::read(p.state);
    d["patient/phoneNumber"] = fixedtext::read(p.phoneNumber);
}

// The record of the patient a study's data hold.
void storePatient(TDemographics& d, PatientData& p)
{
    fixedtext::store(p.name, d["patient/name"]);
    fixedtext::store(p.surname, d["patient/surname"]);
    fixedtext::store(p.gender, d["patient/gender"]);
    fixedtext::store(p.birthDate, d["patient/birthDate"]);
    fixedtext::store(p.personID, d["patient/personID"]);
    fixedtext::store(p.hospitalID, d["patient/hospitalID"]);
    fixedtext::store(p.socialSecurity, d["patient/socialSecurity"]);
    fixedtext::store(p.address, d["patient/address"]);
    fixedtext::store(p.city, d["patient/city"]);
    fixedtext::store(p.state, d["patient/state"]);
    fixedtext::store(p.phoneNumber, d["patient/phoneNumber"]);
}

// The whole of a file's bytes; none when it cannot be read.
std::optional<std::string> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in && (bytes << in.rdbuf())) return bytes.str();
    return std::nullopt;
}

}  // namespace

std::string TVclErgoDatabase::buildEcgHeader(TErgoStudy* study)
{
    return studyfiles::buildEcgHeader(*study);
}

void TVclErgoDatabase::attachAnalyses(TErgoStudy* study)
{
    study->registerAnalysis("PVC", new TAbnormalBeatAnalysis(1));
    study->registerAnalysis("PSVC", new TAbnormalBeatAnalysis(3));
    study->registerAnalysis("BIGEMINY", new TBigeminyAnalysis());
    study->registerAnalysis("TRIGEMINY", new TTrigeminyAnalysis());
    study->registerAnalysis("PAUSE", new TPauseAnalysis(positiveConfig(*this, "analysis/arrhythmia/pauseInterval")));
    const int tachycardia = static_cast<int>(positiveConfig(*this, "analysis/arrhythmia/tachycardiaBPMLimit"));
    const int bradycardia = static_cast<int>(positiveConfig(*this, "analysis/arrhythmia/bradycardiaBPMLimit"));
    study->registerAnalysis("ARRHYTHMIA", new TArrhythmiaAnalysis(bradycardia, tachycardia));
}

namespace {

// The texts of the study's own record that its window shows, each with the
// key it is shown under.
template <typename Visit>
void forEachShownStudyText(Visit visit)
{
    visit("institutionName", &StudySummary::institutionName);
    visit("doctorName", &StudySummary::doctorName);
    visit("referringDoctorName", &StudySummary::referringDoctorName);
    visit("treatment", &StudySummary::treatment);
    visit("indication", &StudySummary::indication);
    visit("comments", &StudySummary::comments);
    visit("patient/age", &StudySummary::patientAge);
    visit("patient/weight", &StudySummary::patientWeight);
    visit("patient/height", &StudySummary::patientHeight);
    visit("patient/trainingZoneMax", &StudySummary::patientTrainingZoneMax);
    visit("patient/trainingZoneSubMax", &StudySummary::patientTrainingZoneSubMax);
}

// Those texts as one record (the list's entry or the study file) holds them.
void showStudyTexts(TDemographics& d, const StudySummary& s)
{
    forEachShownStudyText([&](const char* key, auto field) { d[key] = fixedtext::read(s.*field); });
}

} // namespace

void TVclErgoDatabase::fillDemographics(TErgoStudy* study, const StudySummary& s, const PatientData& p)
{
    auto& d = study->demographics;
    showStudyTexts(d, s);
    d["conclusion"] = fixedtext::read(s.conclusion);
    d["protocolType"] = fixedtext::read(s.protocolType);
    showPatient(d, p);
}

void TVclErgoDatabase::showOwnRecord(TErgoStudy* study, const StudySummary& own)
{
    // The study file is the study's record and the list of studies a copy
    // of it, written after it: a save whose list was refused and whose study
    // file could not be put back (or a kill between the two) leaves the file
    // ahead of the list. The study opens as its file holds it, as a rebuild
    // of the list and a backup have it; the number, the patient's number
    // and the state are the list's.
    auto& d = study->demographics;
    showStudyTexts(d, own);
    // A date the study file lacks is the list's (a recording's date taken
    // from its header when the study was brought in).
    if (!unsetDateTime(fixedtext::read(own.studyDateTime))) {
        std::copy(std::begin(own.studyDateTime), std::end(own.studyDateTime), study->studyDateTime);
    }
    if (!unsetDateTime(fixedtext::read(own.recordingDateTime))) {
        std::copy(std::begin(own.recordingDateTime), std::end(own.recordingDateTime), study->recordingDateTime);
    }
}

void TVclErgoDatabase::listOwnRecord(const TErgoStudy* study, const StudySummary& listed, const StudySummary& own)
{
    // The list shows what the opened study shows: a study file left ahead
    // of its entry (a kill between the two writes) would show one date in
    // the list and another in the study's window and its data. The entry
    // takes the study file's texts and dates, and STUDIES with it, so that
    // the next start lists them too; a write refused leaves that to the
    // next write of the list. A list that agrees is not written.
    if (study->readOnly) return;
    bool agrees = fixedtext::read(listed.studyDateTime) == fixedtext::read(study->studyDateTime) &&
                  fixedtext::read(listed.recordingDateTime) == fixedtext::read(study->recordingDateTime);
    forEachShownStudyText([&](const char*, auto field) {
        agrees = agrees && fixedtext::read(listed.*field) == fixedtext::read(own.*field);
    });
    if (agrees) return;
    const auto entry =
        std::find_if(studies.begin(), studies.end(), [&](const TPackedSummary& e) { return e.id == study->id; });
    if (entry == studies.end()) return;
    StudySummary mended = entry->unpack();
    forEachShownStudyText([&](const char*, auto field) { fixedtext::store(mended.*field, fixedtext::read(own.*field)); });
    std::copy(std::begin(study->studyDateTime), std::end(study->studyDateTime), mended.studyDateTime);
    std::copy(std::begin(study->recordingDateTime), std::end(study->recordingDateTime), mended.recordingDateTime);
    *entry = TPackedSummary(mended);
    try {
        saveStudyIndex();
    } catch (const std::exception&) {
    }
}

bool TVclErgoDatabase::recordableFormat(const StudySummary& entry)
{
    return formatFault(formatOf(entry)) == nullptr;
}

TRawFileSignal<short>* TVclErgoDatabase::createSignal(const std::string& path, const StudySummary& entry)
{
    return makeSignal(path, entry, 1, tablePath("STUDIES"));
}

TRawFileSignal<short>* TVclErgoDatabase::openSignal(const std::string& path, const StudySummary& entry)
{
    return makeSignal(path, entry, 0, tablePath("STUDIES"));
}

TRawFileBeatList* TVclErgoDatabase::createBeatList(TRawFileSignal<short>* signal, const std::string& path)
{
    return new TRawFileBeatList(signal, path.c_str(), 1);
}

TRawFileBeatList* TVclErgoDatabase::openBeatList(TRawFileSignal<short>* signal, const std::string& path)
{
    return new TRawFileBeatList(signal, path.c_str(), 0);
}

TRawFileBeatClassification* TVclErgoDatabase::createClassification(TRawFileSignal<short>* signal,
                                                                   TRawFileBeatList* beats, const std::string& path)
{
    return new TRawFileBeatClassification(signal, beats, path, 1);
}

TRawFileBeatClassification* TVclErgoDatabase::openClassification(TRawFileSignal<short>* signal,
                                                                 TRawFileBeatList* beats, const std::string& path)
{
    return readingFile(path, [&] { return new TRawFileBeatClassification(signal, beats, path, 0); });
}

TRawFileSignal<short>* TVclErgoDatabase::createAverages(TRawFileSignal<short>* signal, const std::string& path)
{
    return makeAverages(path, signal, 1);
}

TRawFileSignal<short>* TVclErgoDatabase::openAverages(TRawFileSignal<short>* signal, const std::string& path)
{
    return makeAverages(path, signal, 0);
}

TXmlFileErgoEventList* TVclErgoDatabase::createEventList(TRawFileSignal<short>* signal, const std::string& path)
{
    return new TXmlFileErgoEventList(signal, path, TXmlFileErgoEventList::CREATE);
}

TXmlFileErgoEventList* TVclErgoDatabase::openEventList(TRawFileSignal<short>* signal, const std::string& path)
{
    return new TXmlFileErgoEventList(signal, path, TXmlFileErgoEventList::OPEN);
}

TXmlFileErgoReportData* TVclErgoDatabase::createReportData(const std::string& path)
{
    auto* report = new TXmlFileErgoReportData(path, true);
    for (const std::string& key : TErgoReportData::reportOptionKeys()) {
        report->setOption(key, defaultReportOptions->getOption(key));
    }
    report->save();
    return report;
}

TXmlFileErgoReportData* TVclErgoDatabase::openReportData(const std::string& path)
{
    return new TXmlFileErgoReportData(path, false);
}

// The files a new study makes at its number. Its marker comes first: a file
// named as a replacement's temporary files are ("<number>.creation.tmp<pid>.
// <n>"), which names its writer and is locked by it (writermark::mark), so
// that a start tells that the creation still goes on (its files are
// neither listed, adopted nor removed: the creation lists them or takes
// them away) or that it was stopped (they go, unless the study is listed),
// whatever process has the number in its name now. Each file is made only while this program may
// write the folder, as the folder's own check lets every file written
// whole, and only where no file lies; each is known by its identity, so
// that a refused creation takes away what it made and nothing that another
// program or the operator put at the number since. The marker goes once
// the study is listed, or with the files of a refused creation.
class TVclErgoDatabase::TCreation {
public:
    explicit TCreation(const std::string& markerOf) : marker_(std::make_unique<TAtomicFile>(markerOf))
    {
        if (!marker_->isOpen()) diskfull::fail("error creating file", errno, markerOf);
        marker_->keepWhenGivenUp();
        made_.emplace_back(marker_->temporaryPath(), identityOf(marker_->temporaryPath()));
        if (!writermark::mark(marker_->stream())) {
            const int error = errno;
            takeAway();
            diskfull::fail("error creating file", error, markerOf);
        }
    }
    // Given up without a word (a failure that is no refusal of a file):
    // what it made goes all the same.
    ~TCreation() { takeAway(); }
    TCreation(const TCreation&) = delete;
    TCreation& operator=(const TCreation&) = delete;

    void beforeMaking(const std::string& path) const
    {
        refuseUnheldFile(path);
        // A name the disk would not say of is refused with the disk's
        // cause, never as one that holds a file.
        struct stat there {};
        switch (filelook::at(path, there)) {
        case filelook::TFound::File: diskfull::fail("error creating file", EEXIST, path);
        case filelook::TFound::Nothing: break;
        case filelook::TFound::Unknown: diskfull::fail("error creating file", errno, path);
        }
    }
    // A file made at path, or none when its making was refused before.
    void made(const std::string& path) { made_.emplace_back(path, identityOf(path)); }
    // The study is listed: its files are its own, the marker goes.
    void listed()
    {
        // The marker, made first.
        if (!made_.empty()) removeIfSame(made_.front());
        made_.clear();
        marker_.reset();
    }
    // Refused: the files it made, the last first, then the marker, each only
    // while it is still the file it made. Whatever holds the folder now, no
    // start lists or adopts them while the marker's writer lives, and none
    // other writes at the number.
    void takeAway()
    {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) removeIfSame(*it);
        made_.clear();
        marker_.reset();
    }

    // A file may be made at path now (the folder's own check, TFolderLock::
    // mayWrite); refused with the check's cause otherwise.
    static void refuseUnheldFile(const std::string& path)
    {
        if (!TFolderLock::mayWrite(path)) diskfull::fail("error creating file", errno, path);
    }

private:
    using TIdentity = std::pair<dev_t, ino_t>;
    static TIdentity identityOf(const std::string& path)
    {
        struct stat st {};
        if (filelook::at(path, st) != filelook::TFound::File || !S_ISREG(st.st_mode)) return {0, 0};
        return {st.st_dev, st.st_ino};
    }
    static void removeIfSame(const std::pair<std::string, TIdentity>& file)
    {
        if (file.second.second != 0 && identityOf(file.first) == file.second) ::unlink(file.first.c_str());
    }

    std::vector<std::pair<std::string, TIdentity>> made_;
    // Open, and so locked, until the creation ends.
    std::unique_ptr<TAtomicFile> marker_;
};

// Makes the six file objects of a study in their fixed order, creating or
// opening each as the status and the files on disk say.
void TVclErgoDatabase::createStudyFiles(TErgoStudy* study, const StudySummary& entry, int status, TCreation* creation)
{
    const int id = study->id;
    const TKeptFiles kept = keptFiles(status, [&](const char* ext) { return studyPath(id, ext); });
    const std::string ecg = studyPath(id, ".ecg");
    const std::string beats = studyPath(id, ".beats");
    const std::string classes = studyPath(id, ".class");
    const std::string averages = studyPath(id, ".averages");
    const std::string events = studyPath(id, ".events");
    const std::string report = studyPath(id, ".report");
    // The recording, beat, class and average files are made where they lie,
    // not put in place as the others are: the folder's own check is asked
    // here.
    const auto making = [&](const std::string& path, const auto& make) {
        if (creation) {
            creation->beforeMaking(path);
        } else {
            TCreation::refuseUnheldFile(path);
        }
        // A file refused half-way (a report written twice, the second time
        // refused) may be there all the same: it is the creation's too.
        try {
            auto* file = make();
            if (creation) creation->made(path);
            return file;
        } catch (...) {
            if (creation) creation->made(path);
            throw;
        }
    };
    study->signal = kept.signal ? openSignal(ecg, entry) : making(ecg, [&] { return createSignal(ecg, entry); });
    study->beats = kept.beats ? openBeatList(study->signal, beats)
                              : making(beats, [&] { return createBeatList(study->signal, beats); });
    study->classification =
        kept.classes ? openClassification(study->signal, study->beats, classes)
                     : making(classes, [&] { return createClassification(study->signal, study->beats, classes); });
    study->averages = kept.averages ? openAverages(study->signal, averages)
                                    : making(averages, [&] { return createAverages(study->signal, averages); });
    study->events = kept.events ? openStudyEvents(study, events)
                                : making(events, [&] { return createEventList(study->signal, events); });
    study->reportData = kept.report ? openReportData(report) : making(report, [&] { return createReportData(report); });
}

// An event file that cannot be read must not cost the study its recording:
// the study opens without events. The damaged file is moved aside under a
// free name, so that nothing the study saves later writes over it; a
// read-only study leaves it where it is. A file that cannot be opened at
// all is no damaged file and fails the opening as before.
TXmlFileErgoEventList* TVclErgoDatabase::openStudyEvents(TErgoStudy* study, const std::string& path)
{
    const bool readOnly = study->readOnly;
    std::exception_ptr cause;
    try {
        if (!readOnly) return openEventList(study->signal, path);
        return new TXmlFileErgoEventList(study->signal, path, TXmlFileErgoEventList::READ_ONLY);
    } catch (const EParserError&) {
        cause = std::current_exception();
    } catch (const EAppError&) {
        cause = std::current_exception();
    }
    const std::string damaged =
        i18n::translate("El archivo de eventos del estudio está dañado: el estudio se abre sin eventos.");
    if (readOnly) {
        // With no file behind it nothing is read, and a read-only list is
        // never written.
        auto* events = new TXmlFileErgoEventList(study->signal, std::string(), TXmlFileErgoEventList::READ_ONLY);
        study->damagedEventsNote = damaged + "\n" + i18n::translate("El archivo dañado se deja como está: ") + path;
        return events;
    }
    std::string aside = path + ".damaged";
    for (int n = 2; exists(aside); ++n) aside = path + ".damaged" + std::to_string(n);
    if (::rename(path.c_str(), aside.c_str()) != 0) std::rethrow_exception(cause);
    auto* events = openEventList(study->signal, path);
    study->damagedEventsNote = damaged + "\n" + i18n::translate("El archivo dañado se conserva aparte como: ") + aside;
    return events;
}

// A study looked at from read-only media (or only looked at) opens every
// file it has for reading; none is made or written.
void TVclErgoDatabase::openStudyFilesReadOnly(TErgoStudy* study, const StudySummary& entry)
{
    const int id = study->id;
    study->signal = makeSignal(studyPath(id, ".ecg"), entry, 2, tablePath("STUDIES"));
    study->beats = new TRawFileBeatList(study->signal, studyPath(id, ".beats").c_str(), 2);
    const std::string classes = studyPath(id, ".class");
    study->classification = readingFile(
        classes, [&] { return new TRawFileBeatClassification(study->signal, study->beats, classes, 2); });
    study->averages = makeAverages(studyPath(id, ".averages"), study->signal, 2);
    study->events = openStudyEvents(study, studyPath(id, ".events"));
    study->reportData = new TXmlFileErgoReportData(studyPath(id, ".report"), false, true);
}

bool TVclErgoDatabase::studyWritable(int id) const
{
    // A look the disk refuses (at the lock file, the folder or a study
    // file) refuses this opening alone, with the disk's cause: opened
    // read-only on it, the study would stay so for as long as it is open.
    if (!writesFolder()) {
        if (lockUnseen()) {
            // The disk's refusal, typed as one: a road that tells the disk's
            // failure from the study's own data (a restore, an import) says
            // it as the disk's.
            throw EDiskRefusal(fileRefusal("No se puede leer el archivo %1: %2.", folderLock->path(),
                                           folderLock->lookFailure()),
                               folderLock->lookFailure());
        }
        return false;
    }
    const auto writable = [](const std::string& path, bool folder) {
        switch (filelook::writable(path)) {
        case filelook::TWritable::Yes: return true;
        case filelook::TWritable::No: return false;
        // A study file not there is made by the opening.
        case filelook::TWritable::Nothing: return !folder;
        // The folder's own writes say the disk's cause, each at its change.
        case filelook::TWritable::Unknown: break;
        }
        if (folder) return true;
        refuseFile("No se puede abrir el archivo %1: %2.", path, errno);
    };
    if (!writable(folder, true)) return false;
    return std::all_of(std::begin(kStudyFileExtensions), std::end(kStudyFileExtensions),
                       [&](const char* ext) { return writable(studyPath(id, ext), false); });
}

std::string TVclErgoDatabase::fileStamp(const std::string& path)
{
    struct stat file {};
    switch (filelook::through(path, file)) {
    case filelook::TFound::File: break;
    case filelook::TFound::Nothing: return "-;";
    // Neither a file nor none: the next look tells.
    case filelook::TFound::Unknown: return "?;";
    }
    return std::to_string(file.st_ino) + ":" + std::to_string(file.st_size) + ":" +
           std::to_string(file.st_mtim.tv_sec) + "." + std::to_string(file.st_mtim.tv_nsec) + ";";
}

std::string TVclErgoDatabase::unwritableStudyText(int id) const
{
    // What studyWritable found: a look the disk would not answer is said as
    // the disk's, never as a folder or a file this user may not write.
    const std::string readOnly = i18n::translate(TErgoStudy::readOnlyMessage);
    switch (filelook::writable(folder)) {
    case filelook::TWritable::No:
        return readOnly + " " + i18n::translate("No se puede escribir en la carpeta de la base de datos: ") + folder;
    case filelook::TWritable::Unknown:
        return readOnly + " " + fileRefusal("No se puede leer el archivo %1: %2.", folder, errno);
    case filelook::TWritable::Yes:
    case filelook::TWritable::Nothing: break;
    }
    for (const char* ext : kStudyFileExtensions) {
        const std::string path = studyPath(id, ext);
        switch (filelook::writable(path)) {
        case filelook::TWritable::No:
            return readOnly + " " + fileRefusal("No se puede escribir en el archivo %1: %2.", path, errno);
        case filelook::TWritable::Unknown:
            return readOnly + " " + fileRefusal("No se puede leer el archivo %1: %2.", path, errno);
        case filelook::TWritable::Yes:
        case filelook::TWritable::Nothing: break;
        }
    }
    return {};
}

std::string TVclErgoDatabase::studyFilesStamp(int id) const
{
    std::string stamp;
    for (const char* ext : kStudyFileExtensions) stamp += fileStamp(studyPath(id, ext));
    // A study re-dated or a patient corrected by the writer shows in the
    // indexes before, or instead of, its files.
    TXmlDocument listed;
    TXmlDocument::create(listed, "listed");
    for (const TPackedSummary& s : studies) {
        if (s.id != id) continue;
        studyfiles::writeStudyElement(listed.root().append_child("study"), s.unpack());
        for (const TPackedPatient& p : patients) {
            if (p.id == s.patientId) studyfiles::writePatientElement(listed.root().append_child("patient"), p.unpack());
        }
    }
    return stamp + listed.toUtf8Text();
}

// Frees what the study holds and the study; used by closeStudy and to clean
// up a study whose opening failed half-way.
void TVclErgoDatabase::deleteStudyObjects(TErgoStudy* study)
{
    if (std::erase(createdStudies, study) > 0) TFolderLock::releaseFiles(studyPath(study->id, "."));
    for (const char* name : kAnalysisNames) {
        auto it = study->analyses.find(name);
        if (it == study->analyses.end()) continue;
        delete it->second;
        study->analyses.erase(it);
    }
    delete study->reportData;
    delete study->events;
    delete study->classification;
    delete study->averages;
    delete study->beats;
    delete study->signal;
    delete study;
}

// The beat and class files are checked against the recording and each
// other: a beat time that goes backwards cannot be repaired and the study is
// refused; beats past the end of the recording (written while the recording
// itself failed) and class entries naming beats that do not exist (none do
// in a study without a beat file) are left out and counted.
TVclErgoDatabase::TStudyFileFaults TVclErgoDatabase::checkStudyFiles(TErgoStudy* study, const std::string& beatsPath)
{
    TStudyFileFaults faults;
    int kept = 0;
    if (TRawFileBeatList* beats = study->beats) {
        const double duration = study->signal->getDuration();
        const int count = beats->getCount();
        double previous = 0.0;
        kept = count;
        TBeat beat;
        for (int i = 0; i < count; ++i) {
            beats->getBeat(i, beat);
            if (!std::isfinite(beat.time) || beat.time < previous) {
                throw EDamagedFile(beatsPath, "invalid beat file \"" + beatsPath + "\": beat " + std::to_string(i) +
                                                  " out of order");
            }
            previous = beat.time;
            if (beat.time > duration) {
                kept = i;
                break;
            }
        }
        if (kept < count) {
            beats->dropBeatsFrom(kept);
            faults.beatsBeyondRecording = count - kept;
            faults.recordingEnd = duration;
        }
    }

    TRawFileBeatClassification* classes = study->classification;
    if (!classes) return faults;
    auto checkClass = [&](TBeatClass* c) {
        std::vector<int32_t> ids(static_cast<size_t>(c->getBeatCount()));
        c->getBeatIds(ids.data());
        const auto end = std::remove_if(ids.begin(), ids.end(), [&](int32_t id) { return id < 0 || id >= kept; });
        if (end == ids.end()) return;
        faults.classEntriesWithoutBeat += static_cast<int>(ids.end() - end);
        ids.erase(end, ids.end());
        c->setBeatIds(static_cast<int32_t>(ids.size()), ids.data());
    };
    checkClass(classes->unclassifiedClass());
    checkClass(classes->falseBeatClass());
    for (TBeatClass* c = classes->firstClass(); c; c = classes->nextClass()) checkClass(c);
    return faults;
}

// A study's files where they lie, opened for reading only as opening the
// study would open them, are refused with the file and the reason when
// opening would refuse them; nothing is written. What opening takes in
// part (a recording or beat file whose last frame or record was cut, as a
// kill while recording leaves; beats past the recording's end; class
// entries naming no beat; a class file cut short; averaged beats of another
// size, which are made again) is taken as opening takes it, and what it
// leaves out is answered.
TVclErgoDatabase::TStudyFileFaults TVclErgoDatabase::checkStudyFilesAt(
    const std::function<std::string(const char*)>& pathOf, const StudySummary& entry)
{
    const auto refuse = [&](const char* ext, const std::string& why) { throw EAppError(pathOf(ext) + ": " + why); };
    const auto opening = [&](const char* ext, const auto& open) {
        try {
            readingFile(pathOf(ext), open);
        } catch (const EOpenError& e) {
            refuseFile("No se puede abrir el archivo %1: %2.", e.path(), e.error());
        } catch (const EDamagedFile&) {
            throw;
        } catch (const EReadError& e) {
            if (e.error() != 0) throw EDiskRefusal(filefailure::text(e), e.error());
            throw EAppError(filefailure::text(e));
        } catch (const std::exception& e) {
            refuse(ext, e.what());
        }
    };
    if (const std::string irregular = irregularStudyFile(pathOf); !irregular.empty()) {
        throw EAppError(irregular + ": " + i18n::translate("No es un archivo regular."));
    }
    const TSignalFormat format = formatOf(entry);
    opening(".study", [&] { checkFormat(format, entry.id, pathOf(".study")); });
    // Before any file is read in the study file's format.
    refuseContradictions(pathOf, entry);
    if (sizeOf(pathOf(".ecg")) < static_cast<std::uintmax_t>(studyfiles::kEcgHeaderSize)) {
        refuse(".ecg", i18n::translate("La grabación está vacía o incompleta."));
    }
    // The header is the only record of the recording's patient that comes
    // with it: a study adopted without it would be listed without a name,
    // and its header rewritten so.
    // A header the disk does not give is said with the system's cause: it
    // may be whole.
    std::string headerText;
    errno = 0;
    if (!studyfiles::readEcgHeaderText(pathOf(".ecg"), headerText) && errno != 0) {
        refuseFile("No se puede leer el archivo %1: %2.", pathOf(".ecg"), errno);
    }
    if (studyfiles::TEcgHeaderListing header; !studyfiles::parseEcgHeaderListing(headerText, header)) {
        refuse(".ecg", i18n::translate("La cabecera de la grabación está dañada."));
    }
    const TKeptFiles kept = refuseMissingKeptFiles(entry.status, pathOf);
    auto* study = new TErgoStudy();
    study->id = entry.id;
    TStudyFileFaults faults;
    try {
        opening(".ecg", [&] { study->signal = makeSignal(pathOf(".ecg"), entry, 2, pathOf(".study")); });
        if (kept.beats) {
            opening(".beats", [&] { study->beats = new TRawFileBeatList(study->signal, pathOf(".beats").c_str(), 2); });
        }
        if (kept.classes) {
            opening(".class", [&] {
                study->classification =
                    new TRawFileBeatClassification(study->signal, study->beats, pathOf(".class"), 2);
            });
        }
        if (kept.events) {
            // A damaged event file costs the study its events only: opening
            // keeps the file aside and says so (openStudyEvents).
            opening(".events", [&] {
                try {
                    study->events =
                        new TXmlFileErgoEventList(study->signal, pathOf(".events"), TXmlFileErgoEventList::READ_ONLY);
                } catch (const EParserError&) {
                } catch (const EAppError&) {
                }
            });
        }
        if (kept.report) {
            opening(".report", [&] { study->reportData = new TXmlFileErgoReportData(pathOf(".report"), false, true); });
        }
        faults = checkStudyFiles(study, pathOf(".beats"));
    } catch (...) {
        deleteStudyObjects(study);
        throw;
    }
    deleteStudyObjects(study);
    return faults;
}

void TVclErgoDatabase::checkWholeStudyFiles(const std::function<std::string(const char*)>& pathOf,
                                            const StudySummary& entry)
{
    const auto refuse = [&](const char* ext, const std::string& why) { throw EAppError(pathOf(ext) + ": " + why); };
    if (const std::string irregular = irregularStudyFile(pathOf); !irregular.empty()) {
        throw EAppError(irregular + ": " + i18n::translate("No es un archivo regular."));
    }
    checkFormat(formatOf(entry), entry.id, pathOf(".study"));
    // The header read once serves every check that asks for it.
    std::string headerBytes;
    if (!studyfiles::readEcgHeaderBytes(pathOf(".ecg"), headerBytes)) {
        refuse(".ecg", i18n::translate("No es un archivo regular."));
    }
    studyfiles::TEcgHeaderListing header;
    const bool headerParsed = studyfiles::parseEcgHeaderListing(headerBytes, header);
    if (headerParsed) refuseContradictions(pathOf(".study"), pathOf(".ecg"), header, entry);
    if (sizeOf(pathOf(".ecg")) < static_cast<std::uintmax_t>(studyfiles::kEcgHeaderSize)) {
        refuse(".ecg", i18n::translate("La grabación está vacía o incompleta."));
    }
    if (!headerParsed) refuse(".ecg", i18n::translate("La cabecera de la grabación está dañada."));
    const TKeptFiles kept = refuseMissingKeptFiles(entry.status, pathOf);
    const std::unique_ptr<TRawFileSignal<short>> signal(makeSignal(pathOf(".ecg"), entry, 2, pathOf(".study")));
    if (kept.beats) {
        // The beat times only, as checkStudyFiles reads them: in order, up
        // to the first beat past the recording's end.
        const int channels = signal->getChannelCount();
        const std::string path = pathOf(".beats");
        struct TOpened {
            int fd;
            ~TOpened() { rawfile::close(fd); }
        } beats{rawfile::open(path, 2)};
        const int recordSize = beatrecord::recordSize(channels);
        const std::int64_t count = std::min<std::int64_t>(rawfile::size(beats.fd) / recordSize, INT_MAX);
        const double duration = signal->getDuration();
        // A few large reads, into memory that is not cleared first and
        // small enough for the C library to hand the same again to the
        // next study: fresh pages for each of thousands of studies cost
        // more than the reading itself.
        constexpr std::int64_t kReadBytes = 120 * 1024;
        const std::int64_t kRecordsARead = std::max<std::int64_t>(1, kReadBytes / recordSize);
        const auto chunk = std::make_unique_for_overwrite<unsigned char[]>(
            static_cast<size_t>(kRecordsARead * recordSize));
        double previous = 0.0;
        bool ended = false;
        for (std::int64_t first = 0; first < count && !ended; first += kRecordsARead) {
            const std::int64_t records = std::min(kRecordsARead, count - first);
            const size_t bytes = static_cast<size_t>(records * recordSize);
            if (rawfile::readAt(beats.fd, chunk.get(), bytes, first * recordSize) < bytes) {
                throw EReadError("error reading file", 0, path);
            }
            for (std::int64_t i = 0; i < records; ++i) {
                const double time = le::getI32(chunk.get() + i * recordSize) * 0.001;
                if (!std::isfinite(time) || time < previous) {
                    throw EDamagedFile(path, "invalid beat file \"" + path + "\": beat " +
                                                 std::to_string(first + i) + " out of order");
                }
                previous = time;
                if (time > duration) {
                    ended = true;
                    break;
                }
            }
        }
    }
    if (kept.classes) TRawFileBeatClassification::checkFile(pathOf(".class"), signal.get());
    if (kept.events) {
        // A damaged event file costs the study its events only, as at
        // opening.
        try {
            const TXmlFileErgoEventList events(signal.get(), pathOf(".events"), TXmlFileErgoEventList::READ_ONLY);
        } catch (const EParserError&) {
        } catch (const EAppError&) {
        }
    }
    if (kept.report) {
        const TXmlFileErgoReportData report(pathOf(".report"), false, true);
    }
}

std::string TVclErgoDatabase::irregularStudyFile(const std::function<std::string(const char*)>& pathOf)
{
    for (const char* ext : kStudyFileExtensions) {
        const std::string path = pathOf(ext);
        // Regular for all a look the disk would not answer says, the study
        // would be taken as it is: refused with the disk's cause instead.
        struct stat file {};
        if (!lookAt(path, file)) {
            // A link that leads nowhere is no file of the study either.
            if (filelook::at(path, file) == filelook::TFound::Unknown) {
                throw EOpenError("error opening file", errno, path);
            }
            if (S_ISLNK(file.st_mode)) return path;
        } else if (!S_ISREG(file.st_mode)) {
            return path;
        }
    }
    return {};
}

std::vector<std::string> TVclErgoDatabase::openingNotes(const TStudyFileFaults& faults)
{
    std::vector<std::string> notes;
    if (faults.beatsBeyondRecording > 0) {
        // Where the recording ends, in minutes and seconds from its start
        // as the review shows times, so the operator can tell a recording
        // cut short from one whose beats ran on.
        const long seconds = faults.recordingEnd > 0 ? static_cast<long>(faults.recordingEnd) : 0;
        char end[32];
        std::snprintf(end, sizeof end, "%02ld:%02ld", seconds / 60, seconds % 60);
        std::string note =
            i18n::translate("La grabación termina a los %1; latidos después de su final, no incluidos: %2");
        if (const size_t at = note.find("%2"); at != std::string::npos)
            note.replace(at, 2, std::to_string(faults.beatsBeyondRecording));
        if (const size_t at = note.find("%1"); at != std::string::npos) note.replace(at, 2, end);
        notes.push_back(note);
    }
    if (faults.classEntriesWithoutBeat > 0) {
        // Left out of what the window shows; the class file keeps them
        // until an edit of the study writes it again.
        notes.push_back(std::string(i18n::translate("Latidos inexistentes no incluidos en la clasificación: ")) +
                        std::to_string(faults.classEntriesWithoutBeat));
    }
    return notes;
}

TErgoStudy* TVclErgoDatabase::createStudy(StudySummary* summary)
{
    readAgainIfTakenAgain();
    // The patient the new-study road just added takes the study's number,
    // and is part of the new study: a study refused takes it out of the
    // list again, or a retry would keep a second record of the same person.
    // The lists may have been read again since it was added (the folder's
    // lock taken again), with another program's patients and studies in
    // them: the study goes on only with the very record the road added,
    // found again at its number, and only while nothing else holds that
    // number; otherwise it is refused. Without a patient added, the study
    // gets a number above all in use.
    int n = nextId();
    const int placed = std::exchange(pendingPatientId, 0);
    int patientAdded = 0;
    // A look at the patient's number the disk would not answer refuses the
    // study (another program's files may be there), the patient going with
    // it as with any refusal.
    std::exception_ptr unlooked;
    if (placed > 0) {
        const auto own = std::find_if(patients.begin(), patients.end(), [&](const TPackedPatient& p) { return p.id == placed; });
        if (own != patients.end() && own->unpack() == pendingPatient) patientAdded = placed;
        const bool studyHasIt =
            std::any_of(studies.begin(), studies.end(), [&](const TPackedSummary& s) { return s.id == placed; });
        const bool filesHaveIt = std::any_of(std::begin(kStudyFileExtensions), std::end(kStudyFileExtensions),
                                             [&](const char* ext) {
                                                 try {
                                                     return filelook::there(studyPath(placed, ext));
                                                 } catch (const EOpenError& e) {
                                                     unlooked = std::make_exception_ptr(EAppError(
                                                         fileRefusal("No se puede leer el archivo %1: %2.", e.path(),
                                                                     e.error())));
                                                     return true;
                                                 }
                                             });
        n = patientAdded != 0 && !studyHasIt && !filesHaveIt ? placed : 0;
    }
    summary->id = n;
    summary->patientId = n;
    auto* study = new TErgoStudy();
    study->id = n;
    study->patientId = n;
    study->status = summary->status;
    bool listed = false;
    std::optional<TCreation> creation;
    try {
        // Refused here, the patient added goes as with any refusal below.
        if (unlooked) std::rethrow_exception(unlooked);
        refuseUnwritableFolder();
        if (n == 0) refuseChangeAcrossTheLock();
        creation.emplace(studyPath(n, kCreationMarker));
        const std::string studyFile = studyPath(n, ".study");
        creation->beforeMaking(studyFile);
        // Put in place only where no file has the name.
        if (!studyfiles::prepareStudyFile(studyFile, *summary, nullptr)->place()) {
            const int error = errno;
            if (error == 0) throw EAppError(filefailure::writeText(studyFile, 0));
            diskfull::fail("Cannot create file \"" + studyFile + "\"", error, studyFile);
        }
        creation->made(studyFile);
        PatientData patient;
        getPatient(n, &patient);
        if (patient.id != n) patient = PatientData{};
        createStudyFiles(study, *summary, NEW_STUDY, &*creation);
        std::copy(std::begin(summary->studyDateTime), std::end(summary->studyDateTime), study->studyDateTime);
        std::copy(std::begin(summary->recordingDateTime), std::end(summary->recordingDateTime),
                  study->recordingDateTime);
        fillDemographics(study, *summary, patient);
        writeHeaderText(study->signal, buildEcgHeader(study));
        attachAnalyses(study);
        study->riskFactors = riskFactors;
        studies.emplace_back(*summary);
        listed = true;
        // The index last: the study is listed only once every file is made.
        saveStudyIndex();
        creation->listed();
    } catch (...) {
        if (listed) studies.pop_back();
        // Its files go: nothing of them is written on the way. The files go
        // before the patient, so that a full disk has room for the patient
        // index.
        if (study->classification) study->classification->keepStored();
        if (study->events) study->events->keepStored();
        deleteStudyObjects(study);
        creation.reset();
        // Refused by the folder's own check: said with the lock's words.
        std::string lockSaid;
        try {
            throw;
        } catch (const std::exception& e) {
            lockSaid = lockCheckRefusalText(e);
        } catch (...) {
        }
        const std::exception_ptr refusal =
            lockSaid.empty() ? std::current_exception() : std::make_exception_ptr(EAppError(lockSaid));
        if (discardRefusedStudy(patientAdded)) std::rethrow_exception(refusal);
        // The patient stays in PATIENTS, and so in the patient list: said
        // so, and given again to the same patient's study tried again.
        keptPatientId = patientAdded;
        std::string said = lockSaid;
        if (said.empty()) {
            try {
                std::rethrow_exception(refusal);
            } catch (const EWriteError& e) {
                // In the words the road says a refused write with.
                said = fileRefusal("no se puede grabar en la carpeta %1: %2", e.folder(), e.error());
                if (!said.empty() && said[0] >= 'a' && said[0] <= 'z') {
                    said[0] = static_cast<char>(said[0] - 'a' + 'A');
                }
            } catch (const std::exception& e) {
                const std::string fileSaid = filefailure::text(e);
                said = fileSaid.empty() ? e.what() : fileSaid;
            }
        }
        const std::string kept = i18n::translate(
            "El estudio no se creó, pero su paciente quedó en la lista de pacientes: no se pudo quitarlo de ella.");
        throw EChangeKept(said + "\n" + kept, kept, refusal, false);
    }
    openStudies.push_back(study);
    createdStudies.push_back(study);
    // The study's files are its test's own while it records: written on
    // after a lost lock (see saveStudy), never in another folder.
    TFolderLock::claimFiles(studyPath(n, "."));
    return study;
}

bool TVclErgoDatabase::discardRefusedStudy(int patientAdded)
{
    if (patientAdded == 0) return true;
    const auto added =
        std::find_if(patients.begin(), patients.end(), [&](const TPackedPatient& p) { return p.id == patientAdded; });
    if (added == patients.end()) return true;
    const auto at = added - patients.begin();
    const TPackedPatient record = *added;
    patients.erase(added);
    try {
        savePatientIndex();
    } catch (const std::exception&) {
        // Kept as PATIENTS holds it.
        patients.insert(patients.begin() + at, record);
        return false;
    }
    return true;
}

TErgoStudy* TVclErgoDatabase::openStudy(int id)
{
    return openStudyAs(id, !studyWritable(id));
}

TErgoStudy* TVclErgoDatabase::openStudyReadOnly(int id)
{
    return openStudyAs(id, true);
}

TErgoStudy* TVclErgoDatabase::openStudyAs(int id, bool readOnly)
{
    // The same files must never be held by two documents: the last one
    // closed would silently drop the other's edits.
    for (TErgoStudy* open : openStudies) {
        if (open->id == id) return open;
    }
    StudySummary entry;
    bool found = getFirstStudy(&entry);
    while (found && entry.id != id) found = getNextStudy(&entry);
    if (!found) return nullptr;
    // A study whose patient the index lacks shows the patient its
    // recording's header names: shown empty, its next save would write the
    // empty patient over the header's.
    PatientData patient;
    if (!getPatient(entry.patientId, &patient) && !patientFromHeader(id, entry.patientId, patient)) {
        patient = PatientData{};
    }

    std::string irregular;
    try {
        irregular = irregularStudyFile([&](const char* ext) { return studyPath(id, ext); });
    } catch (const EOpenError& e) {
        refuseFile("No se puede abrir el archivo %1: %2.", e.path(), e.error());
    }
    if (!irregular.empty()) {
        throw EAppError(fileRefusal("No se puede abrir el archivo %1: %2.", irregular,
                                    i18n::translate("no es un archivo regular")));
    }

    // A listed study whose study file is gone is said so, and nothing is
    // made at its number: its other files would stay there for good. One
    // the disk will not let be looked at may well be there: said with the
    // disk's cause.
    if (struct stat file {}; filelook::through(studyPath(id, ".study"), file) != filelook::TFound::File) {
        refuseFile("No se puede abrir el archivo %1: %2.", studyPath(id, ".study"), errno);
    }
    auto* study = new TErgoStudy();
    study->id = id;
    study->patientId = entry.patientId;
    study->status = entry.status;
    study->readOnly = readOnly;
    StudySummary own;
    // The review's own saves are changes of the folder too: each one first
    // makes sure this program still holds the folder's lock.
    study->beforeWrite = [this] { refuseWithoutLock(); };
    if (readOnly) {
        study->readOnlyReason =
            reviewOnly() || folderReplaced() || lockUnseen() ? reviewOnlyText() : unwritableStudyText(id);
    }
    try {
        if (readOnly) {
            openStudyFilesReadOnly(study, entry);
        } else {
            createStudyFiles(study, entry, entry.status);
        }
        // The views save the events and the report data themselves.
        if (study->events) study->events->beforeWrite = study->beforeWrite;
        if (study->reportData) study->reportData->beforeWrite = study->beforeWrite;
        std::copy(std::begin(entry.studyDateTime), std::end(entry.studyDateTime), study->studyDateTime);
        std::copy(std::begin(entry.recordingDateTime), std::end(entry.recordingDateTime), study->recordingDateTime);
        fillDemographics(study, entry, patient);
        own = entry;
        std::unique_ptr<TErgoResultSet> judgedResults;
        if (resultsToAdopt && resultsToAdoptOf == id) judgedResults = std::move(resultsToAdopt);
        if (!studyfiles::readStudyContents(studyPath(id, ".study"), *study, &own, std::move(judgedResults))) {
            // Cut short, empty, no study file at all or one holding a value
            // no study has: said with the file, in the operator's words, and
            // nothing of it reaches the list.
            throw EAppError(damagedFileText(studyPath(id, ".study")));
        }
        showOwnRecord(study, own);
        // What is left out is left out of what is shown only: the files
        // keep it until the operator edits the beats (closing without an
        // edit writes nothing).
        const TStudyFileFaults faults = checkStudyFiles(study, studyPath(id, ".beats"));
        study->openingWarnings = openingNotes(faults);
        if (faults.classEntriesWithoutBeat > 0) study->classification->takeAsStored();
        // A kill between an edit's two writes leaves the beat file and the
        // classes apart: the study opens with them in one story again.
        study->mendedBeats = study->mendBeatClasses();
        if (!readOnly && entry.status == NEW_STUDY && study->signal->getSampleCount() == 0) {
            writeHeaderText(study->signal, buildEcgHeader(study));
        }
        attachAnalyses(study);
    } catch (...) {
        deleteStudyObjects(study);
        try {
            throw;
        } catch (const EOpenError& e) {
            // Said with the file and the cause, in the operator's words.
            refuseFile("No se puede abrir el archivo %1: %2.", e.path(), e.error());
        } catch (const EReadError& e) {
            if (e.error() != 0) throw EDiskRefusal(filefailure::text(e), e.error());
            throw EAppError(filefailure::text(e));
        }
    }
    listOwnRecord(study, entry, own);
    openStudies.push_back(study);
    completeRecordedStudy(study);
    return study;
}

namespace {

// Whether the study's beats are classified on disk: every beat is in some
// class once they are (the false and the unclassified beats too), and no
// change waits to be saved. A recording without beats has nothing to
// classify.
bool classificationStored(TErgoStudy* study)
{
    if (study->beats == nullptr || study->beats->getCount() == 0) return true;
    TRawFileBeatClassification* classes = study->classification;
    return classes != nullptr && !classes->isChanged() &&
           (classes->getClassCount() > 0 || classes->unclassifiedClass()->getBeatCount() > 0 ||
            classes->falseBeatClass()->getBeatCount() > 0);
}

}  // namespace

void TVclErgoDatabase::completeRecordedStudy(TErgoStudy* study)
{
    // A recorded test whose road never wrote its end (closed on a full
    // disk, or cut short), or whose processing the disk refused: it is
    // recorded, so it is stored as any recorded study, with its sample
    // format and, when the index has none, the recording date its
    // recording's own header kept; processed once its classification is on
    // disk, else recorded (classified when it is next opened). Without room
    // it stays as it is, and the study opens or closes all the same.
    if (study->readOnly || study->status == PROCESSED_STUDY || study->signal == nullptr ||
        study->signal->getSampleCount() == 0)
        return;
    const int before = study->status;
    const int now = classificationStored(study) ? PROCESSED_STUDY : ACQUIRED_STUDY;
    if (now == before) return;
    const std::string recording = fixedtext::read(study->recordingDateTime);
    studyfiles::TEcgHeaderListing header;
    if (unsetDateTime(recording) && studyfiles::readEcgHeaderListing(studyPath(study->id, ".ecg"), header) &&
        header.recordingDateTime.size() == 14 &&
        header.recordingDateTime.find_first_not_of("0123456789") == std::string::npos &&
        !unsetDateTime(header.recordingDateTime)) {
        fixedtext::store(study->recordingDateTime, header.recordingDateTime);
    }
    study->status = now;
    try {
        saveStudy(study);
    } catch (const std::exception&) {
        study->status = before;
    }
}

bool TVclErgoDatabase::keptByItsTest(const TErgoStudy* study) const
{
    return !writesFolder() && lockLost() &&
           std::find(createdStudies.begin(), createdStudies.end(), study) != createdStudies.end();
}

void TVclErgoDatabase::saveStudy(TErgoStudy* study)
{
    study->refuseIfReadOnly();
    // The test this program created the study for may have lost the
    // folder's lock while it recorded: the study is still this program's
    // own (its number is on disk, so no other program gives it again), and
    // its stage table, trends and results go to its own files. The indexes
    // are the folder's holder's: the next program that holds the folder
    // lists the study as its study file says.
    const bool ownFilesOnly = keptByItsTest(study);
    if (!ownFilesOnly) {
        readAgainIfTakenAgain();
        refuseWithoutLock();
    }
    auto& d = study->demographics;
    // A save never puts an empty patient over a named one: a study whose
    // patient the index lacks, shown so with none, takes the patient its
    // recording's header names before the header is written again.
    PatientData none;
    none.id = study->patientId;
    PatientData typed = none;
    storePatient(d, typed);
    if (typed == none && std::none_of(patients.begin(), patients.end(),
                                      [&](const TPackedPatient& p) { return p.id == study->patientId; })) {
        PatientData fromHeader;
        if (patientFromHeader(study->id, study->patientId, fromHeader)) showPatient(d, fromHeader);
    }
    TRawFileSignal<short>* signal = study->signal;
    StudySummary s;
    s.id = study->id;
    s.patientId = study->patientId;
    s.status = study->status;
    std::copy(std::begin(study->studyDateTime), std::end(study->studyDateTime), s.studyDateTime);
    std::copy(std::begin(study->recordingDateTime), std::end(study->recordingDateTime), s.recordingDateTime);
    s.studyDateTime[15] = s.recordingDateTime[15] = '\0';
    fixedtext::store(s.ECGSampleFormat, "signed short");
    fixedtext::store(s.ECGSamplingRate, numtext::formatInt(signal->getSamplingRate()));
    fixedtext::store(s.ECGChannels, numtext::formatInt(signal->getChannelCount()));
    fixedtext::store(s.ECGResolution, numtext::formatInt(signal->getResolution()));
    fixedtext::store(s.ECGGainMin, numtext::formatFixed(signal->getGainMin(), 2));
    fixedtext::store(s.ECGGainMax, numtext::formatFixed(signal->getGainMax(), 2));
    fixedtext::store(s.patientAge, d["patient/age"]);
    fixedtext::store(s.patientWeight, d["patient/weight"]);
    fixedtext::store(s.patientHeight, d["patient/height"]);
    fixedtext::store(s.patientTrainingZoneMax, d["patient/trainingZoneMax"]);
    fixedtext::store(s.patientTrainingZoneSubMax, d["patient/trainingZoneSubMax"]);
    fixedtext::store(s.institutionName, d["institutionName"]);
    fixedtext::store(s.doctorName, d["doctorName"]);
    fixedtext::store(s.referringDoctorName, d["referringDoctorName"]);
    fixedtext::store(s.treatment, d["treatment"]);
    fixedtext::store(s.indication, d["indication"]);
    fixedtext::store(s.comments, d["comments"]);
    // The index keeps a copy that still parses; the study file keeps it whole.
    fixedtext::store(s.conclusion, studyfiles::cutRichText(d["conclusion"], s.conclusion.width - 1));
    fixedtext::store(s.protocolType, d["protocolType"]);

    // The recording's header as it is, read before anything changes: a
    // header rewritten must go back to it when a file after it is refused,
    // so one the disk does not give refuses the save with every file as it
    // was.
    const std::string ecgPath = studyPath(study->id, ".ecg");
    const std::string header = buildEcgHeader(study);
    std::string previousHeader;
    errno = 0;
    const bool headerRead = studyfiles::readEcgHeaderText(ecgPath, previousHeader);
    if (!headerRead && errno != 0) refuseFile("No se puede leer el archivo %1: %2.", ecgPath, errno);
    const bool rewriteHeader = !headerRead || previousHeader != header;

    // The index entry and the patient record, which the indexes hold. The
    // indexes are rewritten only when the study's entry or its patient
    // changed: at each stage of a running test they have not, and a large
    // folder's indexes take tens of milliseconds to write.
    auto entry = studies.end();
    std::optional<TPackedSummary> previousEntry;
    auto patient = patients.end();
    std::optional<TPackedPatient> previousPatient;
    bool addingPatient = false;
    // Memory as it was, when the save is refused: the next write of the
    // lists must not store what was said refused.
    const auto putBackLists = [&] {
        if (previousEntry) *entry = *previousEntry;
        if (addingPatient) {
            patients.pop_back();
        } else if (previousPatient) {
            *patient = *previousPatient;
        }
        previousEntry.reset();
        previousPatient.reset();
        addingPatient = false;
    };
    // Every file's new bytes are written and synced beside it before any of
    // them is put in place: a disk without room for one, or a write the
    // system refuses, refuses the save with every file as it was.
    const std::string studyFilePath = studyPath(study->id, ".study");
    const std::unique_ptr<TAtomicFile> studyFile = studyfiles::prepareStudyFile(studyFilePath, s, study);
    std::unique_ptr<TAtomicFile> studyIndex;
    std::unique_ptr<TAtomicFile> patientIndex;
    if (!ownFilesOnly) {
        try {
            entry = std::find_if(studies.begin(), studies.end(), [&](const TPackedSummary& e) { return e.id == s.id; });
            const TPackedSummary packed(s);
            if (entry != studies.end() && !(*entry == packed)) {
                previousEntry = *entry;
                *entry = packed;
                studyIndex = prepareStudyIndex();
            }
            // The patient the study belongs to, which opening and the study
            // data dialog read: a study whose patient number differs from
            // its own number must not write its patient's data over another
            // record. A study whose patient has no record (deleted from the
            // patient list, or a number typed in the study data dialog) gets
            // one, so its data is not lost; a record of nothing is not made
            // (a study brought in without a patient header has none until
            // its data are entered).
            patient = std::find_if(patients.begin(), patients.end(),
                                   [&](const TPackedPatient& p) { return p.id == study->patientId; });
            PatientData p;
            if (patient == patients.end()) {
                p.id = study->patientId;
            } else {
                p = patient->unpack();
            }
            const PatientData unchanged = p;
            storePatient(d, p);
            if (!(p == unchanged)) {
                if (patient == patients.end()) {
                    patients.emplace_back(p);
                    patient = patients.end() - 1;
                    addingPatient = true;
                } else {
                    previousPatient = *patient;
                    *patient = TPackedPatient(p);
                }
                patientIndex = preparePatientIndex();
            }
        } catch (...) {
            putBackLists();
            throw;
        }
    }
    // The study file as it is, put back when an index after it is refused.
    std::optional<std::string> storedStudyFile;
    if (studyIndex || patientIndex) storedStudyFile = bytesOf(studyFilePath);

    // The recording's header first, and only when its text changed (at the
    // stages of a running test it has not): it is rewritten in place, which
    // a full disk does not refuse. Then the study file and the indexes, the
    // files put in place before a refused one going back to what they held:
    // the header to what the study file still says, keeping only the
    // recording's own date (a backup of the study made later must not hold
    // a recording whose dates contradict its study file).
    bool headerWritten = false;
    bool studyFilePlaced = false;
    bool studyIndexPlaced = false;
    // The file whose write refused the save, for the words said when
    // putting back is refused too.
    std::string refusedFile;
    try {
        refusedFile = ecgPath;
        if (rewriteHeader) writeHeaderText(signal, header);
        headerWritten = rewriteHeader;
        refusedFile = studyFilePath;
        studyfiles::placeStudyFile(*studyFile, studyFilePath);
        studyFilePlaced = true;
        refusedFile = tablePath("STUDIES");
        if (studyIndex) placeTable(*studyIndex, refusedFile);
        studyIndexPlaced = studyIndex != nullptr;
        refusedFile = tablePath("PATIENTS");
        if (patientIndex) placeTable(*patientIndex, refusedFile);
    } catch (...) {
        const std::exception_ptr refusal = std::current_exception();
        const bool patientChanged = addingPatient || previousPatient.has_value();
        const std::optional<TPackedSummary> placedEntry =
            studyIndexPlaced ? std::optional<TPackedSummary>(*entry) : std::nullopt;
        putBackLists();
        // A list of studies that cannot be put back keeps the change, and
        // the study file keeps it with it: put back alone, the list would
        // show one date and the opened study another until a rebuild, and
        // the next start would list what the study file no longer holds.
        bool studyIndexKept = false;
        try {
            if (studyIndexPlaced) saveStudyIndex();
        } catch (const std::exception&) {
            studyIndexKept = true;
            *entry = *placedEntry;
        }
        // A study file that cannot be put back keeps the change: the next
        // opening shows it, a rebuild lists it and a backup carries it, so
        // it is no refusal any more. One that holds what it held (a change
        // of the patient alone, which the study file does not keep) keeps
        // nothing, put back or not.
        const bool studyFileKept =
            studyFilePlaced &&
            (studyIndexKept || !(storedStudyFile && (atomicfile::replace(studyFilePath, *storedStudyFile) ||
                                                     bytesOf(studyFilePath) == storedStudyFile)));
        const std::string putBack =
            rewriteHeader ? studyfiles::headerToPutBack(previousHeader, fixedtext::read(study->recordingDateTime))
                          : std::string();
        bool headerKept = false;
        try {
            if (!putBack.empty()) writeHeaderText(signal, putBack);
        } catch (const std::exception&) {
            headerKept = headerWritten;
        }
        // The refusal the caller must hear is this one when every file is
        // as it was.
        if (!studyFileKept && !headerKept) throw;
        refuseKeptChange(study, refusal, refusedFile, studyFileKept, studyIndexKept, headerKept, patientChanged);
    }
    // The study document of a long test is megabytes of small blocks, freed
    // by now; the C library would keep them from the system for good.
    malloc_trim(0);
}

void TVclErgoDatabase::refuseKeptChange(TErgoStudy* study, const std::exception_ptr& refusal,
                                        const std::string& refusedFile, bool studyFileKept, bool studyIndexKept,
                                        bool headerKept, bool patientChanged)
{
    // The study in memory as the next opening shows it: its patient number
    // as the list of studies holds it, and that patient as the list of
    // patients holds it, or as the recording's header names one the list
    // lacks. Its own data stay as the study file holds them when that file
    // keeps the change; otherwise the caller puts back what it changed.
    const auto listed =
        std::find_if(studies.begin(), studies.end(), [&](const TPackedSummary& e) { return e.id == study->id; });
    if (listed != studies.end()) study->patientId = listed->patientId;
    const auto record = std::find_if(patients.begin(), patients.end(),
                                     [&](const TPackedPatient& p) { return p.id == study->patientId; });
    PatientData shown;
    if (record != patients.end()) {
        shown = record->unpack();
    } else if (!patientFromHeader(study->id, study->patientId, shown)) {
        shown = PatientData{};
    }
    showPatient(study->demographics, shown);

    std::string said;
    try {
        std::rethrow_exception(refusal);
    } catch (const EWriteError& e) {
        said = fileRefusal("No se puede escribir en el archivo %1: %2.", refusedFile, e.error());
    } catch (const std::exception& e) {
        const std::string fileSaid = filefailure::text(e);
        said = fileSaid.empty() ? e.what() : fileSaid;
    }
    std::string kept;
    const auto add = [&](const std::string& line) { kept += (kept.empty() ? "" : "\n") + line; };
    const auto withPath = [](const char* text, const std::string& path) {
        std::string out = i18n::translate(text);
        if (const size_t at = out.find("%1"); at != std::string::npos) out.replace(at, 2, path);
        return out;
    };
    if (studyIndexKept) {
        add(withPath("El cambio quedó guardado en el archivo del estudio %1 y en la lista de estudios: no se pudo "
                     "devolver la lista a como estaba.",
                     studyPath(study->id, ".study")));
    } else if (studyFileKept) {
        add(withPath("El cambio quedó guardado en el archivo del estudio %1: no se pudo devolverlo a como estaba.",
                     studyPath(study->id, ".study")));
    }
    if (headerKept) {
        add(withPath("La cabecera de la grabación %1 quedó con el cambio: no se pudo devolverla a como estaba.",
                     studyPath(study->id, ".ecg")));
    }
    if (patientChanged) add(i18n::translate("Los datos del paciente no se guardaron en la lista de pacientes."));
    throw EChangeKept(said + "\n" + kept, kept, refusal, studyFileKept);
}

void TVclErgoDatabase::closeStudy(TErgoStudy* study)
{
    auto it = std::find(openStudies.begin(), openStudies.end(), study);
    if (it == openStudies.end()) return;
    openStudies.erase(it);
    // The classification and the events are the operator's work of a
    // review: their saves (of what changed) are not left to destructors that
    // can only print a failure. The study is closed either way (the stored
    // files stay as last saved) and the caller hears what was not saved.
    std::exception_ptr unsaved;
    try {
        study->saveReviewWork();
    } catch (...) {
        unsaved = std::current_exception();
    }
    // What could not be saved is said once, now: the files' own closing
    // must not write it after the refusal (beside another program that
    // holds the folder since, or half of a refused edit).
    if (study->classification) study->classification->keepStored();
    if (study->events) study->events->keepStored();
    completeRecordedStudy(study);
    deleteStudyObjects(study);
    if (unsaved) std::rethrow_exception(unsaved);
}

bool TVclErgoDatabase::isStudyOpen(int id)
{
    return std::any_of(openStudies.begin(), openStudies.end(), [id](TErgoStudy* s) { return s->id == id; });
}

std::string TVclErgoDatabase::markRemoval(int id) const
{
    // An empty file under a name of the study file's temporary files: the
    // next start takes such a name for a stopped removal (or restore, or
    // import) at that number, and removes the number's files that no list
    // shows, as builds before this one do too. A disk that takes no new name
    // leaves none.
    const std::string mark = atomicfile::temporaryPathOf(studyPath(id, ".study"));
    const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return {};
    ::close(fd);
    return mark;
}

std::string TVclErgoDatabase::removeStudyFiles(int id, const std::function<bool(const std::string&)>& own,
                                               std::string* causes, const std::string& madeMark)
{
    const auto ours = [&](const std::string& path) { return !own || own(path); };
    // A mark first (the caller's, made before the study left the index, or
    // one made now), then the study file: files left without it are never
    // listed again, by a rebuild of the index either, and the mark tells the
    // next start that they are what this removal left, which it finishes.
    // The mark stays until every file is gone: a file that would not go is
    // removed by the next start, or said by it. Where the disk takes no mark
    // the study file is set aside under such a name instead, and goes last.
    // Only regular files are the program's: a pipe, a device, a socket, a
    // folder or a link under a study file's name is left alone.
    std::string failed;
    // A file the disk would not say of may be there still: it is among
    // those said left behind, never taken for gone.
    const auto foundAt = [](const std::string& path) {
        struct stat file {};
        const filelook::TFound found = filelook::at(path, file);
        return found == filelook::TFound::File && !S_ISREG(file.st_mode) ? filelook::TFound::Nothing : found;
    };
    const auto said = [&](const std::string& words) {
        if (causes) *causes += (causes->empty() ? "" : "\n") + words;
    };
    const auto remove = [&](const std::string& path, const std::string& named) {
        if (!ours(named)) return;
        const filelook::TFound found = foundAt(path);
        if (found == filelook::TFound::Nothing) return;
        if (found == filelook::TFound::Unknown) {
            said(filefailure::text(EOpenError("error opening file", errno, path)));
        } else {
            std::error_code ec;
            if (fs::remove(path, ec) || !ec) return;
            const filelook::TFound after = foundAt(path);
            if (after == filelook::TFound::Nothing) return;
            said(filefailure::writeText(path, ec.value()));
        }
        failed += (failed.empty() ? "" : ", ") + named;
    };
    const std::string studyFile = studyPath(id, ".study");
    std::string mark = madeMark;
    if (mark.empty() && ours(studyFile)) mark = markRemoval(id);
    std::string aside;
    if (mark.empty() && ours(studyFile)) {
        // Without a mark, a study file the disk would not show keeps every
        // file of its number: without it they would stay at a number no
        // list shows, and none could tell. Said with the disk's cause.
        struct stat shown {};
        if (filelook::at(studyFile, shown) == filelook::TFound::Unknown) {
            said(filefailure::text(EOpenError("error opening file", errno, studyFile)));
            return studyFile;
        }
        aside = atomicfile::temporaryPathOf(studyFile);
        if (foundAt(studyFile) != filelook::TFound::File || ::rename(studyFile.c_str(), aside.c_str()) != 0) {
            aside.clear();
        }
    }
    if (aside.empty()) remove(studyFile, studyFile);
    // Damaged event files the opening set aside belong to the study too:
    // left behind they would be nobody's. They go before the files that
    // tell the next start which number a stopped removal was at.
    const std::string keptAside = fs::path(studyPath(id, ".events.damaged")).filename().string();
    std::vector<std::string> damaged;
    foldernames::forEach(folder, [&](std::string_view name) {
        if (name.substr(0, keptAside.size()) != keptAside) return;
        if (name.substr(keptAside.size()).find_first_not_of("0123456789") != std::string_view::npos) return;
        damaged.push_back(folder + "/" + std::string(name));
    });
    for (const std::string& path : damaged) remove(path, path);
    for (const char* ext : kStudyFileExtensions) {
        if (std::string_view(ext) != ".study") remove(studyPath(id, ext), studyPath(id, ext));
    }
    // The study file set aside goes last, once the others are gone.
    if (failed.empty() && !aside.empty()) remove(aside, studyFile);
    // What stayed is the next start's to finish: the mark, or the study
    // file set aside, stays to tell it.
    if (!failed.empty()) {
        if (!mark.empty() || !aside.empty()) {
            said(i18n::translate("El programa volverá a intentar borrarlos cuando se inicie de nuevo."));
        }
        return failed;
    }
    // The study's files are gone: a mark the disk would not remove now is
    // an empty file the next start removes, of a number with nothing left.
    if (!mark.empty()) ::unlink(mark.c_str());
    return failed;
}

void TVclErgoDatabase::deleteStudy(int id)
{
    if (isStudyOpen(id)) return;
    readAgainIfTakenAgain();
    refuseUnwritableFolder();
    // A study file the disk would not show refuses the delete before the
    // study leaves the list: it stays listed and whole.
    const std::string studyFile = studyPath(id, ".study");
    struct stat file {};
    if (filelook::at(studyFile, file) == filelook::TFound::Unknown) {
        throw EAppError(filefailure::text(EOpenError("error opening file", errno, studyFile)));
    }
    // The number is marked as being removed before the study leaves the
    // index: stopped once the index is written, the files the study leaves
    // (the study file too, which no start lists when it holds a test's
    // results without its recording) are the next start's to remove.
    const std::string mark = markRemoval(id);
    // The study leaves the index before its files leave the folder: stopped
    // in between, the program lists only studies that open. An index that
    // cannot be written keeps the study, listed and whole.
    std::vector<std::pair<size_t, TPackedSummary>> unlisted;
    for (size_t i = 0; i < studies.size(); ++i) {
        if (studies[i].id == id) unlisted.emplace_back(i, studies[i]);
    }
    studies.erase(std::remove_if(studies.begin(), studies.end(), [id](const TPackedSummary& s) { return s.id == id; }),
                  studies.end());
    try {
        saveStudyIndex();
    } catch (...) {
        for (const auto& [at, entry] : unlisted) studies.insert(studies.begin() + static_cast<long>(at), entry);
        // A mark that stays is taken away by the next start, which finds
        // the study listed.
        if (!mark.empty()) ::unlink(mark.c_str());
        throw;
    }
    std::string causes;
    const std::string failed = removeStudyFiles(id, {}, &causes, mark);
    // The operator must know that files of a deleted study stayed behind,
    // why, and that the next start removes them.
    if (!failed.empty()) {
        throw EAppError(std::string(i18n::translate("No se pudieron borrar los archivos: ")) + failed +
                        (causes.empty() ? "" : "\n" + causes));
    }
}

// --- numbered signal files ---------------------------------------------------

int TVclErgoDatabase::createSignalFile(TErgoStudy* study)
{
    refuseUnwritableFolder();
    static std::mt19937 random(static_cast<unsigned>(std::time(nullptr)));
    int number = 0;
    do {
        number = 10000000 + static_cast<int>(random() % 10000000u);
    } while (exists(studyPath(number, ".ecg")));
    TRawFileSignal<short> file(studyPath(number, ".ecg").c_str(), study->signal->getChannelCount(),
                               study->signal->getSamplingRate(), studyfiles::kEcgHeaderSize, 1);
    writeHeaderText(&file, buildEcgHeader(study));
    return number;
}

TRawFileSignal<short>* TVclErgoDatabase::openSignalFile(int number)
{
    return new TRawFileSignal<short>(studyPath(number, ".ecg").c_str(), 13, 250, studyfiles::kEcgHeaderSize, 0);
}

void TVclErgoDatabase::closeSignalFile(TSignal* signal)
{
    delete signal;
}

bool TVclErgoDatabase::deleteSignalFile(int number)
{
    if (!writesFolder()) return false;
    std::error_code ec;
    return fs::remove(studyPath(number, ".ecg"), ec);
}

bool TVclErgoDatabase::renameSignalFile(int from, int to)
{
    const std::string source = studyPath(from, ".ecg");
    const std::string target = studyPath(to, ".ecg");
    // Without a source there is nothing to move, and the target must stay.
    if (!writesFolder() || !exists(source)) return false;
    std::error_code ec;
    fs::rename(source, target, ec);
    if (!ec) return true;
    fs::remove(target, ec);
    fs::rename(source, target, ec);
    return !ec;
}

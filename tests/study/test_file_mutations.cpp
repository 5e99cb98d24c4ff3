// Every kind of file the system reads, mutated thousands of times from a
// sound database (fixed seeds, so a failure reproduces), each input opened
// through the public interface in a child process with a time limit. Any
// outcome but a clean open or one of the product's errors is a fault: a
// crash (a signal), a hang (past the limit) or a foreign exception.
#include "engine/TErgoProtocol.h"
#include "platform/base/Errors.h"
#include "signal/TBeatClass.h"
#include "signal/TRawFileBeatClassification.h"
#include "study/StudyFiles.h"
#include "study/TXmlFileErgoReportData.h"
#include "support/Sanitized.h"
#include "support/StudyDatabaseFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Inputs per kind: enough to reach every reader's error paths while the
// whole suite stays short on a busy two-core machine; fewer under the
// sanitizers, which run each child many times slower. ORVANTA_MUTATIONS sets
// another count for a longer search.
int inputsPerKind()
{
    if (const char* n = std::getenv("ORVANTA_MUTATIONS")) return std::max(1, std::atoi(n));
    return kSanitized ? 60 : 300;
}
const int kInputsPerKind = inputsPerKind();
// Forking costs milliseconds on a virtual machine: the children run side by
// side, one per core this process may use (a CI job pinned to two cores of
// a larger machine gets two, not one per core of the machine).
int usableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}
const int kWorkers = std::max(2, usableCores());
// A child that reads one file takes well under a second; the limit is wall
// time, so it leaves room for a machine loaded many times over, where a
// child waits its turn for a core.
const auto kTimeLimit = std::chrono::seconds(kSanitized ? 60 : 20);

enum TOutcome { OPENED = 0, REFUSED = 1, FOREIGN = 10, UNKNOWN = 11 };

// The file kinds: the tables and settings read at start-up, the seven files
// of a study, and an archive.
struct TKind {
    const char* name;
    const char* file;  // in the database folder, or "DB.ini" / "archive.zip"
    bool binary;
};
const TKind kKinds[] = {
    {"STUDIES", "STUDIES", false},
    {"PATIENTS", "PATIENTS", false},
    {"PROTOCOLS", "PROTOCOLS", false},
    {"RISKFACTORS", "RISKFACTORS", false},
    {"HEADINGS", "HEADINGS", false},
    {"ACQTEMPLATES", "ACQTEMPLATES", false},
    {"COLORS", "COLORS", false},
    {"AUXTABLES", "AUXTABLES", false},
    {"DefaultReportOptions", "DefaultReportOptions", false},
    {"settings", "DB.ini", false},
    {".study", "00000001.study", false},
    {".ecg", "00000001.ecg", true},
    {".beats", "00000001.beats", true},
    {".class", "00000001.class", true},
    {".averages", "00000001.averages", true},
    {".events", "00000001.events", false},
    {".report", "00000001.report", false},
    {"archive", "archive.zip", true},
};

using TFiles = std::map<std::string, std::string>;

TFiles readFolder(const fs::path& folder)
{
    TFiles files;
    for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = readFileBytes(e.path());
    return files;
}

void restoreFolder(const fs::path& folder, const TFiles& files)
{
    for (const auto& e : fs::directory_iterator(folder)) {
        if (!files.count(e.path().filename().string())) fs::remove_all(e.path());
    }
    for (const auto& [name, bytes] : files) writeFileBytes((folder / name).string(), bytes);
}

// --- mutations -------------------------------------------------------------

const char* const kNumbers[] = {"-1", "0", "1e308", "-1e308", "nan", "inf", "2147483648", "-2147483649",
                                "99999999999999999999", "", "0x7fffffff", "1.5", "17", "100000000", "-250"};
const int32_t kBinaryValues[] = {0, -1, 1, 0x7fffffff, INT32_MIN, 0x10000, 17, 65536 * 256, 13, 250};

class TMutator {
public:
    explicit TMutator(unsigned seed) : random(seed) {}

    std::string mutate(std::string bytes, bool binary)
    {
        const int steps = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < steps; ++i) bytes = binary ? binaryStep(std::move(bytes)) : textStep(std::move(bytes));
        return bytes;
    }

private:
    size_t at(const std::string& bytes) { return bytes.empty() ? 0 : random() % bytes.size(); }

    std::string commonStep(std::string bytes, unsigned which)
    {
        switch (which) {
        case 0:  // flip a few bits
            for (int k = 1 + static_cast<int>(random() % 8); k > 0 && !bytes.empty(); --k)
                bytes[at(bytes)] ^= static_cast<char>(1u << (random() % 8));
            return bytes;
        case 1: {  // cut the file short
            bytes.resize(at(bytes));
            return bytes;
        }
        case 2: {  // a slice repeated elsewhere
            const size_t from = at(bytes);
            const size_t length = std::min<size_t>(bytes.size() - from, 1 + random() % 4096);
            const std::string slice = bytes.substr(from, length);
            bytes.insert(at(bytes), slice);
            return bytes;
        }
        case 3: {  // a slice removed
            const size_t from = at(bytes);
            bytes.erase(from, std::min<size_t>(bytes.size() - from, 1 + random() % 512));
            return bytes;
        }
        default: {  // bytes set to values that mean something to a reader
            static const char special[] = {'\0', '\xff', '\x7f', '\x80', '<', '>', '"', '-', '9', '&', '/', '='};
            for (int k = 1 + static_cast<int>(random() % 6); k > 0 && !bytes.empty(); --k)
                bytes[at(bytes)] = special[random() % sizeof special];
            return bytes;
        }
        }
    }

    std::string textStep(std::string bytes)
    {
        const unsigned which = random() % 9;
        if (which < 5) return commonStep(std::move(bytes), which);
        if (which == 5 || which == 6) {  // a number replaced by a value no reader expects
            std::vector<size_t> starts;
            for (size_t i = 0; i < bytes.size(); ++i) {
                if (std::isdigit(static_cast<unsigned char>(bytes[i])) &&
                    (i == 0 || !std::isdigit(static_cast<unsigned char>(bytes[i - 1])))) {
                    starts.push_back(i);
                }
            }
            if (starts.empty()) return bytes;
            const size_t from = starts[random() % starts.size()];
            size_t end = from;
            while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == '.')) ++end;
            bytes.replace(from, end - from, kNumbers[random() % std::size(kNumbers)]);
            return bytes;
        }
        if (which == 7) {  // a huge value
            bytes.insert(at(bytes), std::string(100000 + random() % 200000, "9A<"[random() % 3]));
            return bytes;
        }
        // Nesting: deep enough to exhaust a recursive reader, or just deep.
        const int depth = random() % 2 ? 100000 : 200;
        const size_t open = bytes.find('>', at(bytes));
        if (open == std::string::npos) return bytes;
        std::string opening, closing;
        for (int k = 0; k < depth; ++k) opening += "<n>";
        for (int k = 0; k < depth; ++k) closing += "</n>";
        bytes.insert(open + 1, opening + (random() % 2 ? closing : std::string()));
        return bytes;
    }

    std::string binaryStep(std::string bytes)
    {
        const unsigned which = random() % 7;
        if (which < 5) return commonStep(std::move(bytes), which);
        // A count, a length or a time replaced at a field boundary.
        if (bytes.size() < 8) return bytes;
        const size_t offset = (at(bytes) & ~size_t{3}) % (bytes.size() - 4);
        if (which == 5) {
            const int32_t v = kBinaryValues[random() % std::size(kBinaryValues)];
            std::memcpy(&bytes[offset], &v, 4);
        } else if (offset + 8 <= bytes.size()) {
            const double values[] = {-1.0, 1e300, std::nan(""), 1e9, -1e-300};
            std::memcpy(&bytes[offset], &values[random() % std::size(values)], 8);
        }
        return bytes;
    }

    std::mt19937 random;
};

// --- the seed database -------------------------------------------------------

// One processed study with a recording, beats, classes, events, report and
// averaged beats, every table written, and an archive of the study.
struct TSeed : StudyDatabaseFixture {
    void TestBody() override {}
    const fs::path& folder() const { return dir.path(); }
    const fs::path& settings() const { return config.path(); }

    void build()
    {
        SetUpTestSuite();
        SetUp();
        db->setConfig("process/STCalc", "auto");
        db->setConfig("adquisition/ECGGain", "2.5");
        TErgoStudy* study = newStudy("Semilla");
        record(study, 1000);
        TBeatClass* normal = study->classification->newClass(1);
        normal->setLabel(0, nullptr);
        normal->addBeat(0);
        normal->addBeat(1);
        TBeatClass* other = study->classification->newClass(2);
        other->setLabel(1, nullptr);
        other->addBeat(2);
        study->classification->save();
        TErgoEvent* e = study->events->addEvent();
        e->position = 2.5;
        e->duration = 7;
        e->setDescription("Fin de etapa 1º Reposo");
        study->events->save();
        study->reportData->setOption("printLead(3)", "1");
        study->reportData->save();
        std::vector<short> average(200 * 13, 12);
        study->averages->appendData(average.data(), static_cast<unsigned>(average.size() * sizeof(short)));
        TErgoProtocol protocol;
        db->getProtocol("Bruce", &protocol);
        *study->protocol = protocol;
        study->status = PROCESSED_STUDY;
        db->saveStudy(study);
        db->closeStudy(study);
        db->saveHeadings();
        db->saveAcqTemplates();
        db->saveAuxTables();
        db->saveColors();
        db->archiveStudies({"1"}, (config.path() / "archive.zip").string().c_str());
        db.reset();
    }
};

struct TSlot {
    fs::path folder;
    fs::path settings;
    fs::path archive;
    pid_t child = 0;
    Clock::time_point deadline;
    Clock::time_point started;
    int kind = 0;
    int input = 0;
};

// What the program does with its files: starts on the folder, reads the
// settings and every table, then opens the study and walks all of it, or
// restores the archive.
void openEverything(const TSlot& slot, bool restore, bool walkStudies)
{
    TVclErgoDatabase db(slot.folder.string(), std::make_unique<TIniConfiguration>(slot.settings / "DB.ini"));
    db.getConfig("process/STCalc");
    db.getConfigBool("process/QRSDetection");
    db.getDefaultReportOption("printLead(3)");
    for (int type = 0; type < 4; ++type) {
        for (const char* name = db.getFirstProtocolName(type); name; name = db.getNextProtocolName(type)) {
            TErgoProtocol protocol;
            db.getProtocol(name, &protocol);
        }
    }
    for (const char* name = db.getFirstAcqTemplateName(); name; name = db.getNextAcqTemplateName()) {
    }
    db.getColorGroup("default");
    if (restore) {
        db.restoreArchive(slot.archive.string().c_str());
        return;
    }
    if (!walkStudies) return;
    PatientData patient;
    studyfiles::readPatientFromEcgHeader(db.studyPath(1, ".ecg"), patient);
    StudySummary summary;
    for (bool ok = db.getFirstStudy(&summary); ok; ok = db.getNextStudy(&summary)) {
        TErgoStudy* study = db.openStudy(summary.id);
        if (!study) continue;
        TBeat beat;
        for (int i = 0; i < study->beats->getCount(); ++i) study->beats->getBeat(i, beat);
        for (TBeatClass* c = study->classification->firstClass(); c; c = study->classification->nextClass()) {
            c->getTemplate(0);
            c->getMeanRR();
        }
        for (int i = 0; i < study->events->count(); ++i) study->events->getEvent(i)->getDescription();
        study->reportData->getOption("printLead(3)");
        std::vector<double> samples(64);
        study->signal->getSamples(0, 0, 64, samples.data());
        study->analyze(nullptr);
        db.closeStudy(study);
    }
}

[[noreturn]] void runChild(const TSlot& slot, bool restore, bool walkStudies)
{
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDERR_FILENO);
    ::dup2(devNull, STDOUT_FILENO);
    if (!kSanitized) {
        // A reader that sizes a buffer from a hostile count would otherwise
        // take the machine's memory before it fails.
        struct rlimit memory = {2ul << 30, 2ul << 30};
        setrlimit(RLIMIT_AS, &memory);
    }
    try {
        openEverything(slot, restore, walkStudies);
        ::_exit(OPENED);
    } catch (const ETextError&) {
        ::_exit(REFUSED);
    } catch (const EAppError&) {
        ::_exit(REFUSED);
    } catch (const std::exception&) {
        ::_exit(FOREIGN);
    } catch (...) {
        ::_exit(UNKNOWN);
    }
}

struct TTally {
    int tried = 0;
    int opened = 0;
    int refused = 0;
    int foreign = 0;
    int crashes = 0;
    int hangs = 0;
    double seconds = 0;  // the children's wall time, to see which kind costs
};

// The kinds run in six groups, each its own test, so that each stays
// within a test's time on a busy two-core machine; a kind keeps its place in
// the whole list, which seeds its inputs.
struct TKindRange {
    const char* name;
    size_t first;
    size_t last;
};

class FileMutations : public ::testing::TestWithParam<TKindRange> {};

TEST_P(FileMutations, everyFileKind_opensOrIsRefusedWithTheProductsErrors)
{
    const TKindRange range = GetParam();
    TTempDir base;  // under TMPDIR, or /dev/shm below when there is one
    fs::path root = base.path();
    std::unique_ptr<TTempDir> shm;
    if (fs::is_directory("/dev/shm")) {
        // On memory the many file replacements cost no disk syncs.
        const char* old = std::getenv("TMPDIR");
        const std::string saved = old ? old : "";
        ::setenv("TMPDIR", "/dev/shm", 1);
        shm = std::make_unique<TTempDir>();
        if (old) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");
        root = shm->path();
    }

    TSeed seed;
    seed.build();
    const TFiles folderFiles = readFolder(seed.folder());
    const TFiles settingsFiles = readFolder(seed.settings());
    for (const TKind& kind : kKinds) {
        const bool inFolder = folderFiles.count(kind.file) > 0;
        ASSERT_TRUE(inFolder || settingsFiles.count(kind.file)) << kind.file << " was not written";
    }

    std::vector<TSlot> slots(kWorkers);
    for (int s = 0; s < kWorkers; ++s) {
        slots[s].folder = root / ("db" + std::to_string(s));
        slots[s].settings = root / ("settings" + std::to_string(s));
        slots[s].archive = slots[s].settings / "archive.zip";
        fs::create_directories(slots[s].folder);
        fs::create_directories(slots[s].settings);
    }

    std::vector<TTally> tallies(std::size(kKinds));
    std::vector<std::string> faults;

    auto finish = [&](TSlot& slot, int status, bool hung) {
        TTally& t = tallies[slot.kind];
        ++t.tried;
        t.seconds += std::chrono::duration<double>(Clock::now() - slot.started).count();
        std::string fault;
        if (hung) {
            ++t.hangs;
            fault = "hang";
        } else if (WIFSIGNALED(status)) {
            ++t.crashes;
            fault = "signal " + std::to_string(WTERMSIG(status));
        } else if (WEXITSTATUS(status) == OPENED) {
            ++t.opened;
        } else if (WEXITSTATUS(status) == REFUSED) {
            ++t.refused;
        } else {
            ++t.foreign;
            fault = WEXITSTATUS(status) == FOREIGN ? "foreign exception" : "unknown exit " + std::to_string(WEXITSTATUS(status));
        }
        if (!fault.empty() && faults.size() < 20) {
            // The kind and the input number give the same bytes again.
            const TKind& kind = kKinds[slot.kind];
            faults.push_back(std::string(kind.name) + " input " + std::to_string(slot.input) + ": " + fault);
        }
        slot.child = 0;
    };

    auto reap = [&](bool block) {
        for (;;) {
            bool any = false;
            for (TSlot& slot : slots) {
                if (slot.child == 0) continue;
                any = true;
                int status = 0;
                const pid_t done = ::waitpid(slot.child, &status, WNOHANG);
                if (done == slot.child) {
                    finish(slot, status, false);
                    return;
                }
                if (Clock::now() > slot.deadline) {
                    ::kill(slot.child, SIGKILL);
                    ::waitpid(slot.child, &status, 0);
                    finish(slot, status, true);
                    return;
                }
            }
            if (!any || !block) return;
            ::usleep(200);
        }
    };

    const auto started = Clock::now();
    for (size_t k = range.first; k < range.last; ++k) {
        const TKind& kind = kKinds[k];
        const bool inFolder = folderFiles.count(kind.file) > 0;
        const std::string& original = inFolder ? folderFiles.at(kind.file) : settingsFiles.at(kind.file);
        for (int i = 0; i < kInputsPerKind; ++i) {
            TSlot* free = nullptr;
            while (!free) {
                for (TSlot& slot : slots) {
                    if (slot.child == 0) {
                        free = &slot;
                        break;
                    }
                }
                if (!free) reap(true);
            }
            free->kind = static_cast<int>(k);
            free->input = i;
            free->started = Clock::now();
            free->deadline = free->started + kTimeLimit;
            const bool restore = std::string(kind.name) == "archive";
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // The tables read at start-up need no study opened; the index
            // tables and the study's own files do.
            const bool walkStudies = kind.file[0] == '0' || std::string(kind.name) == "STUDIES" ||
                                     std::string(kind.name) == "PATIENTS";
            if (child == 0) {
                // The child lays out and mutates its own copy: every page the
                // parent wrote between forks would be copied on write and
                // flushed from every core, which cost more than the inputs.
                try {
                    restoreFolder(free->folder, folderFiles);
                    restoreFolder(free->settings, settingsFiles);
                    TMutator mutator(static_cast<unsigned>(k * 1000003u + static_cast<unsigned>(i)));
                    writeFileBytes(((inFolder ? free->folder : free->settings) / kind.file).string(),
                                   mutator.mutate(original, kind.binary));
                } catch (...) {
                    ::_exit(UNKNOWN);
                }
                runChild(*free, restore, walkStudies);
            }
            free->child = child;
        }
    }
    while (std::any_of(slots.begin(), slots.end(), [](const TSlot& s) { return s.child != 0; })) reap(true);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    int crashes = 0, hangs = 0, foreign = 0, tried = 0;
    std::printf("%-22s %7s %7s %7s %7s %7s %7s %8s\n", "file kind", "inputs", "opened", "refused", "foreign", "crashes",
                "hangs", "seconds");
    for (size_t k = range.first; k < range.last; ++k) {
        const TTally& t = tallies[k];
        std::printf("%-22s %7d %7d %7d %7d %7d %7d %8.1f\n", kKinds[k].name, t.tried, t.opened, t.refused, t.foreign,
                    t.crashes, t.hangs, t.seconds);
        EXPECT_EQ(t.tried, kInputsPerKind) << kKinds[k].name;
        crashes += t.crashes;
        hangs += t.hangs;
        foreign += t.foreign;
        tried += t.tried;
    }
    std::printf("%d inputs in %.1f s: %d crashes, %d hangs, %d foreign exceptions\n", tried, seconds, crashes, hangs,
                foreign);
    std::string list;
    for (const std::string& f : faults) list += "\n  " + f;
    EXPECT_EQ(crashes + hangs + foreign, 0) << list;
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileMutations,
                         ::testing::Values(TKindRange{"indexAndProtocolTables", 0, 3},
                                           TKindRange{"referenceTables", 3, 6},
                                           TKindRange{"colourAuxAndReportTables", 6, 9},
                                           TKindRange{"settingsStudyAndRecording", 9, 12},
                                           TKindRange{"beatFiles", 12, 15},
                                           TKindRange{"eventsReportAndArchive", 15, std::size(kKinds)}),
                         [](const ::testing::TestParamInfo<TKindRange>& info) { return std::string(info.param.name); });

}  // namespace

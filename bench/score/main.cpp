// score: beat-by-beat comparison of a detector's beats with reference
// annotations (see BeatScoring.h for the rules and --help for the usage).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BeatScoring.h"

namespace fs = std::filesystem;
using namespace beatscore;

namespace {

// Printed to standard output for --help or -h, and to standard error when single-record mode does
// not get exactly two file arguments.
const char* const kHelp = R"(usage:
  score REF DETECTIONS [--json FILE] [--skip SECONDS]
  score --dir DIR --detections DETDIR [--skip SECONDS]

Compares detected beats with reference annotations beat by beat: a detection
within 150 ms (37 samples at 250 Hz) of a reference beat matches it, each
beat and each detection at most once, closest pairs first.

  REF         reference annotations, CSV with a header and the columns
              sample_at_250Hz,symbol (further columns are ignored), e.g.
              NAME.beats.csv or demo.truth.csv. Only beat symbols count
              (N L R e j A a J S V E F / f Q, and B n r); rhythm, noise and
              comment annotations are ignored.
  DETECTIONS  the detector's output, CSV with the header sample,time,valid,rr,hr;
              only lines with valid = 1 count as detections.
  --json FILE the record's JSON sidecar; its vf_episodes_250Hz (ventricular
              flutter/fibrillation) are left out: reference beats and
              detections inside them are neither TP, FN nor FP. Without
              --json, REF's sibling NAME.json is used when REF is
              NAME.beats.csv and that file exists.
  --dir DIR --detections DETDIR
              every DIR/NAME.beats.csv against DETDIR/NAME.csv (with
              DIR/NAME.json when present); a missing detection file fails
              that record.
  --skip SECONDS
              statistics start this far into each record (default 300, the
              standard 5 minutes); 0 scores short excerpts whole.

Prints TP, FN, FP, sensitivity Se = TP/(TP+FN) and positive predictivity
+P = TP/(TP+FP) per record and in total (sums over the records), then
"N passed, N failed": a record passes when Se and +P are both at least 99 %.
Exit status 0 when every record passes, 1 otherwise (also for unreadable or
malformed input).
)";

// Reads the whole file as bytes. The runtime_error thrown when it cannot be opened is caught in
// main's per-record try, so an unreadable file fails only that record and scoring goes on.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Strips the first suffix that matches. For example, "100.beats.csv" gives "100" rather than
// "100.beats", and "demo.truth.csv" gives "demo". A name no longer than the suffix, such as ".csv"
// alone, is returned whole.
std::string recordName(const fs::path& ref)
{
    std::string name = ref.filename().string();
    // The order matters: ".csv" must come last because it also ends the two longer suffixes.
    for (const char* suffix : { ".beats.csv", ".truth.csv", ".csv" }) {
        const std::string s = suffix;
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0)
            return name.substr(0, name.size() - s.size());
    }
    return name;
}

// One scoring job, built either from a directory listing or from the two positional arguments.
struct TRecord {
    std::string name;
    fs::path reference;
    fs::path detections;
    fs::path json; // empty: no episodes
};

// Prints one result row whose column widths match the header printed in main, so the table stays
// aligned.
void printRow(const std::string& name, const TScore& s, const char* verdict)
{
    std::printf("%-12s %7ld %7ld %7ld %8.2f %8.2f  %s\n", name.c_str(), s.tp, s.fn, s.fp, s.sensitivity(),
        s.positivePredictivity(), verdict);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> positional;
    std::string dir, detDir, json;
    double skip = 300.0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the argument after the option by advancing the loop's own index i, so the value
        // is not read again as a positional. An option given last exits at once with status 1.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "score: %s needs a value\n", arg.c_str());
                std::exit(1);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--dir") {
            dir = value();
        } else if (arg == "--detections") {
            detDir = value();
        } else if (arg == "--json") {
            json = value();
        } else if (arg == "--skip") {
            // An empty optional or a negative value is refused; zero is allowed and scores records
            // from their first sample.
            const auto v = numtext::parseDoubleStrict(value());
            if (!v || *v < 0) {
                std::fprintf(stderr, "score: --skip needs a number of seconds\n");
                return 1;
            }
            skip = *v;
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "score: unknown option %s (see --help)\n", arg.c_str());
            return 1;
        } else {
            positional.push_back(arg);
        }
    }

    std::vector<TRecord> records;
    if (!dir.empty() || !detDir.empty()) {
        // Directory mode needs both folders and accepts neither file arguments nor --json, because
        // each record's sidecar is looked up in DIR itself.
        if (dir.empty() || detDir.empty() || !positional.empty() || !json.empty()) {
            std::fprintf(stderr, "score: --dir and --detections go together, without files (see --help)\n");
            return 1;
        }
        std::error_code ec;
        // With an error_code, a folder that cannot be listed does not throw: the loop simply runs
        // zero times, and ec is checked after it.
        for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
            const std::string file = e.path().filename().string();
            // Ten is the length of ".beats.csv". Only such files become records in this mode, and
            // a file named exactly ".beats.csv" is skipped.
            if (file.size() <= 10 || file.compare(file.size() - 10, 10, ".beats.csv") != 0) continue;
            TRecord r;
            r.name = recordName(e.path());
            r.reference = e.path();
            // The detection file's existence is not checked here. A missing one is reported later
            // as a failure of that record alone.
            r.detections = fs::path(detDir) / (r.name + ".csv");
            const fs::path sidecar = fs::path(dir) / (r.name + ".json");
            if (fs::exists(sidecar)) r.json = sidecar;
            records.push_back(r);
        }
        if (ec) {
            std::fprintf(stderr, "score: cannot list %s\n", dir.c_str());
            return 1;
        }
        // Directory iteration order is unspecified, so records are sorted by name to keep the
        // printed order stable from run to run.
        std::sort(records.begin(), records.end(),
            [](const TRecord& a, const TRecord& b) { return a.name < b.name; });
    } else {
        if (positional.size() != 2) {
            std::fputs(kHelp, stderr);
            return 1;
        }
        TRecord r;
        r.reference = positional[0];
        r.detections = positional[1];
        r.name = recordName(r.reference);
        if (!json.empty()) {
            r.json = json;
        } else {
            const fs::path sidecar = r.reference.parent_path() / (r.name + ".json");
            // The sidecar is only looked up when REF is literally NAME.beats.csv. For
            // "demo.truth.csv" the name is "demo", but no demo.json is picked up unless --json is
            // given.
            if (r.reference.filename().string() == r.name + ".beats.csv" && fs::exists(sidecar))
                r.json = sidecar;
        }
        records.push_back(r);
    }

    std::printf("%-12s %7s %7s %7s %8s %8s  %s\n", "record", "TP", "FN", "FP", "Se(%)", "+P(%)", "result");
    TScore total;
    int passed = 0, failed = 0;
    for (const TRecord& r : records) {
        try {
            TScoreRules rules;
            // Converts the skip from seconds to samples, adding 0.5 to round to nearest; skip is
            // never negative, as checked on input. For example, if kSampleRate is 250, the default
            // 300 s gives 75000.
            rules.start = static_cast<long>(skip * kSampleRate + 0.5);
            // Every read and parse in this block can throw. Any exception marks only this record
            // FAIL and leaves its counts out of the total.
            if (!r.json.empty()) rules.excluded = parseVfEpisodes(readText(r.json));
            const std::vector<long> reference = parseReference(readText(r.reference));
            // Checked explicitly so that the message says "missing" instead of readText's "cannot
            // read".
            if (!fs::exists(r.detections)) throw std::runtime_error("missing " + r.detections.string());
            const std::vector<long> detections = parseDetections(readText(r.detections));
            const TScore s = scoreBeats(reference, detections, rules);
            // Only records that scored add to the total; a record that threw contributes nothing
            // to TP, FN or FP.
            total += s;
            const bool ok = s.passes();
            (ok ? passed : failed) += 1;
            printRow(r.name, s, ok ? "pass" : "FAIL");
        } catch (const std::exception& e) {
            ++failed;
            std::printf("%-12s FAIL: %s\n", r.name.c_str(), e.what());
        }
    }
    // The total row gets an empty verdict: it is not judged against the 99 % limits, and only the
    // per-record counts decide the exit status.
    printRow("total", total, "");
    std::printf("%d passed, %d failed\n", passed, failed);
    // Success also needs at least one passed record, so an empty directory or a run where every
    // record threw exits with 1.
    return failed == 0 && passed > 0 ? 0 : 1;
}

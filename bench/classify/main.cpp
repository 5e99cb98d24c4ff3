// classify FILE [--gain G] [--leads I,J,...] [--reference REF [--json JSON] [--skip SECONDS]]
//          [--explain]
//
// Runs the live detection chain over a recording in the demo format (the
// chain of bench/detect, with the same options) while storing, as the test
// manager does during a test, every frame in a real .ecg and every emitted
// beat in a real .beats file; then classifies the stored beats exactly as the
// main window does after a test (wavelet transform over the recording, which
// is still open for writing, batch clusterizer, labelling) and writes one CSV
// line per stored beat: fiducial sample, time (s), valid flag, class id and
// type (N, V, F, S, U, or - when the beat's class is not labelled).
//
// Standard error gets the time the classification took and the number of
// classes. With --reference (annotations, sample_at_250Hz,symbol) it also
// gets one line scoring ventricular and supraventricular beats by the
// standard rule: a valid beat within 150 ms of a reference beat is its match
// (closest pairs first); reference symbols N L R e j count as normal, A a J S
// as supraventricular, V E as ventricular, the rest is left out; statistics
// start --skip seconds (default 300) into the record and leave out the
// flutter/fibrillation episodes of the JSON sidecar.
//   score V <tp> <fn> <fp> S <tp> <fn> <fp> classes <n> beats <n>
// A reference beat of the type that is missed or labelled otherwise is a
// false negative; a beat labelled with the type whose match is a normal or
// supraventricular (resp. ventricular) reference beat is a false positive.
//
// With --explain (and --reference) a second line tells, for the counted
// ventricular and supraventricular reference beats, what labelled the class
// each one ended in:
//   paths <reference>><type>:<how>=<beats> ...
// with how one of ref (the reference class), like (a similar class's type),
// lone (the lone-beat check), r1 to r17 (the decision table's rule), none
// (a beat in no labelled class, e.g. class 0) and missed (no beat found);
// then one line for each class that holds such a reference beat, with the
// reference beats it holds and the facts of its labelling:
//   class <id> beats <n> V <n> N <n> S <n> type <t> how <rule> like <id>
//         corr <c> ratio <r> width <w> facts <HLPRWNMF, - for false>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../score/BeatScoring.h"
#include "../shared/DetectChain.h"
#include "platform/base/Errors.h"
#include "signal/BeatTypeLabels.h"
#include "signal/TBeatClusterizer.h"
#include "signal/TECGWaveletTransform.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"

namespace fs = std::filesystem;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: classify FILE [--gain G] [--leads I,J,...] "
                         "[--reference REF [--json JSON] [--skip SECONDS]]\n");
    return 2;
}

// Appends every beat of the file to the study's beat list, as the test
// manager stores them: renumbered in the list, on the study's recording,
// accepted or not.
class TBeatStore : public IOnlineQRSDetectorObserver {
public:
    TBeatStore(TSignal* study, TBeatList* beats) : study(study), beats(beats) {}

    void onBeat(TOnlineQRSDetector*, TBeat* beat) override
    {
        TBeat copy = *beat;
        copy.set(beats->getCount(), study);
        beats->addBeat(copy);
    }

private:
    TSignal* study;
    TBeatList* beats;
};

char typeLetter(TBeatClassification& classification, const TBeat& beat)
{
    TBeatClass* c = beat.classId > 0 ? classification.getClass(beat.classId) : nullptr;
    static const char letters[] = {'N', 'V', 'F', 'S', 'U'};
    return c && c->getType() >= 0 && c->getType() <= 4 ? letters[c->getType()] : '-';
}

char referenceClass(std::string_view symbol)
{
    if (symbol.size() != 1)
        return '-';
    if (std::string_view("NLRej").find(symbol[0]) != std::string_view::npos)
        return 'N';
    if (std::string_view("AaJS").find(symbol[0]) != std::string_view::npos)
        return 'S';
    if (std::string_view("VE").find(symbol[0]) != std::string_view::npos)
        return 'V';
    return '-';
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TLabelled {
    long sample;
    char type;
    std::string how = {}; // what labelled the beat's class
    int classId = 0;
};

// Pairs within the window, closest first (ties: earlier reference, then
// earlier beat), each reference beat and each beat used once.
std::vector<int> matchBeats(const std::vector<TLabelled>& reference, const std::vector<TLabelled>& found)
{
    std::vector<std::tuple<long, std::size_t, std::size_t>> pairs;
    std::size_t lo = 0;
    for (std::size_t r = 0; r < reference.size(); ++r) {
        while (lo < found.size() && found[lo].sample < reference[r].sample - beatscore::kMatchWindow)
            ++lo;
        for (std::size_t d = lo; d < found.size() && found[d].sample <= reference[r].sample + beatscore::kMatchWindow; ++d)
            pairs.emplace_back(std::labs(found[d].sample - reference[r].sample), r, d);
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<int> matchOf(reference.size(), -1);
    std::vector<bool> used(found.size());
    for (const auto& [distance, r, d] : pairs) {
        if (matchOf[r] >= 0 || used[d])
            continue;
        matchOf[r] = static_cast<int>(d);
        used[d] = true;
    }
    return matchOf;
}

using TLabellings = std::map<int, TBeatClassificator::TLabelling>;

void printScore(const std::vector<TLabelled>& found, const std::string& referencePath,
                const std::string& jsonPath, double skip, int classes, bool explain,
                TBeatClassification& classification, const TLabellings& labellings)
{
    std::vector<TLabelled> reference;
    const std::string text = readText(referencePath);
    const auto rows = beatscore::detail::lines(text);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto cells = beatscore::detail::splitCsv(rows[i]);
        if (cells.size() < 2 || !beatscore::isBeatSymbol(cells[1]))
            continue;
        reference.push_back({beatscore::detail::sampleOf(cells[0], i + 1), referenceClass(cells[1])});
    }
    std::sort(reference.begin(), reference.end(), [](auto& a, auto& b) { return a.sample < b.sample; });

    beatscore::TScoreRules rules;
    rules.start = static_cast<long>(skip * detectchain::rate);
    if (!jsonPath.empty() && fs::exists(jsonPath))
        rules.excluded = beatscore::parseVfEpisodes(readText(jsonPath));

    const std::vector<int> matchOf = matchBeats(reference, found);
    beatscore::TScore v, s;
    std::map<std::string, int> paths;
    std::map<int, std::map<char, int>> referenceOfClass; // class id -> reference class -> beats
    for (std::size_t r = 0; r < reference.size(); ++r) {
        if (!rules.counts(reference[r].sample) || reference[r].type == '-')
            continue;
        const char labelled = matchOf[r] >= 0 ? found[matchOf[r]].type : '-';
        if (reference[r].type == 'V' || reference[r].type == 'S')
            ++paths[std::string(1, reference[r].type) + ">" +
                    (matchOf[r] >= 0 ? std::string(1, labelled) + ":" + found[matchOf[r]].how : "-:missed")];
        if (matchOf[r] >= 0)
            ++referenceOfClass[found[matchOf[r]].classId][reference[r].type];
        for (auto [type, score] : {std::pair<char, beatscore::TScore*>{'V', &v}, {'S', &s}}) {
            if (reference[r].type == type)
                (labelled == type ? score->tp : score->fn) += 1;
            else if (labelled == type)
                score->fp += 1;
        }
    }
    std::fprintf(stderr, "score V %ld %ld %ld S %ld %ld %ld classes %d beats %zu\n", v.tp, v.fn, v.fp, s.tp,
                 s.fn, s.fp, classes, found.size());
    if (explain) {
        std::fprintf(stderr, "paths");
        for (const auto& [path, count] : paths)
            std::fprintf(stderr, " %s=%d", path.c_str(), count);
        std::fprintf(stderr, "\n");
        for (auto& [classId, counts] : referenceOfClass) {
            if (counts['V'] == 0 && counts['S'] == 0)
                continue;
            const TBeatClass* c = classId > 0 ? classification.getClass(classId) : nullptr;
            const auto record = labellings.find(classId);
            std::fprintf(stderr, "class %d beats %d V %d N %d S %d type %d", classId, c ? c->getBeatCount() : 0,
                         counts['V'], counts['N'], counts['S'], c ? c->getType() : -1);
            if (record == labellings.end()) {
                std::fprintf(stderr, " how none\n");
                continue;
            }
            const TBeatClassificator::TLabelling& l = record->second;
            const char facts[] = {l.H ? 'H' : '-', l.L ? 'L' : '-', l.P ? 'P' : '-', l.R ? 'R' : '-',
                                  l.W ? 'W' : '-', l.N ? 'N' : '-', l.M ? 'M' : '-', l.F ? 'F' : '-', '\0'};
            std::fprintf(stderr, " how %d like %d corr %.3f ratio %.3f width %.3f facts %s\n", l.rule, l.similarTo,
                         l.maxCorrelation, l.rrRatio, l.maxWidth, facts);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    detectchain::TOptions options;
    std::string referencePath, jsonPath;
    double skip = 300;
    bool explain = false;
    const bool parsed = detectchain::parseArguments(argc, argv, options, [&](int& i) {
        const std::string option = argv[i];
        if (option == "--explain") {
            explain = true;
            return true;
        }
        if (i + 1 >= argc)
            return false;
        if (option == "--reference")
            referencePath = argv[++i];
        else if (option == "--json")
            jsonPath = argv[++i];
        else if (option == "--skip")
            skip = std::atof(argv[++i]);
        else
            return false;
        return true;
    });
    if (!parsed)
        return usage();
    if (!referencePath.empty() && jsonPath.empty()) {
        const std::string suffix = ".beats.csv";
        if (referencePath.size() > suffix.size() &&
            referencePath.compare(referencePath.size() - suffix.size(), suffix.size(), suffix) == 0)
            jsonPath = referencePath.substr(0, referencePath.size() - suffix.size()) + ".json";
    }

    std::string folderTemplate = (fs::temp_directory_path() / "classify-XXXXXX").string();
    if (mkdtemp(folderTemplate.data()) == nullptr) {
        std::perror("classify: temporary folder");
        return 1;
    }
    const fs::path folder = folderTemplate;
    int status = 0;
    try {
        detectchain::TChain chain(options);
        if (!chain.open("classify"))
            throw std::runtime_error("no recording");
        const int channels = chain.channelCount();
        // The study's recording and beat file, as the database creates them.
        TRawFileSignal<short> study((folder / "00000001.ecg").c_str(), channels, detectchain::rate, 4096, 1);
        study.setResolution(detectchain::bitsPerSample);
        study.setGain(-options.gain, options.gain);
        TRawFileBeatList beats(&study, (folder / "00000001.beats").c_str(), 1);
        TBeatStore store(&study, &beats);
        chain.qrsDetector().addObserver(&store);
        if (!chain.run("classify", [&](short** perChannel, int count) { study.appendData(perChannel, count); }))
            throw std::runtime_error("no recording");

        registerBeatTypeLabels();
        TRawFileBeatClassification classification(&study, &beats, (folder / "00000001.class").string(), 1);
        const auto started = std::chrono::steady_clock::now();
        std::map<int, std::string> howLabelled;
        TLabellings labellings;
        {
            TECGWaveletTransform<short> transform(&study);
            TBeatClusterizer clusterizer(&transform, false);
            clusterizer.classification = &classification;
            clusterizer.begin(&beats, &study, nullptr);
            clusterizer.classifyAll();
            clusterizer.end();
            for (const TBeatClassificator::TLabelling& record : clusterizer.getLabelling())
                labellings[record.classId] = record;
            for (const TBeatClassificator::TLabelling& record : clusterizer.getLabelling())
                howLabelled[record.classId] = record.rule == 0    ? "ref"
                                              : record.rule == -1 ? "like"
                                              : record.rule == -2 ? "lone"
                                                                  : "r" + std::to_string(record.rule);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "classification: %.3f s for %d beats of %.1f min, %d classes\n", seconds,
                     beats.getCount(), study.getDuration() / 60, classification.getClassCount());

        std::printf("sample,time,valid,class,type\n");
        std::vector<TLabelled> found;
        TBeat beat;
        for (int id = 0; id < beats.getCount(); ++id) {
            if (!beats.getBeat(id, beat))
                continue;
            const int sample = detectchain::TChain::fiducialSample(beat);
            const char type = typeLetter(classification, beat);
            std::printf("%d,%.3f,%d,%d,%c\n", sample, double(sample) / detectchain::rate, beat.valid ? 1 : 0,
                        beat.classId, type);
            if (beat.valid) {
                const auto how = howLabelled.find(beat.classId);
                found.push_back({sample, type, how == howLabelled.end() ? "none" : how->second, beat.classId});
            }
        }
        if (!referencePath.empty())
            printScore(found, referencePath, jsonPath, skip, classification.getClassCount(), explain,
                       classification, labellings);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "classify: %s\n", e.what());
        status = 1;
    }
    std::error_code error;
    fs::remove_all(folder, error);
    if (error)
        std::fprintf(stderr, "classify: cannot remove %s: %s\n", folder.c_str(), error.message().c_str());
    return status;
}

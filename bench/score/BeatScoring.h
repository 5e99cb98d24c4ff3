#pragma once
// Beat-by-beat comparison of detected beats with reference annotations, as
// detectors are measured on the annotated databases: a detection within
// 150 ms of a reference beat matches it (each used once, closest pairs
// first), statistics start 5 minutes into the record, and ventricular
// flutter/fibrillation episodes take part in neither count. Kept in a header
// so the table test can reach the rules without the command-line program.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/base/NumberText.h"

namespace beatscore {

constexpr int kSampleRate = 250;
// 150 ms at 250 Hz is 37.5 samples; a whole sample more would exceed it.
constexpr long kMatchWindow = 37;
constexpr long kDefaultStart = 5 * 60 * kSampleRate;

struct TEpisode {
    long first; // frames, both ends inside the episode
    long last;
};

struct TScoreRules {
    long window = kMatchWindow;
    long start = kDefaultStart; // first frame that counts
    std::vector<TEpisode> excluded; // flutter/fibrillation episodes

    bool counts(long sample) const
    {
        if (sample < start) return false;
        for (const TEpisode& e : excluded)
            if (sample >= e.first && sample <= e.last) return false;
        return true;
    }
};

struct TScore {
    long tp = 0;
    long fn = 0;
    long fp = 0;

    // Percentages; with nothing to find (or nothing found) there is nothing
    // to miss, which reads as 100 %.
    double sensitivity() const { return tp + fn == 0 ? 100.0 : 100.0 * tp / (tp + fn); }
    double positivePredictivity() const { return tp + fp == 0 ? 100.0 : 100.0 * tp / (tp + fp); }
    bool passes(double threshold = 99.0) const
    {
        return sensitivity() >= threshold && positivePredictivity() >= threshold;
    }
    TScore& operator+=(const TScore& o)
    {
        tp += o.tp, fn += o.fn, fp += o.fp;
        return *this;
    }
};

// Annotation codes that stand for a beat (normal, bundle-branch, escape,
// supraventricular, ventricular, fusion, paced, unclassifiable, and the
// rarer B, n, r that some annotators use); everything else ('+', '~', '|',
// 'x', '"', ...) marks rhythm, noise or comments and is no beat.
inline bool isBeatSymbol(std::string_view symbol)
{
    static constexpr std::string_view beats = "NLRejAaJSVEF/fQBnr";
    return symbol.size() == 1 && beats.find(symbol[0]) != std::string_view::npos;
}

// Pairs reference beats with detections. Both lists may be in any order. The
// matching runs over the whole record, so a beat just before the start can
// still claim its detection; only the counting looks at the rules' start
// and episodes.
inline TScore scoreBeats(std::vector<long> reference, std::vector<long> detections, const TScoreRules& rules)
{
    std::sort(reference.begin(), reference.end());
    std::sort(detections.begin(), detections.end());
    // Every candidate pair within the window, closest first (ties: earlier
    // reference, then earlier detection), so a detection goes to the beat it
    // belongs to rather than to whichever came first.
    std::vector<std::tuple<long, std::size_t, std::size_t>> pairs;
    std::size_t lo = 0;
    for (std::size_t r = 0; r < reference.size(); ++r) {
        while (lo < detections.size() && detections[lo] < reference[r] - rules.window)
            ++lo;
        for (std::size_t d = lo; d < detections.size() && detections[d] <= reference[r] + rules.window; ++d)
            pairs.emplace_back(std::labs(detections[d] - reference[r]), r, d);
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<bool> refUsed(reference.size()), detUsed(detections.size());
    for (const auto& [distance, r, d] : pairs) {
        if (refUsed[r] || detUsed[d]) continue;
        refUsed[r] = detUsed[d] = true;
    }
    TScore score;
    for (std::size_t r = 0; r < reference.size(); ++r) {
        if (!rules.counts(reference[r])) continue;
        (refUsed[r] ? score.tp : score.fn) += 1;
    }
    for (std::size_t d = 0; d < detections.size(); ++d)
        if (!detUsed[d] && rules.counts(detections[d])) ++score.fp;
    return score;
}

namespace detail {

inline std::vector<std::string_view> splitCsv(std::string_view line)
{
    std::vector<std::string_view> cells;
    std::size_t pos = 0;
    while (true) {
        const std::size_t comma = line.find(',', pos);
        std::string_view cell
            = line.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        while (!cell.empty() && std::isspace(static_cast<unsigned char>(cell.front())))
            cell.remove_prefix(1);
        while (!cell.empty() && std::isspace(static_cast<unsigned char>(cell.back())))
            cell.remove_suffix(1);
        cells.push_back(cell);
        if (comma == std::string_view::npos) return cells;
        pos = comma + 1;
    }
}

inline std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        pos = end + 1;
    }
    return out;
}

inline long sampleOf(std::string_view cell, std::size_t lineNumber)
{
    const std::optional<long long> v = numtext::parseIntStrict(cell);
    if (!v || *v < 0) throw std::runtime_error("line " + std::to_string(lineNumber) + ": bad sample number");
    return static_cast<long>(*v);
}

} // namespace detail

// A reference annotation file: header, then "sample,symbol[,...]" with the
// sample at 250 Hz. Returns the beats only.
inline std::vector<long> parseReference(std::string_view text)
{
    const std::vector<std::string_view> all = detail::lines(text);
    if (all.empty() || detail::splitCsv(all[0]).size() < 2)
        throw std::runtime_error("line 1: expected a header sample,symbol");
    std::vector<long> beats;
    for (std::size_t i = 1; i < all.size(); ++i) {
        if (all[i].empty()) continue;
        const std::vector<std::string_view> cells = detail::splitCsv(all[i]);
        if (cells.size() < 2)
            throw std::runtime_error("line " + std::to_string(i + 1) + ": expected sample,symbol");
        const long sample = detail::sampleOf(cells[0], i + 1);
        if (isBeatSymbol(cells[1])) beats.push_back(sample);
    }
    return beats;
}

// The detector's output: header "sample,time,valid,rr,hr" (columns found by
// name), one line per emitted beat. Only beats flagged valid (1) count: an
// invalid one is a detection the detector itself withdrew.
inline std::vector<long> parseDetections(std::string_view text)
{
    const std::vector<std::string_view> all = detail::lines(text);
    if (all.empty()) throw std::runtime_error("line 1: expected a header sample,time,valid,rr,hr");
    const std::vector<std::string_view> header = detail::splitCsv(all[0]);
    const auto column = [&](std::string_view name) {
        const auto it = std::find(header.begin(), header.end(), name);
        if (it == header.end()) throw std::runtime_error("line 1: no column \"" + std::string(name) + "\"");
        return static_cast<std::size_t>(it - header.begin());
    };
    const std::size_t sampleColumn = column("sample");
    const std::size_t validColumn = column("valid");
    std::vector<long> beats;
    for (std::size_t i = 1; i < all.size(); ++i) {
        if (all[i].empty()) continue;
        const std::vector<std::string_view> cells = detail::splitCsv(all[i]);
        if (cells.size() <= std::max(sampleColumn, validColumn))
            throw std::runtime_error("line " + std::to_string(i + 1) + ": missing columns");
        const std::optional<long long> valid = numtext::parseIntStrict(cells[validColumn]);
        if (!valid || (*valid != 0 && *valid != 1))
            throw std::runtime_error("line " + std::to_string(i + 1) + ": valid must be 0 or 1");
        const long sample = detail::sampleOf(cells[sampleColumn], i + 1);
        if (*valid == 1) beats.push_back(sample);
    }
    return beats;
}

// The flutter/fibrillation episodes of a record's JSON sidecar: the array
// "vf_episodes_250Hz" of [first, last, ...] entries in frames. No such key:
// no episodes.
inline std::vector<TEpisode> parseVfEpisodes(std::string_view json)
{
    const std::string_view key = "\"vf_episodes_250Hz\"";
    std::size_t pos = json.find(key);
    if (pos == std::string_view::npos) return {};
    pos += key.size();
    const auto skipBlanks = [&] {
        while (pos < json.size() && std::isspace(static_cast<unsigned char>(json[pos])))
            ++pos;
    };
    const auto fail = [] { return std::runtime_error("malformed vf_episodes_250Hz"); };
    skipBlanks();
    if (pos >= json.size() || json[pos] != ':') throw fail();
    ++pos;
    skipBlanks();
    if (pos >= json.size() || json[pos] != '[') throw fail();
    ++pos;
    std::vector<TEpisode> episodes;
    while (true) {
        skipBlanks();
        if (pos >= json.size()) throw fail();
        if (json[pos] == ',') {
            ++pos;
            continue;
        }
        if (json[pos] == ']') return episodes;
        if (json[pos] != '[') throw fail();
        ++pos;
        std::vector<long> numbers;
        while (true) {
            skipBlanks();
            if (pos >= json.size()) throw fail();
            const char c = json[pos];
            if (c == ']') {
                ++pos;
                break;
            }
            if (c == ',') {
                ++pos;
            } else if (c == '"') { // a label such as "(VFL"
                ++pos;
                while (pos < json.size() && json[pos] != '"')
                    pos += json[pos] == '\\' ? 2 : 1;
                ++pos;
            } else {
                const std::size_t end = json.find_first_of(",]", pos);
                if (end == std::string_view::npos) throw fail();
                const std::optional<double> v = numtext::parseDoubleStrict(json.substr(pos, end - pos));
                if (!v) throw fail();
                numbers.push_back(static_cast<long>(*v));
                pos = end;
            }
        }
        if (numbers.size() < 2 || numbers[1] < numbers[0]) throw fail();
        episodes.push_back({ numbers[0], numbers[1] });
    }
}

} // namespace beatscore

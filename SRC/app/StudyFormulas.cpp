/*
 * Study-dialog arithmetic over plain values: dates to an age, a gender text to an entry index, a
 * heart-rate base and an age to a training zone, and key-by-key filtering and conversion of
 * decimal and stage-duration entries. A local ASCII folding helper lets genderEntry compare a
 * stored text with letters, words and translations alike.
 */
#include "app/StudyFormulas.h"

#include "platform/base/NumberText.h"
#include "platform/i18n/Translation.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace formulas {
namespace {

// Lower case and no blanks around: the entries' texts are plain letters in
// every language, so ASCII folding is enough.
std::string folded(const std::string& text)
{
    // A text of blanks only folds to empty, which genderEntry reads as no entry.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    std::string out = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::chrono::year_month_day toYmd(const TDate& d)
{
    return std::chrono::year{d.year} / std::chrono::month{static_cast<unsigned>(d.month)} /
           std::chrono::day{static_cast<unsigned>(d.day)};
}

}  // namespace

int computeAge(const TDate& birth, const TDate& study)
{
    // An unset date, with month or day 0, is refused at once, and so are negative ones, before the
    // unsigned casts.
    if (birth.month < 1 || birth.day < 1 || study.month < 1 || study.day < 1) return 0;
    const auto b = toYmd(birth);
    const auto s = toYmd(study);
    if (!b.ok() || !s.ok() || s < b) return 0;
    int age = study.year - birth.year;
    // Born in month 6 on day 15 and studied in month 6 on day 14 of a year 40 later, the birthday
    // has not come, so the age is 40 - 1 = 39.
    if (study.month < birth.month || (study.month == birth.month && study.day < birth.day)) --age;
    return age;
}

int maxHeartRateBase(int genderIndex)
{
    return genderIndex == 1 ? 210 : 220;
}

int genderEntry(const std::string& stored)
{
    const std::string text = folded(stored);
    if (text.empty()) return -1;
    for (int entry = 0; entry < static_cast<int>(std::size(kGenderEntries)); ++entry) {
        // Letters and words are tried before translations, and entries in order, so on a clash the
        // earlier entry wins; the empty letter and word of entry 0 never match, as text is not
        // empty here.
        if (text == folded(kGenderLetters[entry]) || text == folded(kGenderWords[entry])) return entry;
        for (const char* language : i18n::kLanguages) {
            if (text == folded(i18n::translateTo(language, i18n::kDomainDefault, kGenderEntries[entry]))) return entry;
        }
    }
    return -1;
}

TTrainingZone trainingZone(int base, int age)
{
    TTrainingZone zone;
    zone.max = base - age;
    // Extended precision over the double nearest 0.85 rounds 144.5 down.
    const long double factor = 0.85;
    zone.subMax = static_cast<int>(std::floor(static_cast<long double>(zone.max) * factor + 0.5L));
    return zone;
}

char filterDecimalKey(const std::string& text, char key, char decimalSeparator)
{
    if ((key >= '0' && key <= '9') || key == '\b') return key;
    if (key == '.' || key == ',') {
        const bool hasSeparator = text.find_first_of(".,") != std::string::npos;
        // A second separator is dropped whichever kind the text already holds.
        return hasSeparator ? '\0' : decimalSeparator;
    }
    return '\0';
}

std::string normalizeDecimalSeparator(std::string text, char decimalSeparator)
{
    const char other = decimalSeparator == ',' ? '.' : ',';
    const auto at = text.find(other);
    // Only the first foreign separator changes: '1.234,5' with ',' becomes '1,234,5'.
    if (at != std::string::npos) text[at] = decimalSeparator;
    return text;
}

std::string formatStageDuration(double seconds)
{
    // Zero, negative and NaN seconds print 00:00.
    const long long total = seconds > 0.0 ? numtext::wholePart(seconds) : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld", total / 60, total % 60);
    return text;
}

std::optional<int> parseStageDuration(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    auto digits = [&](int& value) {
        const size_t from = i;
        value = 0;
        // Each field takes at most four digits, so '12345:00' stops at '1234', finds '5' instead
        // of ':' and fails; 9999 x 60 + 59 fits an int.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - from < 4) {
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        return i > from;
    };
    int minutes = 0;
    int secs = 0;
    if (!digits(minutes) || i >= text.size() || text[i] != ':') return std::nullopt;
    ++i;
    if (!digits(secs) || i != text.size()) return std::nullopt;
    if (secs >= 60) return std::nullopt;
    const int total = minutes * 60 + secs;
    if (total <= 0) return std::nullopt;
    return total;
}

}  // namespace formulas

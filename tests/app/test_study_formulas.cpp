// What the study data and stage dialogs compute from the operator's entries.
#include "app/StudyFormulas.h"
#include "platform/i18n/Translation.h"

#include <gtest/gtest.h>

#include <utility>

using namespace formulas;

TEST(StudyFormulas, ageIsTheCalendarAgeOnTheStudyDay)
{
    struct TCase {
        TDate birth, study;
        int age;
    };
    const TCase cases[] = {
        {{1980, 6, 15}, {2013, 1, 1}, 32},
        // On and after the birthday the year counts (a day count read as a
        // date was one year low there).
        {{1980, 6, 15}, {2013, 6, 15}, 33},
        {{1980, 6, 15}, {2013, 6, 16}, 33},
        {{1980, 6, 15}, {2013, 6, 14}, 32},
        {{2000, 2, 29}, {2021, 2, 28}, 20},
        {{2000, 2, 29}, {2021, 3, 1}, 21},
        {{2026, 12, 12}, {2026, 12, 12}, 0},
        // Birth after the study, or no real date: 0.
        {{2027, 1, 1}, {2026, 12, 12}, 0},
        {{1980, 2, 30}, {2026, 12, 12}, 0},
        {{0, 0, 0}, {2026, 12, 12}, 0},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(computeAge(c.birth, c.study), c.age)
            << c.birth.year << "-" << c.birth.month << "-" << c.birth.day << " on " << c.study.year << "-"
            << c.study.month << "-" << c.study.day;
    }
}

TEST(StudyFormulas, trainingZoneFromGenderAndAge)
{
    struct TCase {
        int genderIndex, age, max, subMax;
    };
    const TCase cases[] = {
        {1, 40, 170, 144},  // "Femenino": an exact half rounds down
        {2, 40, 180, 153},  // "Masculino"
        {0, 30, 190, 161},  // "N/C"
        {0, 0, 220, 187},   // a new study before the age is known
        {-1, 33, 187, 159}, // a typed gender text
    };
    for (const TCase& c : cases) {
        const TTrainingZone zone = trainingZone(maxHeartRateBase(c.genderIndex), c.age);
        EXPECT_EQ(zone.max, c.max) << c.genderIndex << "/" << c.age;
        EXPECT_EQ(zone.subMax, c.subMax) << c.genderIndex << "/" << c.age;
    }
}

// A gender stored on a desktop in any of the program's languages, or by the
// patient data dialog, names its entry whatever language reads it.
TEST(StudyFormulas, storedGenderNamesItsEntryInEveryLanguage)
{
    const std::pair<const char*, int> cases[] = {
        {"Femenino", 1}, {"Female", 1}, {"Femmina", 1}, {"Feminino", 1}, {"F", 1},  {" female ", 1},
        {"Masculino", 2}, {"Male", 2},  {"Maschio", 2}, {"m", 2},        {"N/C", 0}, {"N/A", 0},
        {"N/D", 0},       {"", -1},     {"Fem", -1},    {"otro", -1},    {"FM", -1},
        {"Femminile", 1}, {"MASCHILE", 2}, {" maschile ", 2}, {"Femminil", -1},
    };
    for (const char* language : i18n::kLanguages) {
        i18n::setLanguage(language);
        for (const auto& [stored, entry] : cases) EXPECT_EQ(genderEntry(stored), entry) << stored << " under " << language;
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

TEST(StudyFormulas, decimalKeysAndSeparators)
{
    struct TCase {
        const char* text;
        char key, separator, result;
    };
    const TCase cases[] = {
        {"70", '5', ',', '5'},  {"70", '.', ',', ','},  {"70", ',', '.', '.'}, {"70,5", ',', ',', '\0'},
        {"70.5", ',', ',', '\0'}, {"70", 'a', ',', '\0'}, {"70", '\b', ',', '\b'}, {"", '-', '.', '\0'},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(filterDecimalKey(c.text, c.key, c.separator), c.result) << c.text << " + " << c.key;
    }
    EXPECT_EQ(normalizeDecimalSeparator("1.75", ','), "1,75");
    EXPECT_EQ(normalizeDecimalSeparator("1,75", '.'), "1.75");
    EXPECT_EQ(normalizeDecimalSeparator("175", ','), "175");
}

TEST(StudyFormulas, stageDurationsShowTotalMinutes)
{
    struct TShown {
        double seconds;
        const char* text;
    };
    // An hour or more shows every minute, so an untouched field reads back
    // as the same duration.
    const TShown shown[] = {{180, "03:00"}, {510, "08:30"}, {3700, "61:40"}, {0, "00:00"}, {59.9, "00:59"}};
    for (const TShown& s : shown) EXPECT_EQ(formatStageDuration(s.seconds), s.text) << s.seconds;
    EXPECT_EQ(parseStageDuration(formatStageDuration(3700)), 3700);

    struct TRead {
        const char* text;
        std::optional<int> seconds;
    };
    const TRead read[] = {{"08:30", 510}, {"09:09", 549}, {" 3:00", 180}, {"61:40", 3700},
                          {"00:00", std::nullopt}, {"02:75", std::nullopt}, {"2:", std::nullopt},
                          {":30", std::nullopt}, {"ab:cd", std::nullopt}, {"03:00x", std::nullopt}};
    for (const TRead& r : read) EXPECT_EQ(parseStageDuration(r.text), r.seconds) << r.text;
}

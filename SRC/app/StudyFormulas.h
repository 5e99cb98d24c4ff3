#pragma once
// What the study data and protocol dialogs compute from what the operator
// types: age, training zone, number entry and stage times.
// Plain functions, so every rule is tested as a table before a dialog uses it.
#include <optional>
#include <string>
#include <vector>

namespace formulas {

struct TDate {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
};

// The patient's age in whole years on the study date: the birthday has to
// have come in the study's year. 0 when a date is not a real date or the
// birth date is later than the study.
int computeAge(const TDate& birth, const TDate& study);

// 210 for the second gender entry ("Femenino", as genderEntry reads the
// box's text), else 220.
int maxHeartRateBase(int genderIndex);

// The study data dialog's gender entries as message ids, in the box's order,
// and the patient data dialog's one-letter entries for the same genders
// (none for "N/C").
inline constexpr const char* kGenderEntries[] = {"N/C", "Femenino", "Masculino"};
inline constexpr const char* kGenderLetters[] = {"", "F", "M"};
// Other words that forms in the program's languages use for the same
// genders, where the list says it another way ("Femminile" on an Italian
// form, where the list says "Femmina").
inline constexpr const char* kGenderWords[] = {"", "Femminile", "Maschile"};
// The entry (index into kGenderEntries) that a stored gender names: the
// entry's text in any of the program's languages, whichever desktop wrote
// it, its letter or one of its other words; case and surrounding blanks
// aside. -1 for any other text, an empty one included.
int genderEntry(const std::string& stored);

struct TTrainingZone {
    int max = 0;
    int subMax = 0;
};
// Maximum = base - age; submaximal = 85 % of it, a half rounding down as the
// stored value of 0.85 is a hair below it (170 gives 144).
TTrainingZone trainingZone(int base, int age);

// The number entry filter of the weight, height and ramp fields: digits and
// backspace pass, '.' and ',' become the user's separator and pass while the
// text has none yet, anything else is dropped (returns '\0').
char filterDecimalKey(const std::string& text, char key, char decimalSeparator);
// The first '.' or ',' of a stored number becomes the user's separator.
std::string normalizeDecimalSeparator(std::string text, char decimalSeparator);

// A stage duration as the stage editor shows it: total minutes, a colon and
// seconds ("61:40" for 3700 s; never the minutes of the hour alone).
std::string formatStageDuration(double seconds);
// "m:ss" or "mm:ss" (a leading blank and zeros allowed) -> seconds; nothing
// when it does not read so, the seconds are 60 or more, or the total is 0.
std::optional<int> parseStageDuration(const std::string& text);

}  // namespace formulas

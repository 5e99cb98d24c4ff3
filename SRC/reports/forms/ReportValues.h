#pragma once
// The texts both report forms print for study values, kept in one place so
// the stress test report and the resting ECG report print a value alike:
// blank demographics "---", dates that do not read "???", measurements that
// are missing "-", one blood-pressure form "PA: sys/dia" (the label translated).
#include <QString>

#include <string>

class TErgoStudy;
class TErgoReportData;
class TValueArray;

namespace reportvalues {

// The study's text field; "---" when it is empty or only blanks. A key the
// study does not hold is added empty (the study's fields list every key a
// report asked for). Height and weight typed as numbers print with the
// page's decimal separator.
QString demographic(TErgoStudy& study, const std::string& key);

// "yyyymmddhhnnss" as the short date, or as short date and short time;
// "???" when the digits are not a valid date (or time).
QString studyDate(const char* stamp);
QString studyDateTime(const char* stamp);

// weight / height² with two decimals ("%5.2f"); "---" when either text is
// not a number, when the weight is 0 or when the quotient is not finite
// (a height of 0).
QString bodyMassIndex(const std::string& weight, const std::string& height);

// "50 Hz- con línea de base": the noise filter by the name the filter
// dialog gives it, then the baseline filter in words, all in the current
// text domain ("No" for no noise filter).
QString filterText();

// "PA: 130/85". A part that is missing (empty text) prints "-".
QString bloodPressure(const QString& systolic, const QString& diastolic);

// The value of a per-stage result at a stage; 0 beyond the array, for a
// negative stage or for a result the set does not hold.
double stageValue(TErgoStudy& study, const char* resultName, int stage);
// The single value of a result; 0 when the set does not hold it.
double resultValue(TErgoStudy& study, const char* resultName);

// A yes/no print option: on when its text is "true" in any case.
bool optionOn(const TErgoReportData& data, const std::string& key);

// Leading digits as an integer ("10min" -> 10); fallback without any.
int leadingInteger(const std::string& text, int fallback);

}  // namespace reportvalues

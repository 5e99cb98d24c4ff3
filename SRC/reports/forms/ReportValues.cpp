#include "reports/forms/ReportValues.h"
#include "engine/BodyMeasures.h"

#include "engine/TErgoResultSet.h"
#include "engine/TValue.h"
#include "engine/TValueArray.h"
#include "platform/qt/QtDates.h"
#include "platform/qt/QtNumbers.h"
#include "platform/qt/QtText.h"
#include "signal/EcgFilterSettings.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoReportData.h"
#include "study/TErgoStudy.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace reportvalues {

namespace {

// A measurement typed as a number ("1,70" on one desktop, "1.70" on
// another) is kept as typed; on the page it takes the separator of every
// other number there, with the decimals it was typed with. Any other text
// prints as it is.
QString shownMeasurement(const std::string& value)
{
    const QString typed = toQ(value).trimmed();
    const std::optional<double> number = bodymeasures::storedNumber(value);
    if (!number) return toQ(value);
    const qsizetype separator = typed.indexOf(QRegularExpression(QStringLiteral("[.,]")));
    if (separator < 0) return toQ(value);
    qsizetype decimals = 0;
    while (separator + 1 + decimals < typed.size() && typed[separator + 1 + decimals].isDigit()) ++decimals;
    if (separator + 1 + decimals != typed.size()) return toQ(value);  // an exponent: as typed
    return formatUserFixed(*number, static_cast<int>(decimals));
}

}  // namespace

namespace {

bool blank(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

}  // namespace

QString demographic(TErgoStudy& study, const std::string& key)
{
    const std::string& value = study.demographics[key];
    if (!blank(value))
        return key == "patient/height" || key == "patient/weight" ? shownMeasurement(value) : toQ(value);
    // A patient's names stand side by side ("[name] [surname]"): a missing
    // one leaves no mark beside the other ("Stripo", not "--- Stripo"), and
    // the first name alone says "---" when neither is known.
    if (key == "patient/name" && !blank(study.demographics["patient/surname"])) return QString();
    if (key == "patient/surname") return QString();
    return QStringLiteral("---");
}

namespace {

// Reads "%4d%2d%2d%2d%2d%2d"; false when fewer than three fields read.
bool readStamp(const char* stamp, int (&f)[6])
{
    for (int& v : f) v = -1;
    if (!stamp) return false;
    const int n = std::sscanf(stamp, "%4d%2d%2d%2d%2d%2d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    return n >= 3;
}

}  // namespace

QString studyDate(const char* stamp)
{
    int f[6];
    if (!readStamp(stamp, f)) return QStringLiteral("???");
    const QDate date(f[0], f[1], f[2]);
    if (!date.isValid()) return QStringLiteral("???");
    return formatShortDate(date);
}

QString studyDateTime(const char* stamp)
{
    int f[6];
    if (!readStamp(stamp, f)) return QStringLiteral("???");
    const QDate date(f[0], f[1], f[2]);
    const QTime time(f[3], f[4], f[5] < 0 ? 0 : f[5]);
    if (!date.isValid() || !time.isValid()) return QStringLiteral("???");
    return formatShortDateTime(QDateTime(date, time));
}

int leadingInteger(const std::string& text, int fallback)
{
    const char* p = text.c_str();
    while (*p == ' ') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)) && !((*p == '-' || *p == '+') && std::isdigit(static_cast<unsigned char>(p[1]))))
        return fallback;
    return std::atoi(p);
}

QString bodyMassIndex(const std::string& weight, const std::string& height)
{
    // A height or weight stored in another unit (168 for 1,68 m) gives no
    // index rather than one that reads as a result.
    const std::optional<double> bmi = bodymeasures::bodyMassIndex(weight, height);
    return bmi ? formatUserFixed(*bmi, 2, 5) : QStringLiteral("---");
}

QString filterText()
{
    const std::string noise = ErgoDatabase ? ErgoDatabase->getConfig("filter/noise") : std::string();
    const std::string baseline = ErgoDatabase ? ErgoDatabase->getConfig("filter/baseline") : std::string();
    // The stage by the name the filter dialog gives it, in the report's
    // language; a value the dialog never writes prints as it is stored.
    const char* name = ecgfilter::noiseStageName(noise);
    const QString stage = name ? qtr(name) : noise == "no" ? qtr("No") : toQ(noise);
    return stage + QStringLiteral("- ") + (baseline == "no" ? qtr("sin") : qtr("con")) + qtr(" línea de base");
}

QString bloodPressure(const QString& systolic, const QString& diastolic)
{
    const QString s = systolic.trimmed().isEmpty() ? QStringLiteral("-") : systolic.trimmed();
    const QString d = diastolic.trimmed().isEmpty() ? QStringLiteral("-") : diastolic.trimmed();
    return qtr("PA: ") + s + QLatin1Char('/') + d;
}

double stageValue(TErgoStudy& study, const char* resultName, int stage)
{
    if (!study.results || stage < 0) return 0.0;
    const auto* array = dynamic_cast<const TValueArray*>(study.results->getResult(resultName));
    if (!array || stage >= static_cast<int>(array->values.size())) return 0.0;
    return array->values[static_cast<std::size_t>(stage)];
}

double resultValue(TErgoStudy& study, const char* resultName)
{
    if (!study.results) return 0.0;
    const auto* value = dynamic_cast<const TValue*>(study.results->getResult(resultName));
    return value ? value->value : 0.0;
}

bool optionOn(const TErgoReportData& data, const std::string& key)
{
    return QString::fromStdString(data.getOption(key)).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

}  // namespace reportvalues

#include "reports/forms/ReportValues.h"

#include "engine/TErgoResultSet.h"
#include "engine/TValue.h"
#include "engine/TValueArray.h"
#include "platform/base/FloatFormat.h"
#include "platform/qt/QtDates.h"
#include "platform/qt/QtText.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoReportData.h"
#include "study/TErgoStudy.h"

#include <QDateTime>
#include <QLocale>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace reportvalues {

QString demographic(TErgoStudy& study, const std::string& key)
{
    const std::string& value = study.demographics[key];
    for (char c : value)
        if (!std::isspace(static_cast<unsigned char>(c))) return toQ(value);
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

bool readDecimal(const std::string& text, double& value)
{
    std::string t = text;
    for (char& c : t)
        if (c == ',') c = '.';
    const char* begin = t.c_str();
    while (*begin && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    if (!*begin) return false;
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    while (end && *end && std::isspace(static_cast<unsigned char>(*end))) ++end;
    if (!end || *end) return false;
    value = v;
    return true;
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
    double w = 0;
    double h = 0;
    if (!readDecimal(weight, w) || !readDecimal(height, h) || w == 0) return QStringLiteral("---");
    const double bmi = w / (h * h);
    if (!std::isfinite(bmi)) return QStringLiteral("---");
    char text[64];
    std::snprintf(text, sizeof text, "%5.2f", bmi);
    return QString::fromLatin1(text);
}

QString filterText()
{
    const std::string noise = ErgoDatabase ? ErgoDatabase->getConfig("filter/noise") : std::string();
    const std::string baseline = ErgoDatabase ? ErgoDatabase->getConfig("filter/baseline") : std::string();
    return toQ(noise) + QStringLiteral("- ") + (baseline == "no" ? qtr("sin") : qtr("con")) + qtr(" línea de base");
}

QString bloodPressure(const QString& systolic, const QString& diastolic)
{
    const QString s = systolic.trimmed().isEmpty() ? QStringLiteral("-") : systolic.trimmed();
    const QString d = diastolic.trimmed().isEmpty() ? QStringLiteral("-") : diastolic.trimmed();
    return QStringLiteral("PA: ") + s + QLatin1Char('/') + d;
}

QString formatFloat(const char* picture, double value)
{
    const QString point = QLocale().decimalPoint();
    const char separator = point.isEmpty() ? '.' : point.at(0).toLatin1();
    return toQ(floatformat::formatFloat(picture, value, separator ? separator : '.', separator == ',' ? '.' : ','));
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

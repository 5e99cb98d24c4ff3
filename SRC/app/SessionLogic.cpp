/*
 * Stateless helpers for the live session screen: each turns recorded times, rates, pressures or
 * widths into a gauge value, a text or a placement, so the screen may call them in any order.
 */
#include "app/SessionLogic.h"

#include "platform/qt/QtNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace session {

QString clockText(int seconds)
{
    char text[32];
    // 3725 s gives 62:05; past 99 minutes the field widens rather than wraps.
    std::snprintf(text, sizeof text, "%2.2i:%2.2i", seconds / 60, seconds % 60);
    return QString::fromLatin1(text);
}

int stageProgress(int elapsedSeconds, double stageDuration)
{
    if (!(stageDuration >= 1.0)) return 0;
    // Capping at 1e9 keeps the input finite; a 90.7 s stage divides by 90, so 45 s reads 50.
    const double whole = std::trunc(std::min(stageDuration, 1e9));
    const double percent = std::trunc(static_cast<double>(elapsedSeconds) * 100.0 / whole);
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

QString stageLabel(bool rampMode, int count, const QString& phaseName)
{
    if (rampMode) return phaseName;
    return QString::number(count) + QStringLiteral("º ") + phaseName;
}

QString parameterText(double value, const QString& unit)
{
    return formatUserFixed(value, 1) + " " + unit;
}

int editInteger(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

bool pressuresValid(int systolic, int diastolic)
{
    return systolic > 0 && diastolic > 0 && systolic >= diastolic && systolic <= kHighestPressure;
}

void pushHeartRate(THeartRates& bars, int bpm)
{
    for (int n = kHeartRateBars - 1; n >= 1; --n) bars[static_cast<size_t>(n)] = bars[static_cast<size_t>(n - 1)];
    bars[0] = bpm;
}

int rateLabelTop(int chartHeight, int bpm)
{
    const double h = chartHeight;
    // The span 40..210 bpm fills the height, rounded half up, and then the label rises 15 px: a
    // 340 px chart at 125 bpm gives 340 - 170 - 15 = 155.
    return static_cast<int>(std::trunc(h - std::floor(h * (bpm - 40) / 170.0 + 0.5) - 15));
}

double autoStepStart(double beatTime, double beatDuration, double viewSpan)
{
    return std::max(0.0, beatTime + beatDuration - viewSpan);
}

double stageEndStripStart(double recordedSeconds, double stripViewTime)
{
    // With 100 s recorded and a 10 s view the strip starts at 83 s, so it ends 7 s before the
    // newest second.
    return std::max(0.0, recordedSeconds - stripViewTime - 7.0);
}

double stripSeconds(int widthUnits)
{
    // 90 units make 25 mm, one second of strip.
    return widthUnits * 5.0 / 18.0 / 25.0;
}

QString pressureText(bool havePressures, double systolic, double diastolic, double pressureTime,
                     double recordedSeconds)
{
    if (!havePressures || recordedSeconds - pressureTime > 30.0) return {};
    return formatUserFixed(systolic, 0) + "/" + formatUserFixed(diastolic, 0) + " mmHg";
}

QString workloadText(int protocolType, double speed, const QString& speedUnit, double incline,
                     double workload, const QString& workloadUnit)
{
    if (protocolType == 0)
        return formatUserFixed(speed, 1, 3) + " " + speedUnit + " - " + formatUserFixed(incline, 1, 3) + "%";
    if (protocolType == 1) return formatUserFixed(workload, 1, 3) + " " + workloadUnit;
    return {};
}

int averageGridColumns(bool showCM5)
{
    return showCM5 ? 7 : 6;
}

int averageGridLead(int column, int row)
{
    const int lead = 2 * column + row;
    // Two rows per column: column 6, row 1 gives 13, past lead 12, so it reads -1.
    return lead < 13 ? lead : -1;
}

TMonitorPlace arrangeMonitors(int panelWidth, bool twoMonitors)
{
    if (twoMonitors) {
        // The first monitor sits 2 px in and the second 4 px past its end; an even width leaves 2
        // px at the right.
        const int half = (panelWidth - 8) / 2;
        return {2, std::max(0, half), half + 6, std::max(0, half)};
    }
    return {2, std::max(0, panelWidth - 4), 0, 0};
}

}  // namespace session

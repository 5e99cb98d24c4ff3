// Pictures of the trend charts, the full-disclosure display and the beat
// grids on the recorded demo study.
#include "TScreenRegistry.h"

#include "OpenDemoStudy.h"
#include "displays/TBeatClassDisplay.h"
#include "displays/TBeatSelectionDisplay.h"
#include "displays/TCompressedEcgDisplay.h"
#include "displays/TTrendSources.h"
#include "engine/TErgoResultSet.h"
#include "platform/qt/Colors.h"
#include "platform/qt/QtText.h"
#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TBeatClassification.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"

#include <cstring>
#include <stdexcept>

namespace {

TTrend* studyTrend(TErgoStudy& study, const char* name)
{
    auto* trend = dynamic_cast<TTrend*>(study.results->getResult(name));
    if (!trend || trend->getCount() == 0)
        throw std::runtime_error(std::string("the demo study has no ") + name);
    return trend;
}

constexpr double kFiveMinutes = 300.0 / 86400.0;

// Heart rate as the session screen shows it: 0 to 200 bpm, blue, a grid of
// five minutes, the item in the middle of the test selected.
QImage trendScreen(TScreenContext& context)
{
    TOpenDemoStudy study(context.demo());
    TTrendValues values(studyTrend(*study.get(), "BPM_TREND"));
    TTrendGraphic chart;
    chart.setTitle(qtr("FC"));
    chart.setColor(clBlue);
    chart.setValueLimits(0, 200);
    chart.setScaleInterval(kFiveMinutes, 10);
    chart.setNumberFormat("0");
    chart.setValues(&values);
    chart.setTimeLimits(chart.startTime(), chart.endTime());
    context.grab(chart, QSize(900, 320));
    chart.setSelectedTime((chart.startTime() + chart.endTime()) / 2);
    return context.grab(chart, QSize(900, 320));
}

// Blood pressures: systolic over diastolic, 0 to 300 mmHg in steps of 50.
QImage minMaxTrendScreen(TScreenContext& context)
{
    TOpenDemoStudy study(context.demo());
    TMinMaxTrendValues values(studyTrend(*study.get(), "SYS_BP_TREND"),
                              studyTrend(*study.get(), "DIA_BP_TREND"));
    TMinMaxTrendGraphic chart;
    chart.setTitle(qtr("PAS/PAD (mmHg)"));
    chart.setColor(clPurple);
    chart.setValueLimits(0, 300);
    chart.setScaleInterval(kFiveMinutes, 50);
    chart.setNumberFormat("0");
    chart.setValues(&values);
    // A little room either side, so the first and last readings are whole.
    const double margin = (chart.endTime() - chart.startTime()) * 0.05 + 30.0 / 86400.0;
    chart.setTimeLimits(chart.startTime() - margin, chart.endTime() + margin);
    context.grab(chart, QSize(900, 320));
    if (values.count() > 1)
        chart.setSelectedTime(values.time(values.count() / 2));
    return context.grab(chart, QSize(900, 320));
}

// The colour group the review window applies to its controls.
void applyClassColours(TDisplayControl& control)
{
    for (const TColorCode::TEntry& entry : TCompressedEcgDisplay::compressedColors())
        control.setColorCode(entry.key, entry.color);
}

// The morphology view shows a few leads per cell so that a template is
// readable: II, V1 and V5.
void showGridLeads(TDisplayControl& grid, int channels)
{
    for (int c = 0; c < channels; ++c)
        grid.setVisibleChannel(c, c == 1 || c == 6 || c == 10);
}

// The first ventricular beat of the study, or -1.
int firstVentricularBeat(TErgoStudy& study)
{
    const char* ventricular = TBeatClassification::getBasicTypeLabel(btV);
    TBeat beat(0, nullptr);
    for (bool found = study.beats->getFirstBeat(beat); found;
         found = study.beats->getNextBeat(beat.id, beat)) {
        if (!beat.valid || beat.classId <= 0)
            continue;
        const TBeatClass* cls = study.classification->getClass(beat.classId);
        if (cls && std::strncmp(cls->getLabel(), ventricular, std::strlen(ventricular)) == 0)
            return beat.id;
    }
    return -1;
}

// Ten minutes of lead II on one page: 20 lines of 30 s, beats in their class
// colours, the first ventricular beat selected and its page shown.
QImage compressedScreen(TScreenContext& context)
{
    TOpenDemoStudy study(context.demo());
    TCompressedEcgDisplay display;
    applyClassColours(display);
    display.setSignal(study->signal);
    display.setBeatList(study->beats);
    display.setBeatClassification(study->classification);
    for (int c = 0; c < study->signal->getChannelCount(); ++c)
        display.setVisibleChannel(c, c == 1);
    display.setLineCount(20);
    display.setLineLength(30);
    display.beatSelectionMode = true;
    const QSize size(1600, 1000);
    context.grab(display, size);
    const int selected = firstVentricularBeat(*study.get());
    if (selected >= 0) {
        TBeat beat;
        study->beats->getBeat(selected, beat);
        display.selectedBeatId = selected;
        display.setStartTime(std::max(0.0, beat.time - 60.0));
    }
    return context.grab(display, size);
}

QImage classesScreen(TScreenContext& context)
{
    TOpenDemoStudy study(context.demo());
    TBeatClassDisplay grid;
    applyClassColours(grid);
    showGridLeads(grid, study->signal->getChannelCount());
    grid.setCellSize(70);
    grid.setBeatClassification(study->classification);
    return context.grab(grid, QSize(1000, 620));
}

// The beats of the largest class, the third one current.
QImage beatsScreen(TScreenContext& context)
{
    TOpenDemoStudy study(context.demo());
    TBeatClassDisplay classes;
    classes.setBeatClassification(study->classification);
    if (classes.getClassList().empty())
        throw std::runtime_error("the demo study has no beat class");
    TBeatSelectionDisplay grid;
    applyClassColours(grid);
    showGridLeads(grid, study->signal->getChannelCount());
    grid.setCellSize(70);
    grid.setBeatClassification(study->classification);
    grid.setSelectedClassId(classes.getClassList().front());
    context.grab(grid, QSize(1000, 620));
    TBeat third;
    if (grid.getSelectedClass()->getBeat(2, third))
        grid.setSelectedBeatId(third.id);
    return context.grab(grid, QSize(1000, 620));
}

} // namespace

void registerTrendAndGridScreens(TScreenRegistry& registry)
{
    registry.add("display-trend", trendScreen);
    registry.add("display-minmax-trend", minMaxTrendScreen);
    registry.add("display-compressed", compressedScreen);
    registry.add("display-classes", classesScreen);
    registry.add("display-beats", beatsScreen);
}

// Pictures of the display controls.
#include "TScreenRegistry.h"

#include "OpenDemoStudy.h"
#include "displays/TLinearEcgDisplay.h"
#include "displays/TSignalMonitorDisplay.h"
#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TBeatClassification.h"
#include "signal/TBufferedSignal.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"

#include <QApplication>
#include <QMouseEvent>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// ECG paper at 4 pixels per millimetre: 1 mm dots and 5 mm lines are both
// visible, and the pictures compare with a printed strip at 25 mm/s.
constexpr double paperPixelsPerMm = 4.0;

// The live signal of a session, as it stands `seconds` of signal after
// `from` s into the demo study: the monitor sweeps what the driver appended.
std::unique_ptr<TBufferedSignal<short>> liveCopy(TSignal& recorded, double from, double seconds)
{
    const int rate = recorded.getSamplingRate();
    const int channels = recorded.getChannelCount();
    const int count = recorded.timeToSample(seconds);
    const int first = recorded.timeToSample(from);
    auto live = std::make_unique<TBufferedSignal<short>>(1024, 1024 * 64, channels, rate);
    live->setResolution(recorded.getResolution());
    live->setGain(recorded.getGainMin(), recorded.getGainMax());
    std::vector<std::vector<short>> data(channels, std::vector<short>(count));
    std::vector<short*> rows(channels);
    for (int c = 0; c < channels; ++c) {
        live->getChannel(c)->setName(recorded.getChannel(c)->getName());
        for (int k = 0; k < count; ++k)
            data[c][k] = static_cast<short>(recorded.getSample(c, first + k));
        rows[c] = data[c].data();
    }
    live->appendData(rows.data(), count);
    return live;
}

QImage monitorScreen(TScreenContext& context)
{
    TOpenDemoStudy study(context.demo());
    // Mid-exercise, the sweep a little past the middle of its page.
    auto live = liveCopy(*study->signal, 300.0, 16.0 + 9.3);
    TSignalMonitorDisplay monitor;
    monitor.setPaperResolution(paperPixelsPerMm);
    monitor.setSignal(live.get());
    return context.grab(monitor, QSize(1600, 1000));
}

// The first ventricular beat after `from` seconds, or false.
bool findVentricularBeat(TErgoStudy& study, double from, TBeat& out)
{
    const char* ventricular = TBeatClassification::getBasicTypeLabel(btV);
    const std::size_t length = std::strlen(ventricular);
    TBeat beat(0, nullptr);
    for (bool found = study.beats->getBeatAfter(from, beat); found;
         found = study.beats->getNextBeat(beat.id, beat)) {
        if (!beat.valid || beat.classId <= 0)
            continue;
        const TBeatClass* beatClass = study.classification->getClass(beat.classId);
        if (beatClass && std::strncmp(beatClass->getLabel(), ventricular, length) == 0) {
            out = beat;
            return true;
        }
    }
    return false;
}

void sendMouse(QWidget& widget, QEvent::Type type, QPoint at)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

QImage stripScreen(TScreenContext& context)
{
    TOpenDemoStudy study(context.demo());
    TBeat ventricular(0, nullptr);
    if (!findVentricularBeat(*study.get(), 60.0, ventricular) &&
        !findVentricularBeat(*study.get(), 0.0, ventricular))
        throw std::runtime_error("the demo study has no ventricular beat");
    TBeat before(0, nullptr);
    study->beats->getPreviousBeat(ventricular.id, before);

    TLinearEcgDisplay strip;
    strip.setPaperResolution(paperPixelsPerMm);
    strip.setSignal(study->signal);
    strip.setBeatList(study->beats);
    strip.setBeatClassification(study->classification);
    // Leads I, II, III, V1, V2 and V5: limb and chest leads, ventricular
    // beats show plainly in V1.
    const int shown[] = {0, 1, 2, 6, 7, 10};
    for (int c = 0; c < study->signal->getChannelCount(); ++c)
        strip.setVisibleChannel(c, std::find(std::begin(shown), std::end(shown), c) != std::end(shown));
    const QSize size(1000, 6 * 30 * 4 + TLinearEcgDisplay::scrollBarHeight);
    context.grab(strip, size);
    strip.setStartTime(std::max(0.0, ventricular.time - 4.0));
    strip.beatSelectionMode = true;
    strip.setSelectedBeatId(ventricular.id);

    // The caliper from the R wave of the beat before to the ventricular one.
    strip.beatSelectionMode = false;
    const auto xOf = [&](const TBeat& beat) {
        return strip::timeToX(beat.getLeadValue(0, TBeat::lvFiducial), strip.startTime, strip.viewSpan,
                              strip.getGraphic().width());
    };
    const int y = strip.baselines()[1] - 60;
    sendMouse(strip, QEvent::MouseButtonPress, QPoint(xOf(before), y));
    sendMouse(strip, QEvent::MouseMove, QPoint(xOf(ventricular), y + 40));
    return context.grab(strip, size);
}

void addPaperScreens(TScreenRegistry& registry)
{
    registry.add("display-monitor", monitorScreen);
    registry.add("display-strip", stripScreen);
}

} // namespace

void registerTrendAndGridScreens(TScreenRegistry& registry);

void registerDisplayScreens(TScreenRegistry& registry)
{
    addPaperScreens(registry);
    registerTrendAndGridScreens(registry);
}

/*
 * Registers each drawn report object type with the engine under the name its own className
 * returns, each with a factory that builds a fresh instance.
 */
#include "reports/objects/ReportObjects.h"

#include "reports/engine/TfrObjectRegistry.h"
#include "reports/objects/TfrEcgView.h"
#include "reports/objects/TfrFullDisclosureView.h"
#include "reports/objects/TfrHistogramView.h"
#include "reports/objects/TfrMinMaxTrendView.h"
#include "reports/objects/TfrPlot3DView.h"
#include "reports/objects/TfrPlotView.h"
#include "reports/objects/TfrSignalView.h"
#include "reports/objects/TfrSingleBeatView.h"
#include "reports/objects/TfrTrendView.h"

namespace {

template <typename T>
void add()
{
    // A default instance is built only to ask its class name; the registered lambda makes a new
    // object on each call.
    frRegisterObject(T().className(), [] { return std::make_unique<T>(); });
}

}  // namespace

void registerReportObjects()
{
    add<TfrTrendView>();
    add<TfrMinMaxTrendView>();
    add<TfrSignalView>();
    add<TfrFullDisclosureView>();
    add<TfrSingleBeatView>();
    add<TfrHistogramView>();
    add<TfrPlotView>();
    add<TfrPlot3DView>();
    add<TfrEcgView>();
}

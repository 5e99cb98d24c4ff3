/*
 * Keeps the observer list and the per-channel mute flags for concrete drivers; each notify method
 * calls every observer in the order it was added.
 */
#include "engine/TErgoDriver.h"

#include "signal/TSignal.h"

// One flag per channel of the signal, all starting at zero, so no channel begins muted.
TErgoDriver::TErgoDriver(TSource* source, TSignal* signal)
    : clearLeads(static_cast<size_t>(signal->getChannelCount())), source(source), signal(signal)
{
}

TErgoDriver::~TErgoDriver() = default;

void TErgoDriver::notifyData()
{
    for (IErgoDriverObserver* observer : observers) observer->onData(this);
}

void TErgoDriver::notifyStopped()
{
    for (IErgoDriverObserver* observer : observers) observer->onStopped(this);
}

void TErgoDriver::notifyError(const char* message)
{
    for (IErgoDriverObserver* observer : observers) observer->onError(this, message);
}

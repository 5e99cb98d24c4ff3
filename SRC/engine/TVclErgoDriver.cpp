/*
 * Routes the worker thread's data, stopped and error handlers to the driver's notifications and
 * forwards start and stop to that thread.
 */
#include "engine/TVclErgoDriver.h"

TVclErgoDriver::TVclErgoDriver(TSource* source, TSignal* signal)
    : TVclErgoDriver(source, signal, uihandover::current())
{
}

TVclErgoDriver::TVclErgoDriver(TSource* source, TSignal* signal, IUiHandOver& handOver)
    : TErgoDriver(source, signal),
      thread(std::make_unique<TVclErgoDriverThread>(source, signal, &clearLeads, handOver))
{
    thread->OnData = [this] { notifyData(); };
    thread->OnStopped = [this] { notifyStopped(); };
    // The error text is read when this step runs, after the worker has set it.
    thread->OnError = [this] { notifyError(thread->getErrorText().c_str()); };
}

TVclErgoDriver::~TVclErgoDriver()
{
    thread.reset();
}

void TVclErgoDriver::start()
{
    thread->resume();
}

void TVclErgoDriver::stop()
{
    thread->terminate();
    thread->waitFor();
}

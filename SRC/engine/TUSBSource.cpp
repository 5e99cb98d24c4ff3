/*
 * Drives the unit through a start/stop cycle: start creates the byte queue and the reader thread
 * that fills it, the query and read calls forward to them and answer as stopped while they are
 * absent, and stop, also run by the destructor, ends and joins the reader before dropping the
 * queue.
 */
#include "engine/TUSBSource.h"

#include "engine/TUSBSourceBuffer.h"
#include "engine/TUSBSourceReader.h"

TUSBSource::TUSBSource() : unit(std::make_unique<TUSBErgoDevice>())
{
    // Format figures are read once here; the rate and sample-size queries report this copy.
    unit->getDeviceInfo(description);
}

TUSBSource::TUSBSource(IFtdiDevice& device) : unit(std::make_unique<TUSBErgoDevice>(device))
{
    unit->getDeviceInfo(description);
}

TUSBSource::~TUSBSource()
{
    stop();
}

void TUSBSource::start()
{
    if (reader || buffer)
        return;
    // The queue is kept only once the reader exists: a queue left behind by
    // a failed reader would make every later start do nothing.
    auto queue = std::make_unique<TUSBSourceBuffer>();
    auto newReader = std::make_unique<TUSBSourceReader>(queue.get(), unit.get());
    buffer = std::move(queue);
    reader = std::move(newReader);
    reader->resume();
}

bool TUSBSource::isOk()
{
    return reader ? reader->isOk() : false;
}

int TUSBSource::getErrorCode()
{
    return reader ? reader->getErrorCode() : 0;
}

int TUSBSource::getAvailable()
{
    return buffer ? buffer->getAvailable() : 0;
}

int TUSBSource::read(char* data, int count)
{
    if (!buffer || count <= 0)
        return 0;
    return buffer->read(data, static_cast<unsigned>(count));
}

void TUSBSource::stop()
{
    if (!reader || !buffer)
        return;
    reader->terminate();
    reader->waitFor();
    reader.reset();
    buffer.reset();
}

/*
 * Owns the demo source's queue and reader thread: start builds both, and the reader opens the
 * file; read and getAvailable go to the queue; stop joins the thread before freeing anything.
 */
#include "engine/TSimRealTimeSourceDouble.h"

#include "engine/TSimRealTimeSourceDoubleBuffer.h"
#include "engine/TSimRealTimeSourceDoubleReader.h"

TSimRealTimeSourceDouble::TSimRealTimeSourceDouble(const char* fileName, int channels, int sampleRate,
                                                   double gain, int bytesPerSample, int bitsPerSample,
                                                   int headerOffset)
    : fileName(fileName ? fileName : ""),
      gain(gain),
      headerOffset(headerOffset),
      channels(channels),
      sampleRate(sampleRate),
      bytesPerSample(bytesPerSample),
      bitsPerSample(bitsPerSample)
{
}

TSimRealTimeSourceDouble::~TSimRealTimeSourceDouble()
{
    stop();
}

void TSimRealTimeSourceDouble::start()
{
    // Both pointers are set together, so either one marks a started source.
    if (reader || buffer) return;
    // The queue is kept only once the reader exists: a queue left behind by a
    // failed open would make every later start do nothing.
    auto queue = std::make_unique<TSimRealTimeSourceDoubleBuffer>();
    auto newReader = std::make_unique<TSimRealTimeSourceDoubleReader>(
        queue.get(), fileName, channels, sampleRate, gain, bytesPerSample, bitsPerSample, headerOffset, pacing);
    buffer = std::move(queue);
    reader = std::move(newReader);
    reader->resume();
}

bool TSimRealTimeSourceDouble::isOk()
{
    return reader ? reader->isOk() : false;
}

int TSimRealTimeSourceDouble::getErrorCode()
{
    return reader ? reader->getErrorCode() : 0;
}

int TSimRealTimeSourceDouble::getAvailable()
{
    return buffer ? buffer->getAvailable() : 0;
}

int TSimRealTimeSourceDouble::read(char* data, int count)
{
    // Non-positive counts return 0 here, so the unsigned cast below only ever sees positive
    // values.
    if (!buffer || count <= 0) return 0;
    return buffer->read(data, static_cast<unsigned>(count));
}

void TSimRealTimeSourceDouble::stop()
{
    if (!reader || !buffer) return;
    reader->terminate();
    // Joining first ensures the thread no longer writes into the queue when the queue is freed.
    reader->waitFor();
    reader.reset();  // closes the file
    // The queue goes after the reader, which holds a raw pointer to it.
    buffer.reset();
}

#pragma once
// The demo source: replays a recording of raw little-endian doubles as if it
// were arriving from an acquisition unit, at the recording's own pace and in
// a loop, converted to integer samples of bitsPerSample bits where +-gain is
// full scale (values beyond are clipped).
#include "engine/TSource.h"

#include <memory>
#include <string>

class TSimRealTimeSourceDoubleBuffer;
class TSimRealTimeSourceDoubleReader;

class TSimRealTimeSourceDouble : public TSource {
public:
    // Keeps copies; opens nothing.
    TSimRealTimeSourceDouble(const char* fileName, int channels, int sampleRate, double gain,
                             int bytesPerSample, int bitsPerSample, int headerOffset);
    ~TSimRealTimeSourceDouble() override;
    TSimRealTimeSourceDouble(const TSimRealTimeSourceDouble&) = delete;
    TSimRealTimeSourceDouble& operator=(const TSimRealTimeSourceDouble&) = delete;

    // Does nothing while started; otherwise creates the queue and the reader
    // (throws ETextError "no se pudo abrir el archivo" when the recording
    // cannot be opened, leaving the source stopped) and starts the reader.
    void start() override;
    // False while stopped, and once the reader ended by itself.
    bool isOk() override;
    int getErrorCode() override;
    int getAvailable() override;
    int read(char* buffer, int bytes) override;
    // Ends and joins the reader and drops the queue; nothing while stopped.
    void stop() override;
    int getChannelCount() override { return channels; }
    int getSampleRate() override { return sampleRate; }
    int getBytesPerSample() override { return bytesPerSample; }
    int getBitsPerSample() override { return bitsPerSample; }

    // Replay speed for tests and benchmarks, as a multiple of real time (0:
    // no sleeping at all). The product keeps the default 1. Takes effect at
    // the next start.
    void setPacing(double speed) { pacing = speed; }

private:
    std::unique_ptr<TSimRealTimeSourceDoubleReader> reader;
    std::unique_ptr<TSimRealTimeSourceDoubleBuffer> buffer;
    std::string fileName;
    double gain;
    int headerOffset;
    int channels;
    int sampleRate;
    int bytesPerSample;
    int bitsPerSample;
    double pacing = 1.0;
};

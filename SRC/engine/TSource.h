#pragma once
// An acquisition source: produces the patient's ECG as a byte stream of whole
// frames of interleaved samples, filled in by a producer thread of its own.
// The acquisition driver's worker thread calls start, isOk, getAvailable,
// read and stop; the getters may also be called on the user-interface
// thread. A source must make getAvailable and read safe against its own
// producer. Whoever creates a source deletes it.

class TSource {
public:
    virtual ~TSource() = default;

    // Starts the producer (queue and reader thread); may throw.
    virtual void start() = 0;
    // False ends acquisition and is reported as a stop.
    virtual bool isOk() = 0;
    virtual int getErrorCode() = 0;
    // Bytes ready to be read; may include a partial frame.
    virtual int getAvailable() = 0;
    // Copies up to bytes bytes and returns the count copied; bytes not read
    // stay for the next call.
    virtual int read(char* buffer, int bytes) = 0;
    // Stops the producer.
    virtual void stop() = 0;
    virtual int getChannelCount() = 0;
    // Samples per second per channel.
    virtual int getSampleRate() = 0;
    virtual int getBytesPerSample() = 0;
    // Resolution of the converter in bits.
    virtual int getBitsPerSample() = 0;
};

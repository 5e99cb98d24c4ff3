#pragma once
// The demo source's reader thread: converts the recording frame by frame into
// integer samples and appends them to the queue at the recording's own pace,
// looping at its end. Created suspended (the file is opened at once), started
// by resume, asked to end by terminate and joined by waitFor.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TSimRealTimeSourceDoubleBuffer;

class TSimRealTimeSourceDoubleReader {
public:
    // Opens fileName for reading; throws ETextError "no se pudo abrir el
    // archivo" when it cannot. pacing is the replay speed (1: real time, 0:
    // no sleeping at all); only tests and benchmarks change it.
    TSimRealTimeSourceDoubleReader(TSimRealTimeSourceDoubleBuffer* queue, const std::string& fileName,
                                   int channels, int sampleRate, double gain, int bytesPerSample,
                                   int bitsPerSample, int headerOffset, double pacing = 1.0);
    virtual ~TSimRealTimeSourceDoubleReader();
    TSimRealTimeSourceDoubleReader(const TSimRealTimeSourceDoubleReader&) = delete;
    TSimRealTimeSourceDoubleReader& operator=(const TSimRealTimeSourceDoubleReader&) = delete;

    void resume();
    void terminate();
    void waitFor();

    // True while the replay runs or could run; false once it ended by itself
    // (unsupported sample size, a file without one whole frame, a read error,
    // an exception), so the acquisition driver reports a stop instead of
    // waiting for data that never come.
    virtual bool isOk() { return ok_.load(); }
    virtual int getErrorCode() { return 0; }

    int saturate(double x) const;

private:
    void execute();
    // Reads one whole frame, going back to the first frame at the end of the
    // recording; answers the byte count of the read used, or 0 when no whole
    // frame can be read at all.
    size_t readFrame(double* frame, size_t frameBytes);
    // Sleeps until wakeUp, returning early when asked to end.
    void sleepUntil(std::chrono::steady_clock::time_point wakeUp);

    TSimRealTimeSourceDoubleBuffer* queue_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    std::string fileName_;
    int channels_;
    int sampleRate_;
    double gain_;
    int bytesPerSample_;
    int bitsPerSample_;
    int headerOffset_;
    double pacing_;
    // 64 bits: a 32-bit count wraps after about 23 hours of replay and would
    // then stop the pacing, flooding the queue.
    int64_t bytesDelivered_ = 0;
    double secondsSlept_ = 0.0;

    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> ok_{true};
    std::mutex sleepLock_;
    std::condition_variable sleepWake_;
};

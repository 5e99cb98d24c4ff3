#pragma once
// Progress of an offline analysis run.
class IErgoAnalyzerObserver {
public:
    virtual ~IErgoAnalyzerObserver() = default;
    // The beats in ordinary classes; unclassified beats are analysed too, so
    // the beats done may pass this total.
    virtual void onStart(int beatCount) = 0;
    // Every 1000 beats analysed, never for the remainder.
    virtual void onProgress(int beatsDone) = 0;
    virtual void onFinish() = 0;
};

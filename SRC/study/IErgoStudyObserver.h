#pragma once
class TErgoStudy;

// Told when a study's beats or classes were edited and when its analyses
// ran again; the study window keeps its views current through it.
class IErgoStudyObserver {
public:
    virtual void onBeatsChanged(TErgoStudy* study) = 0;
    virtual void onAnalysisDone(TErgoStudy* study) = 0;

protected:
    ~IErgoStudyObserver() = default;
};

#pragma once
// Progress of a beat classification run ("classes", "labeling"; "merge"
// only when several cluster groups are merged).

class TBeatClassificator;

class IBeatClassificatorObserver {
public:
    virtual ~IBeatClassificatorObserver() = default;
    virtual void onProgress(TBeatClassificator* sender, const char* phase, double percent) = 0;
};

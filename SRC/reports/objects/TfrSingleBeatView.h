#pragma once
// One averaged beat of one lead on ECG paper across the object's width: the
// stress report's per-lead beat in its lead table.
#include "reports/objects/TfrCustomGraphicView.h"

#include <vector>

class TfrSingleBeatView : public TfrCustomGraphicView {
public:
    QString className() const override { return QStringLiteral("TfrSingleBeatView"); }

    // Copies `count` samples (none when count is 0; samples may then be null).
    void setBeat(const double* samples, int count, int samplingRate, int resolution, double gainMin,
                 double gainMax, double amplitude);

    int sampleCount() const { return static_cast<int>(samples.size()); }

    std::vector<double> samples;  // counts; 0 is the zero line
    int samplingRate = 0;
    int resolution = 0;
    double gainMin = 0;
    double gainMax = 0;
    double amplitude = 1.0;

protected:
    void CustomDraw(QPainter& painter) override;
    void saveFields(TfrStream& out) const override;
    void loadFields(TfrStream& in) override;
    void assignFields(const TfrCustomGraphicView& source) override;
    std::unique_ptr<TfrCustomGraphicView> makeEmpty() const override { return std::make_unique<TfrSingleBeatView>(); }
};

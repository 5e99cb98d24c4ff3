#pragma once
// A printed multi-lead ECG strip: one band per lead on dotted paper, lead
// names, a calibration pulse after each trace, time labels, an arrowhead and
// the RR interval over each beat, and the strip's mean heart rate. The event
// strips of the stress report and the session screen's "print this strip"
// use it.
#include "reports/objects/TEcgStripView.h"

class TfrSignalView : public TEcgStripView {
public:
    const char* className() const override { return "TfrSignalView"; }

    bool twoColumns = false;  // two columns of half-length leads

protected:
    void CustomDraw(QPainter& painter) override;
    void saveFields(TObjectWriter& out) const override;
    void loadFields(TObjectReader& in) override;
    void assignFields(const TfrCustomGraphicView& source) override;

private:
    void drawTraces(QPainter& painter, double big, int f, int g);
};

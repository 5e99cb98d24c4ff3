#pragma once
// A printed multi-lead ECG strip: one band per lead on dotted paper, lead
// names, a calibration pulse after each trace, time labels, an arrowhead and
// the RR interval over each beat, and the strip's mean heart rate. The event
// strips of the stress report and the session screen's "print this strip"
// use it.
#include "reports/objects/TEcgStripView.h"

class TfrSignalView : public TEcgStripView {
public:
    QString className() const override { return QStringLiteral("TfrSignalView"); }

    bool twoColumns = false;  // two columns of half-length leads
    // Said in a frame in place of the paper when the strip's window holds no
    // recording at all (it starts past the end of a recording cut short).
    // Copied with the object, not streamed: the stream's layout is fixed.
    QString noRecordingNote;

protected:
    void CustomDraw(QPainter& painter) override;
    void saveFields(TfrStream& out) const override;
    void loadFields(TfrStream& in) override;
    void assignFields(const TfrCustomGraphicView& source) override;
    std::unique_ptr<TfrCustomGraphicView> makeEmpty() const override { return std::make_unique<TfrSignalView>(); }

private:
    void drawTraces(QPainter& painter, double big, int f, int g, TInk& ink);
    // Pixels from a column's start to where its traces end and the
    // calibration pulses begin; negative when no trace is drawn.
    double pulseStart(double big) const;
    // The last sample index drawn of each lead.
    int lastDrawnSample(double big, double pps) const;
};

#pragma once
// The ECG report's excerpt: a few seconds of several leads in one or two
// columns on ECG paper, lead names, calibration pulses, time labels and the
// mean heart rate. It paints no background, so the page under it shows.
#include "reports/objects/TEcgStripView.h"

class TfrEcgView : public TEcgStripView {
public:
    QString className() const override { return QStringLiteral("TfrEcgView"); }

    // Leads per column: leadCount / columns, so thirteen leads in two
    // columns print the twelve standard leads six and six and leave CM5 off,
    // the layout cardiologists read. Fewer leads than columns (or none) get
    // one row instead of none.
    static int rowsFor(int leadCount, int columns);
    // Whether lead i has a place on the paper: a lead whose column lies
    // beyond the last one is not drawn (neither trace nor name).
    static bool leadShows(int lead, int leadCount, int columns);

    bool singleColumn = false;
    bool showTimes = true;
    bool showGrid = true;
    bool showCalibration = true;

    // Computed at every draw from singleColumn; not streamed.
    int columns = 2;

protected:
    void CustomDraw(QPainter& painter) override;
    void saveFields(TfrStream& out) const override;
    void loadFields(TfrStream& in) override;
    void assignFields(const TfrCustomGraphicView& source) override;
    std::unique_ptr<TfrCustomGraphicView> makeEmpty() const override { return std::make_unique<TfrEcgView>(); }

private:
    void drawTraces(QPainter& painter, double big, int f, int g, int rows, int band, TInk& ink);
};

#pragma once
// The "graphics" view: a stored study's trends as charts in three pages
// chosen by buttons (heart rate, pressure, METS and double product together;
// ST level of every lead; ST slope of every lead). A click in a chart selects
// a time, which the view hands to its host: selectedTime (days from the study
// start) is set, then selectTime(view) is raised.
//
// Hosted by the study window; the session screen binds its own charts through
// the same adapters:
//   TFrameGraphicView::TTrendGraphicValues       - one trend as a chart source
//   TFrameGraphicView::TMinMaxTrendGraphicValues - two trends filled pairwise
//                                                  (systolic and diastolic)
// Both read the study's trends at every draw and own nothing.
#include "displays/TTrendSources.h"
#include "review/TFrameStudyView.h"

#include <QRect>

#include <memory>
#include <vector>

class QScrollArea;
class QToolButton;
class TTrend;
class TTrendChart;

namespace graphiclayout {

constexpr int kChartHeight = 200;
// Room the right column leaves for the scroll bar.
constexpr int kScrollBarRoom = 20;

// The place of chart `slot` in a page `width` pixels wide: two columns, the
// left one half the width (truncated), the right one the rest less the
// scroll bar's room; slot / 2 is the row. Tops are in the page's own
// coordinates (the scroll position moves the page, not the charts).
QRect chartRect(int width, int slot);

}  // namespace graphiclayout

class TFrameGraphicView : public TFrameStudyView {
    Q_OBJECT
public:
    using TTrendGraphicValues = TTrendValues;
    using TMinMaxTrendGraphicValues = TMinMaxTrendValues;

    TFrameGraphicView(QWidget* owner, TErgoStudy* study);
    ~TFrameGraphicView() override;

    void refresh() override;
    void retranslate() override;

    // Read once at construction: without it lead 12 (CM5) gets no charts.
    bool showCM5 = true;

    TTrendGraphic* bpmGraphic = nullptr;
    TMinMaxTrendGraphic* bpGraphic = nullptr;
    TTrendGraphic* metsGraphic = nullptr;
    TTrendGraphic* dpGraphic = nullptr;
    // By lead index; the slots of leads without a chart stay null.
    TTrendGraphic* stLevelGraphics[16] = {};
    TTrendGraphic* stSlopeGraphics[16] = {};

    QToolButton* btGeneral = nullptr;
    QToolButton* btSTLevel = nullptr;
    QToolButton* btSTSlope = nullptr;
    QScrollArea* scrollBoxGeneralTrends = nullptr;
    QScrollArea* scrollBoxSTLevelTrends = nullptr;
    QScrollArea* scrollBoxSTSlopeTrends = nullptr;

    void btGeneralClick();
    void btSTLevelClick();
    void btSTSlopeClick();

private:
    class TPage;
    TTrend* trend(const std::string& name) const;
    TTrendGraphic* makeChart(QWidget* page, const char* source, int color, double min, double max, double step);
    void graphicDblClick(TTrendChart* chart);
    void graphicSelectTime(TTrendChart* chart);
    void showOnly(QScrollArea* page);
    void setTitles();

    std::vector<std::unique_ptr<TTrendGraphicValues>> adapters;
    std::unique_ptr<TMinMaxTrendGraphicValues> pressureAdapter;
    TTrendGraphicValues* bpmAdapter = nullptr;
};

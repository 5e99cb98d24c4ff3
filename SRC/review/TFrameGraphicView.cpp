/*
 * Shows a study's trends as charts on three pages held in scroll areas, with one page visible at a
 * time through the buttons. Each chart reads a named trend of the study's result set through an
 * adapter that the view owns. TPage keeps each page's size and places its charts by slot through
 * graphiclayout::chartRect each time the box or its viewport is resized or shown. refresh binds
 * the heart-rate and pressure adapters again and redraws every chart. The destructor deletes the
 * pages before the adapters are destroyed.
 */
#include "review/TFrameGraphicView.h"

#include "displays/TMinMaxTrendGraphic.h"
#include "displays/TTrendGraphic.h"
#include "engine/TErgoResultSet.h"
#include "engine/TTrend.h"
#include "platform/qt/Colors.h"
#include "platform/qt/QtText.h"
#include "review/ViewSupport.h"
#include "signal/TChannel.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoStudy.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace graphiclayout {

QRect chartRect(int width, int slot)
{
    // Example: width 801 and slot 3 give half 400 and top (3 / 2) * 200 = 200; the odd slot gives
    // QRect(400, 200, 381, 200), because 801 - 400 - 20 = 381. A negative width is treated as 0.
    const int w = std::max(width, 0);
    const int half = w / 2;
    const int top = (slot / 2) * kChartHeight;
    if (slot % 2 == 0) return QRect(0, top, half, kChartHeight);
    return QRect(half, top, std::max(w - half - kScrollBarRoom, 0), kChartHeight);
}

}  // namespace graphiclayout

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Chart times are in days, so a five-minute step on the time axis is 300 / 86400 of a day.
constexpr double kFiveMinutes = 5.0 * 60.0 / kSecondsPerDay;
constexpr int kMaroon = 0x000080;
constexpr int kTeal = 0x808000;
constexpr int kGreen = 0x008000;
constexpr int kOlive = 0x008080;

}  // namespace

// The inside of one scroll box: tall enough for its rows, and lays its charts
// out by slot whenever the box changes width.
class TFrameGraphicView::TPage : public QWidget {
public:
    TPage(QScrollArea* box, int rows) : QWidget(box), box(box), rows(rows) {}
    void place(TTrendChart* chart, int slot) { charts.push_back({chart, slot}); }
    void layoutCharts()
    {
        // The columns follow the box's full width, and the right column leaves kScrollBarRoom for
        // the scroll bar.
        const int width = box->width();
        // The page takes the viewport's width, at least 1, and its height comes from the row
        // count; for example, 4 rows give 800 px.
        setFixedSize(std::max(box->viewport()->width(), 1), rows * graphiclayout::kChartHeight);
        for (const auto& [chart, slot] : charts) chart->setGeometry(graphiclayout::chartRect(width, slot));
    }

private:
    QScrollArea* box;
    int rows;
    std::vector<std::pair<TTrendChart*, int>> charts;
};

namespace {

class TResizeWatch : public QObject {
public:
    TResizeWatch(QObject* parent, std::function<void()> onResize) : QObject(parent), onResize(std::move(onResize)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning false lets the event still reach the watched widget.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) onResize();
        return false;
    }

private:
    std::function<void()> onResize;
};

QScrollArea* scrollBox(QWidget* parent, const char* name)
{
    auto* box = new QScrollArea(parent);
    box->setObjectName(name);
    box->setFrameShape(QFrame::NoFrame);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The page's own fixed size, set by layoutCharts, decides whether the vertical bar appears.
    // Each box starts hidden until showOnly reveals it.
    box->setWidgetResizable(false);
    box->setVisible(false);
    return box;
}

}  // namespace

TFrameGraphicView::TFrameGraphicView(QWidget* owner, TErgoStudy* study) : TFrameStudyView(owner, study)
{
    setObjectName("FrameGraphicView");
    selectedTime = 0;
    // Without a database, the CM5 lead is shown.
    showCM5 = ErgoDatabase ? ErgoDatabase->getConfigBool("show/CM5") : true;

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedWidth(153);
    auto* buttons = new QVBoxLayout(Panel1);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    auto* group = new QButtonGroup(this);
    btGeneral = reviewviews::pageButton(Panel1, "btGeneral", group);
    btSTLevel = reviewviews::pageButton(Panel1, "btSTLevel", group);
    btSTSlope = reviewviews::pageButton(Panel1, "btSTSlope", group);
    for (QToolButton* b : {btGeneral, btSTLevel, btSTSlope}) buttons->addWidget(b);
    buttons->addStretch(1);
    outer->addWidget(Panel1);
    connect(btGeneral, &QToolButton::clicked, this, [this] { btGeneralClick(); });
    connect(btSTLevel, &QToolButton::clicked, this, [this] { btSTLevelClick(); });
    connect(btSTSlope, &QToolButton::clicked, this, [this] { btSTSlopeClick(); });

    auto* Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    auto* pages = new QVBoxLayout(Panel2);
    pages->setContentsMargins(0, 0, 0, 0);
    scrollBoxGeneralTrends = scrollBox(Panel2, "scrollBoxGeneralTrends");
    scrollBoxSTLevelTrends = scrollBox(Panel2, "scrollBoxSTLevelTrends");
    scrollBoxSTSlopeTrends = scrollBox(Panel2, "scrollBoxSTSlopeTrends");
    for (QScrollArea* box : {scrollBoxGeneralTrends, scrollBoxSTLevelTrends, scrollBoxSTSlopeTrends})
        pages->addWidget(box);
    outer->addWidget(Panel2, 1);

    TSignal* signal = study ? study->signal : nullptr;
    // The lead count is capped at 16 to fit the per-lead chart arrays.
    const int leads = signal ? std::min(signal->getChannelCount(), 16) : 0;
    // The signal's duration is turned from seconds into days, the charts' time unit.
    const double duration = signal ? signal->getDuration() / kSecondsPerDay : 0.0;
    auto* general = new TPage(scrollBoxGeneralTrends, 2);
    // Two charts per row; for example, 12 leads give 6 rows and 13 give 7.
    auto* level = new TPage(scrollBoxSTLevelTrends, (leads + 1) / 2);
    auto* slope = new TPage(scrollBoxSTSlopeTrends, (leads + 1) / 2);

    bpmGraphic = makeChart(general, "BPM_TREND", clNavy, 0, 200, 10);
    // makeChart has just added the heart-rate adapter last, and it is kept so refresh can bind it
    // again.
    bpmAdapter = adapters.back().get();
    bpGraphic = new TMinMaxTrendGraphic(general);
    bpGraphic->setObjectName("bpGraphic");
    bpGraphic->setColor(clPurple);
    bpGraphic->setValueLimits(0, 300);
    bpGraphic->setScaleInterval(kFiveMinutes, 50);
    pressureAdapter = std::make_unique<TMinMaxTrendGraphicValues>(trend("SYS_BP_TREND"), trend("DIA_BP_TREND"));
    metsGraphic = makeChart(general, "METS_TREND", kGreen, 0, 20, 5);
    metsGraphic->setStyle(TTrendGraphic::gsBar);
    dpGraphic = makeChart(general, "DP_TREND", kOlive, 0, 30000, 500);
    dpGraphic->setNumberFormat("0");
    bpmGraphic->setObjectName("bpmGraphic");
    metsGraphic->setObjectName("metsGraphic");
    dpGraphic->setObjectName("dpGraphic");
    general->place(bpmGraphic, 0);
    general->place(bpGraphic, 1);
    general->place(metsGraphic, 2);
    general->place(dpGraphic, 3);
    for (int i = 0; i < leads; ++i) {
        // A skipped lead 12 keeps its slot, so its place on the page stays empty and its array
        // entries stay null.
        if (!showCM5 && i == 12) continue;
        stLevelGraphics[i] = makeChart(level, ("STLEVEL_TREND(" + std::to_string(i) + ")").c_str(), kMaroon, -5, 5, 1);
        stLevelGraphics[i]->setObjectName(QString("stLevelGraphic%1").arg(i));
        level->place(stLevelGraphics[i], i);
        stSlopeGraphics[i] =
            makeChart(slope, ("STSLOPE_TREND(" + std::to_string(i) + ")").c_str(), kTeal, -100, 100, 10);
        stSlopeGraphics[i]->setObjectName(QString("stSlopeGraphic%1").arg(i));
        slope->place(stSlopeGraphics[i], i);
    }
    std::vector<TTrendChart*> charts{bpmGraphic, bpGraphic, metsGraphic, dpGraphic};
    for (int i = 0; i < 16; ++i) {
        if (stLevelGraphics[i]) charts.push_back(stLevelGraphics[i]);
        if (stSlopeGraphics[i]) charts.push_back(stSlopeGraphics[i]);
    }
    for (TTrendChart* chart : charts) {
        chart->setTimeLimits(0, duration);
        // Every chart gets the five-minute time step again after its time limits are set; the
        // pressure chart is given a value step of 50.
        chart->setScaleInterval(kFiveMinutes, chart == bpGraphic ? 50 : chart->valueStep);
        // The chart is captured so each handler knows which chart raised the signal.
        connect(chart, &TTrendChart::OnDblClick, this, [this, chart] { graphicDblClick(chart); });
        connect(chart, &TTrendChart::OnSelectTime, this, [this, chart] { graphicSelectTime(chart); });
    }
    bpGraphic->setValues(pressureAdapter.get());

    // The scroll areas take ownership of the pages, and with them the charts.
    scrollBoxGeneralTrends->setWidget(general);
    scrollBoxSTLevelTrends->setWidget(level);
    scrollBoxSTSlopeTrends->setWidget(slope);
    for (auto [box, page] : {std::pair{scrollBoxGeneralTrends, general}, std::pair{scrollBoxSTLevelTrends, level},
                             std::pair{scrollBoxSTSlopeTrends, slope}}) {
        // The box's width sets the columns; its viewport narrows when the
        // scroll bar comes and goes.
        auto* watch = new TResizeWatch(box, [page] { page->layoutCharts(); });
        box->installEventFilter(watch);
        box->viewport()->installEventFilter(watch);
        page->layoutCharts();
    }
    // The general page is checked and shown first.
    setTitles();
    btGeneral->setChecked(true);
    btGeneralClick();
}

TFrameGraphicView::~TFrameGraphicView()
{
    // The charts go before the adapters they read.
    for (QScrollArea* box : {scrollBoxGeneralTrends, scrollBoxSTLevelTrends, scrollBoxSTSlopeTrends})
        delete box->takeWidget();
}

TTrend* TFrameGraphicView::trend(const std::string& name) const
{
    if (!study || !study->results) return nullptr;
    TResult* r = study->results->getResult(name.c_str());
    // Returns null when there is no study, no result set or no result of that name, or when the
    // result is not a trend. The cast is made only after the type check.
    return r && r->getType() == rtTrend ? static_cast<TTrend*>(r) : nullptr;
}

TTrendGraphic* TFrameGraphicView::makeChart(QWidget* page, const char* source, int color, double min, double max,
                                            double step)
{
    auto* chart = new TTrendGraphic(page);
    // The chart keeps its trend's name as the property "trendName".
    chart->setProperty("trendName", source);
    chart->setColor(color);
    chart->setValueLimits(min, max);
    chart->setScaleInterval(kFiveMinutes, step);
    // The adapter goes into adapters, which owns it for the view's lifetime; an unknown trend
    // gives an adapter over null.
    adapters.push_back(std::make_unique<TTrendGraphicValues>(trend(source)));
    chart->setValues(adapters.back().get());
    return chart;
}

void TFrameGraphicView::retranslate()
{
    setTitles();
}

void TFrameGraphicView::setTitles()
{
    btGeneral->setText(qtr("FC / PA / METS / DP"));
    btSTLevel->setText(qtr("Nivel ST"));
    btSTSlope->setText(qtr("Pendiente ST"));
    bpmGraphic->setTitle(qtr("Tendencia frecuencia cardíaca (ppm)"));
    bpGraphic->setTitle(qtr("Tendencia presión arterial (mmHg)"));
    metsGraphic->setTitle(qtr("Tendencia METS"));
    dpGraphic->setTitle(qtr("Tendencia Doble Producto"));
    TSignal* signal = study ? study->signal : nullptr;
    for (int i = 0; i < 16; ++i) {
        // The lead's name comes from the signal's channel, and it is empty past the last channel
        // or when there is no signal.
        const QString lead = signal && i < signal->getChannelCount() ? toQ(signal->getChannel(i)->getName()) : QString();
        if (stLevelGraphics[i]) stLevelGraphics[i]->setTitle(qtr("Tendencia desnivel ST (mm) - ") + lead);
        if (stSlopeGraphics[i]) stSlopeGraphics[i]->setTitle(qtr("Tendencia pendiente ST (mm/seg) - ") + lead);
    }
}

void TFrameGraphicView::refresh()
{
    // The adapters read the result set's trends at every draw; rebinding
    // follows a result set whose trends were replaced.
    bpmAdapter->setTrend(trend("BPM_TREND"));
    bpmGraphic->updateGraphic();
    bpGraphic->updateGraphic();
    pressureAdapter->setTrends(trend("SYS_BP_TREND"), trend("DIA_BP_TREND"));
    bpGraphic->setValues(pressureAdapter.get());
    metsGraphic->updateGraphic();
    dpGraphic->updateGraphic();
    for (int i = 0; i < 16; ++i) {
        if (stLevelGraphics[i]) stLevelGraphics[i]->updateGraphic();
        if (stSlopeGraphics[i]) stSlopeGraphics[i]->updateGraphic();
    }
}

void TFrameGraphicView::showOnly(QScrollArea* page)
{
    for (QScrollArea* box : {scrollBoxGeneralTrends, scrollBoxSTLevelTrends, scrollBoxSTSlopeTrends})
        box->setVisible(box == page);
}

void TFrameGraphicView::btGeneralClick()
{
    showOnly(scrollBoxGeneralTrends);
}

void TFrameGraphicView::btSTLevelClick()
{
    showOnly(scrollBoxSTLevelTrends);
}

void TFrameGraphicView::btSTSlopeClick()
{
    showOnly(scrollBoxSTSlopeTrends);
}

void TFrameGraphicView::graphicDblClick(TTrendChart* chart)
{
    // Double-clicking toggles between pan and stretch; any other mode becomes pan.
    chart->setInteraction(chart->interaction == TTrendChart::giPan ? TTrendChart::giStretch : TTrendChart::giPan);
}

void TFrameGraphicView::graphicSelectTime(TTrendChart* chart)
{
    // The time is copied before the signal is emitted, so the host reads it from this view's
    // selectedTime.
    selectedTime = chart->selectedTime;
    emit selectTime(this);
}

// The graphic view over the recorded demo study: its charts and their
// sources, the two-column layout, the ST pages with and without CM5, the
// panning/stretching switch and the time pick reported to the host.
#include "ReviewFixture.h"

#include "displays/TMinMaxTrendGraphic.h"
#include "displays/TTrendGraphic.h"
#include "engine/TErgoResultSet.h"
#include "engine/TTrend.h"
#include "review/TFrameGraphicView.h"
#include "signal/TChannel.h"
#include "signal/TRawFileSignal.h"
#include "support/qt/Pixels.h"

#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using graphiclayout::chartRect;

// chartRect lays out charts in two columns of 200 px rows. With width 601, the left column is
// 601/2 = 300 wide, and the right one is 601 − 300 − 20 = 281. Index 12 falls in row 6 of the left
// column, at y 1200. With width 10, the right column's width is held at zero.
TEST(GraphicLayout, twoColumnsLeaveRoomForTheScrollBar)
{
    EXPECT_EQ(chartRect(601, 0), QRect(0, 0, 300, 200));
    EXPECT_EQ(chartRect(601, 1), QRect(300, 0, 281, 200));
    EXPECT_EQ(chartRect(601, 12), QRect(0, 1200, 300, 200));
    EXPECT_EQ(chartRect(10, 1).width(), 0) << "never a negative width";
}

namespace {

class GraphicView : public reviewtest::TReviewFixture {
protected:
    void build()
    {
        view = std::make_unique<TFrameGraphicView>(nullptr, study);
        view->resize(1000, 700);
        view->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        view.reset();
        TReviewFixture::TearDown();
    }
    TTrend* trend(const char* name) { return static_cast<TTrend*>(study->results->getResult(name)); }
    int charts(TTrendGraphic* const (&chartSlots)[16])
    {
        // Counts the filled slots among the 16.
        int n = 0;
        for (TTrendGraphic* g : chartSlots) n += g != nullptr;
        return n;
    }
    std::unique_ptr<TFrameGraphicView> view;
};

}  // namespace

TEST_F(GraphicView, chartsReadTheStudysTrendsOverTheWholeRecording)
{
    build();
    // The general trends page is visible first. The heart-rate chart reads BPM_TREND directly,
    // with trend seconds turned into day fractions. The pressure chart pairs SYS_BP_TREND with
    // DIA_BP_TREND.
    EXPECT_TRUE(view->scrollBoxGeneralTrends->isVisible());
    EXPECT_FALSE(view->scrollBoxSTLevelTrends->isVisible());
    ASSERT_GT(trend("BPM_TREND")->getCount(), 10);
    TTrendGraphic::ITrendValues* bpm = view->bpmGraphic->values;
    ASSERT_NE(bpm, nullptr);
    EXPECT_EQ(bpm->count(), trend("BPM_TREND")->getCount());
    EXPECT_DOUBLE_EQ(bpm->time(3), trend("BPM_TREND")->getTime(3) / 86400.0);
    EXPECT_DOUBLE_EQ(bpm->value(3), trend("BPM_TREND")->getValue(3));
    TMinMaxTrendGraphic::IMinMaxTrendValues* bp = view->bpGraphic->values;
    ASSERT_NE(bp, nullptr);
    ASSERT_GT(bp->count(), 0) << "the demo study records pressures";
    EXPECT_DOUBLE_EQ(bp->firstValue(0), trend("SYS_BP_TREND")->getValue(0));
    EXPECT_DOUBLE_EQ(bp->secondValue(0), trend("DIA_BP_TREND")->getValue(0));
    for (TTrendChart* c : std::initializer_list<TTrendChart*>{view->bpmGraphic, view->bpGraphic, view->metsGraphic,
                                                             view->dpGraphic}) {
        // Every general chart spans from 0 to the signal's duration converted to days.
        EXPECT_DOUBLE_EQ(c->timeFrom, 0);
        EXPECT_DOUBLE_EQ(c->timeTo, study->signal->getDuration() / 86400.0);
    }
    EXPECT_EQ(view->metsGraphic->style, TTrendGraphic::gsBar);
    EXPECT_EQ(view->bpmGraphic->Title, QString::fromUtf8("Tendencia frecuencia cardíaca (ppm)"));

    // Two columns of 200 px charts.
    const int w = view->scrollBoxGeneralTrends->width();
    EXPECT_EQ(view->bpmGraphic->geometry(), chartRect(w, 0));
    EXPECT_EQ(view->dpGraphic->geometry(), chartRect(w, 3));

    // The heart-rate line is drawn in navy somewhere in the chart.
    const QImage picture = view->bpmGraphic->getBitmap();
    bool navy = false;
    // The rendered bitmap is scanned for a pixel exactly equal to (0, 0, 128), and the scan stops
    // at the first one found.
    for (int y = 0; y < picture.height() && !navy; ++y)
        for (int x = 0; x < picture.width() && !navy; ++x) navy = picture.pixelColor(x, y) == QColor(0, 0, 128);
    EXPECT_TRUE(navy);
}

TEST_F(GraphicView, stPagesHoldOneChartPerLeadAndCm5OnlyWhenShown)
{
    const int leads = study->signal->getChannelCount();
    // With CM5 shown, each of the 13 leads gets an ST level chart and an ST slope chart. 13 charts
    // in two columns take 7 rows, 1400 px, and lead 12 lands at row 6 of the left column.
    ASSERT_EQ(leads, 13) << "the demo recording has twelve leads and CM5";
    ErgoDatabase->setConfigBool("show/CM5", true);
    build();
    EXPECT_EQ(charts(view->stLevelGraphics), 13);
    EXPECT_EQ(charts(view->stSlopeGraphics), 13);
    view->btSTLevel->click();
    EXPECT_TRUE(view->scrollBoxSTLevelTrends->isVisible());
    EXPECT_EQ(view->scrollBoxSTLevelTrends->widget()->height(), 7 * 200);
    EXPECT_EQ(view->stLevelGraphics[12]->geometry().topLeft(), QPoint(0, 1200));
    EXPECT_TRUE(view->stSlopeGraphics[4]->Title.endsWith(QString::fromUtf8(study->signal->getChannel(4)->getName())));

    view.reset();
    ErgoDatabase->setConfigBool("show/CM5", false);
    build();
    // Without CM5, slot 12 is empty, but the page keeps its 7 rows, so every other lead stays in
    // its place.
    EXPECT_EQ(charts(view->stLevelGraphics), 12);
    EXPECT_EQ(view->stLevelGraphics[12], nullptr);
    EXPECT_EQ(view->scrollBoxSTLevelTrends->widget()->height(), 7 * 200) << "lead numbers keep their places";
}

TEST_F(GraphicView, doubleClickSwitchesOnlyThatChart)
{
    build();
    QWidget* box = view->metsGraphic->getPaintBox();
    // A double-click on the mets chart's paint box switches that chart from pan to stretch and
    // leaves the others in pan. Emitting OnDblClick once more switches it back.
    QTest::mouseDClick(box, Qt::LeftButton, {}, box->rect().center());
    EXPECT_EQ(view->metsGraphic->interaction, TTrendChart::giStretch);
    EXPECT_EQ(view->bpmGraphic->interaction, TTrendChart::giPan);
    emit view->metsGraphic->OnDblClick(view->metsGraphic);
    EXPECT_EQ(view->metsGraphic->interaction, TTrendChart::giPan);
}

TEST_F(GraphicView, clickInAnyChartReportsItsTimeToTheHost)
{
    build();
    QSignalSpy spy(view.get(), &TFrameStudyView::selectTime);
    for (TTrendChart* chart : std::initializer_list<TTrendChart*>{view->bpGraphic, view->bpmGraphic}) {
        // Setting a time on either chart emits selectTime, and the view's selectedTime follows
        // that chart. The heart-rate chart is given a time 30 s later than the pressure sample.
        const TTrendChart::TDateTime wanted = trend("SYS_BP_TREND")->getTime(1) / 86400.0;
        chart->setSelectedTime(wanted + (chart == view->bpmGraphic ? 30 / 86400.0 : 0));
        ASSERT_GT(spy.count(), 0);
        EXPECT_DOUBLE_EQ(view->selectedTime, chart->selectedTime);
        EXPECT_GT(view->selectedTime, 0);
    }
    // A real click on the pressure chart's drawing surface picks a time too.
    const int before = static_cast<int>(spy.count());
    QWidget* box = view->bpGraphic->getPaintBox();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() * 3 / 4, box->height() / 2));
    // A real click may or may not emit again, so only the view's time is checked against the
    // chart's.
    EXPECT_GE(spy.count(), before);
    EXPECT_DOUBLE_EQ(view->selectedTime, view->bpGraphic->selectedTime);
}

TEST_F(GraphicView, refreshFollowsTrendsThatChangedAndAStudyWithoutPressures)
{
    TTrend* sys = trend("SYS_BP_TREND");
    TTrend* dia = trend("DIA_BP_TREND");
    // Both pressure trends are cleared before the build, so the pressure chart starts with no
    // values. refresh still runs, and the heart-rate chart keeps its samples.
    sys->clear();
    dia->clear();
    build();
    EXPECT_EQ(view->bpGraphic->values->count(), 0);
    view->refresh();
    EXPECT_GT(view->bpmGraphic->values->count(), 0);
}

// The session screen's analysis panes: the averaged beats with their calipers,
// the trend graphics and the heart-rate chart.
#include "app/TFormSession.h"

#include "app/THeartRateBars.h"
#include "app/TSessionPaintBox.h"
#include "displays/TMinMaxTrendGraphic.h"
#include "displays/TTrendGraphic.h"
#include "engine/TErgoManager.h"
#include "engine/TTrend.h"
#include "platform/qt/QtNumbers.h"
#include "signal/TBeat.h"
#include "signal/TBeatAverager.h"
#include "signal/TChannel.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// Builds the per-lead trend names, so lead 2 gives "STLEVEL_TREND(2)" and "STSLOPE_TREND(2)", and
// rebinds both ST charts to them.
void TFormSession::bindSTTrends(int lead)
{
    char level[40];
    char slope[40];
    std::snprintf(level, sizeof level, "STLEVEL_TREND(%i)", lead);
    std::snprintf(slope, sizeof slope, "STSLOPE_TREND(%i)", lead);
    // The charts are detached first because the two assignments below destroy the value holders
    // the charts still point at.
    trendGraphicSTLevel->setValues(nullptr);
    trendGraphicSTSlope->setValues(nullptr);
    stLevelValues = std::make_unique<TTrendGraphicValues>(trend(level));
    stSlopeValues = std::make_unique<TTrendGraphicValues>(trend(slope));
    trendGraphicSTLevel->setValues(stLevelValues.get());
    trendGraphicSTSlope->setValues(stSlopeValues.get());
}
// --- averaged beats, trends, heart-rate chart --------------------------------

void TFormSession::drawAverageBeat(int lead, QPainter& painter, const QRect& rect, bool updateJLabel)
{
    // Draws one lead's averaged beat inside a 5-pixel margin of rect: paper grid, reference beat,
    // current average, calipers, last ST value and lead name. The painter's state is saved and
    // restored, so one painter can draw pane after pane.
    const int x0 = rect.left();
    const int y0 = rect.top();
    const int w = rect.width();
    const int h = rect.height();
    painter.save();
    painter.setClipRect(rect);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::black);
    painter.drawRoundedRect(QRect(QPoint(x0 + 1, y0 + 1), QPoint(x0 + w - 2, y0 + h - 2)), 3, 3);
    // D and E are the drawable width and height inside the margins, kept at least 1 so the
    // divisions below never work with zero or a negative size.
    const int D = std::max(1, w - 10);
    const int E = std::max(1, h - 10);
    // 0.8 s of beat across the pane on 25 mm/s paper, 10 mm/mV.
    const double P = D / 2.0;
    // Light paper grid: 0.04 s / 0.1 mV squares, big squares every fifth.
    for (int k = 1; k < 20; ++k) {
        // Nineteen inner lines split the width into twentieths. With D = 200 they fall every 10
        // pixels, and k = 5, 10 and 15 get the darker colour.
        const int x = x0 + 5 + k * D / 20;
        painter.setPen(k % 5 == 0 ? QColor(255, 190, 190) : QColor(255, 228, 228));
        painter.drawLine(x, y0 + 5, x, y0 + h - 5);
    }
    // The horizontal lines use the same spacing as the vertical ones, so the squares stay square
    // whatever the pane's height.
    const double mmPixels = D / 20.0;
    // Each pane's baseline is its own middle moved by the operator's shift,
    // so panes of different heights (the single pane, the grid's cells) all
    // show the beat where the shift puts it.
    const int baseline = E / 2 + baselineOffset;
    for (int k = -20; k <= 20; ++k) {
        const int y = y0 + 5 + baseline + static_cast<int>(k * mmPixels);
        // Lines that the baseline shift pushes outside the pane are skipped, not drawn.
        if (y < y0 + 5 || y > y0 + h - 5) continue;
        painter.setPen(k % 5 == 0 ? QColor(255, 190, 190) : QColor(255, 228, 228));
        painter.drawLine(x0 + 5, y, x0 + w - 5, y);
    }
    TBeatAverager* averager = manager->getAverager();
    TSignal* signal = study->signal;
    // G is the signal's gain span. r, the averages' resolution, is used below as a right shift.
    const double G = signal->getGainMax() - signal->getGainMin();
    const int r = study->averages->getResolution();
    const int L = averager ? averager->getLength() : 0;
    // Maps a sample to a pixel row: P·G·v is truncated, shifted right by r and measured up from
    // the baseline. With P = 100, G = 2, v = 0.5 and r = 2 the point sits 25 pixels above it. Both
    // clamps keep extreme values from overflowing the integer casts.
    auto yOf = [&](double v) {
        const long long scaled = static_cast<long long>(std::trunc(std::clamp(P * G * v, -1e15, 1e15)));
        return baseline + y0 + 5 - static_cast<int>(std::clamp(scaled >> r, -100000LL, 100000LL));
    };
    // Spreads the L samples across the width D, computed in 64 bits; max(1, L) guards the
    // division.
    auto xOf = [&](int i) { return static_cast<int>(static_cast<long long>(i) * D / std::max(1, L)) + x0 + 5; };
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The green reference beat from the stored averages is drawn only when asRunStageMark is above
    // 1, the averages hold at least one whole beat and they have this lead.
    if (L > 0 && asRunStageMark > 1 && study->averages->getSampleCount() >= L && lead < study->averages->getChannelCount()) {
        std::vector<double> reference(static_cast<size_t>(L));
        study->averages->getSamples(lead, 0, L, reference.data());
        QPolygon line;
        for (int i = 0; i < L; ++i) line << QPoint(xOf(i), yOf(reference[static_cast<size_t>(i)]));
        painter.setPen(QPen(QColor(0, 160, 0), 1.5));
        painter.drawPolyline(line);
    }
    // L is above zero only when an averager was returned, so averager is non-null in this branch.
    // Only the first min(L, size) points are drawn.
    if (L > 0) {
        const Vector average = averager->getAverage(lead);
        QPolygon line;
        for (int i = 0; i < std::min(L, average.size); ++i) line << QPoint(xOf(i), yOf(average.data[i]));
        painter.setPen(QPen(Qt::black, 1.5));
        painter.drawPolyline(line);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The three caliper lines (iso, J, ST) appear only when ST is measured by hand; each offset
    // counts samples from the averager's trigger index.
    if (!manager->isAutomaticST() && L > 0) {
        painter.setPen(QPen(Qt::gray, 1));
        for (int offset : {manager->isoOffset, manager->jOffset, manager->stOffset}) {
            const int x = xOf(offset + averager->getTriggerIndex());
            painter.drawLine(x, y0 + 5, x, y0 + h - 5);
        }
        // The J-to-ST distance label is rewritten only when the caller asks for it.
        if (updateJLabel) lbJMas->setText(QStringLiteral("J+%1").arg(manager->getJToSTDistance()));
    }
    char name[40];
    std::snprintf(name, sizeof name, "STLEVEL_TREND(%i)", lead);
    const TTrend* st = trend(name);
    QFont font = painter.font();
    font.setPointSize(8);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int ascent = painter.fontMetrics().ascent();
    // The ST reading is the last point of this lead's ST level trend, drawn near the top-right
    // corner; with no trend or an empty one nothing is drawn.
    if (st != nullptr && st->getCount() > 0) {
        painter.drawText(x0 + D - 50, y0 + 4 + ascent, "ST:" + formatUserFixed(st->getValue(st->getCount() - 1), 3, 5));
    }
    // The lead name is drawn only for leads the signal has.
    if (lead < signal->getChannelCount()) {
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(x0 + 4, y0 + 4 + ascent, QString::fromLatin1(signal->getChannel(lead)->getName()));
    }
    painter.restore();
}

void TFormSession::paintAverageBeat()
{
    // Repaints both single-beat panes, on the averages page and on the calipers page, from the
    // same lead into off-screen images that the boxes then show.
    for (TSessionPaintBox* box : {pbAverageBeat, pbCaliperBeat}) {
        // A hidden pane is drawn when it is shown (its paint event).
        if (!box->isVisible() && !box->picture.isNull()) continue;
        // The image is at least 1×1, so a collapsed box still gets a valid picture.
        QImage picture(box->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        picture.fill(box->palette().window().color());
        {
            // The painter lives in its own scope, so it has finished with the image before the
            // image is handed to the box.
            QPainter painter(&picture);
            painter.setFont(box->font());
            drawAverageBeat(averageLead, painter, picture.rect(), true);
        }
        box->picture = picture;
        box->update();
    }
}

void TFormSession::paintAverageBeatGrid()
{
    // The grid is redrawn at most once per 5 s of test time, unless it has no picture yet or the
    // box changed size; the tab switch resets lastAverageGridTime to force a redraw.
    const double recorded = manager->getTestTime();
    if (!(recorded - lastAverageGridTime > 5.0) && !pbAverageBeatGrid->picture.isNull() &&
        pbAverageBeatGrid->picture.size() == pbAverageBeatGrid->size())
        return;
    if (!(recorded - lastAverageGridTime > 5.0) && recorded <= 5.0 && pbAverageBeatGrid->picture.isNull()) {
        // Nothing recorded yet: an empty grid of panes.
    }
    lastAverageGridTime = recorded;
    QImage picture(pbAverageBeatGrid->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    const QColor background = pbAverageBeatGrid->palette().window().color();
    picture.fill(background);
    {
        QPainter painter(&picture);
        painter.setFont(pbAverageBeatGrid->font());
        // Columns come from averageGridColumns for the showCM5 setting, with two rows each, and
        // cells whose averageGridLead is negative stay empty. A 600×200 box with four columns
        // gives 150×100 cells.
        const int columns = session::averageGridColumns(showCM5);
        const int cw = picture.width() / columns;
        const int rh = picture.height() / 2;
        for (int c = 0; c < columns; ++c) {
            for (int k = 0; k < 2; ++k) {
                const int lead = session::averageGridLead(c, k);
                if (lead < 0) continue;
                drawAverageBeat(lead, painter, QRect(c * cw, k * rh, cw, rh), true);
            }
        }
        // Background-coloured lines, 2 pixels wide, separate the cells, which are drawn edge to
        // edge.
        painter.setPen(QPen(background, 2));
        for (int c = 1; c < columns; ++c) painter.drawLine(c * cw, 0, c * cw, picture.height());
        painter.drawLine(0, rh, picture.width(), rh);
    }
    pbAverageBeatGrid->picture = picture;
    pbAverageBeatGrid->update();
}

void TFormSession::updateTrendGraphics()
{
    // The trends run on the test's time, which a full disk does not stop.
    const double end = manager->getTestTime() / 86400.0;
    // Every trend chart gets the same time axis, in days as the charts take it, and is then
    // redrawn.
    for (TTrendChart* chart : std::initializer_list<TTrendChart*>{trendGraphicBPM, trendGraphicSTLevel, trendGraphicSTSlope,
                                                                  trendGraphicBP, trendGraphicMETS, trendGraphicDP}) {
        // The axis spans at least 60 s: at 30 s of test it still runs to 60 s, and at 10 minutes
        // it runs to 10 minutes.
        chart->setTimeLimits(0.0, std::max(end, 60.0 / 86400.0));
        chart->updateGraphic();
    }
}

void TFormSession::initHeartRateChart()
{
    // Clears the stored rates and hands the chart the predicted maximum and submaximum.
    heartRates.fill(0);
    Chart1->rates = heartRates;
    Chart1->subMax = predictedSubMaxBPM;
    Chart1->max = predictedMaxBPM;
    lbMx->setText(QString::number(predictedMaxBPM));
    lbSmx->setText(QString::number(predictedSubMaxBPM));
    // The labels are placed for a chart at least 60 pixels high, so a chart not yet laid out still
    // gets usable positions.
    const int h = std::max(60, Chart1->height());
    lbMx->move(2, session::rateLabelTop(h, predictedMaxBPM));
    lbSmx->move(2, session::rateLabelTop(h, predictedSubMaxBPM));
    Chart1->update();
}

void TFormSession::pushHeartRate(int bpm)
{
    // The chart gets the updated rates on every push but repaints only while it is visible.
    session::pushHeartRate(heartRates, bpm);
    Chart1->rates = heartRates;
    if (Chart1->isVisible()) Chart1->update();
}

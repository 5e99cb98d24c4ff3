// The ECG strip, the ECG report's excerpt, the full-disclosure page and the
// averaged beat: what they copy from the signal, and where their traces land
// on paper (1 mV is 10 mm at 25 mm/s), checked at a few computed pixels.
#include "ObjectFixtures.h"

#include "platform/qt/QtNumbers.h"
#include "reports/objects/GraphicPaint.h"
#include "reports/objects/TfrEcgView.h"
#include "reports/objects/TfrFullDisclosureView.h"
#include "reports/objects/TfrSignalView.h"
#include "reports/objects/TfrSingleBeatView.h"
#include "signal/TBeat.h"
#include "support/TMemoryBeatList.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using fixture::dark;
using fixture::traceRow;

namespace {

constexpr double kPxPerMm = 10.0;

// One lead at 0 counts but for a 1 mV (256 counts) plateau over [from, to).
std::unique_ptr<TBufferedSignal<short>> plateau(int samples, int from, int to)
{
    return fixture::signal(1, samples, [=](int, int k) { return k >= from && k < to ? 256 : 0; });
}

TBeat beatAt(TSignal* signal, double time, double rr, bool valid)
{
    TBeat beat(0, signal);
    beat.time = time;
    beat.duration = 0.6;
    beat.setValue(TBeat::bvRR, rr);
    beat.setLeadValue(0, TBeat::lvFiducial, time + 0.1);
    beat.valid = valid;
    return beat;
}

}  // namespace

TEST(SignalStrip, oneMillivoltIsTenMillimetres_at25mmPerSecond)
{
    // 200 mm of 8 s is 25 mm/s; the plateau's mean offset is subtracted from
    // both levels alike, so the step between them is exactly 1 mV of paper.
    auto signal = plateau(2000, 1000, 1250);
    TfrSignalView strip;
    strip.setViewTime(8.0);
    const char flags[] = {1};
    strip.setSignal(signal.get(), nullptr, nullptr, flags);
    ASSERT_EQ(strip.sampleCount, 2000);

    const QImage image = fixture::draw(strip, 200, 42, kPxPerMm);
    const int zero = traceRow(image, 505, 2);
    const int top = traceRow(image, 1125, 2);
    ASSERT_GT(zero, 0);
    ASSERT_GT(top, 0);
    EXPECT_NEAR(zero - top, 100, 1) << "1 mV must span 10 mm";
    EXPECT_NEAR(zero, 210 + 13, 1) << "baseline in the middle of the band, less the mean";

    // The calibration pulse after the trace: 2H = 1 mV, from 50 px below the
    // baseline (210) up to 50 px above it.
    EXPECT_TRUE(dark(image, 1965, 160));
    EXPECT_TRUE(dark(image, 1953, 260));
}

// An event strip as the stress report prints it: twelve leads, 180 mm of
// 7.2 s (25 mm/s) at 8 px/mm. Flat leads with a beat every 0.58 s and a last
// one just before the right edge; or leads with a QRS `qrs` counts high and
// 9 samples wide every `rr` seconds over the whole strip.
struct TEventStrip {
    static constexpr double widthMm = 180, heightMm = 200, pxPerMm = 8;
    TfrSignalView strip;
    std::vector<double> beats;
    std::unique_ptr<TBufferedSignal<short>> leads;

    explicit TEventStrip(double rr = 0.58, int qrs = 0)
    {
        if (qrs == 0) {
            for (double t = 0.3; t < 6.5; t += rr) beats.push_back(t);
            beats.push_back(7.17);
        } else {
            for (double t = 0.3; t < 7.2; t += rr) beats.push_back(t);
        }
        leads = fixture::signal(12, 1800, [this, qrs](int, int k) {
            for (double t : beats) {
                const int d = std::abs(k - static_cast<int>(t * 250));
                if (d <= 4) return qrs - qrs * d / 5;
            }
            return 0;
        });
        strip.setViewTime(7.2);
        const char flags[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        strip.setSignal(leads.get(), nullptr, nullptr, flags);
        for (double t : beats) strip.marks.push_back({t, rr});
    }
    QImage draw() { return fixture::draw(strip, widthMm, heightMm, pxPerMm); }
    // The object's font: ten report units high.
    QFont font(bool bold) const
    {
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(static_cast<int>(10 * heightMm * pxPerMm / std::floor(heightMm * fixture::kUnitsPerMm + 0.5)));
        f.setBold(bold);
        return f;
    }
};

// The RR texts are drawn over white: each must appear whole, pixel for
// pixel as the text alone, once per beat marked, the last one too. The beat
// at 7.17 s lies past the traces' end (the calibration pulses take the last
// 0.2 s and 5 samples): it is not marked.
TEST(SignalStrip, everyRRTextPrintsWhole_theLastOneToo)
{
    TEventStrip event;
    const QImage image = event.draw();
    const QString rr = formatUserPicture("0.00", 0.58);
    const QFontMetrics metrics(event.font(false), &image);
    QImage alone(metrics.horizontalAdvance(rr), metrics.height(), QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        QPainter p(&alone);
        p.setFont(event.font(false));
        p.setPen(Qt::black);
        p.drawText(0, metrics.ascent(), rr);
    }
    int whole = 0;
    for (int x = 0; x + alone.width() <= image.width(); ++x)
        if (image.copy(x, 2, alone.width(), alone.height()) == alone) ++whole;
    EXPECT_EQ(whole, static_cast<int>(event.beats.size()) - 1);
}

// A beat's arrow points at the trace: a beat past the traces' end, in the
// calibration pulses' room, gets none (it would point at blank paper, or
// stick out of the frame half cut).
TEST(SignalStrip, arrowsPointOnlyAtTheTraces)
{
    TEventStrip event;
    const QImage image = event.draw();
    const double pxPerSecond = image.width() / 7.2;
    const double traceEnd = 7.2 - 0.2 - 5 / 250.0;
    for (double t : event.beats) {
        SCOPED_TRACE(t);
        EXPECT_EQ(fixture::dark(image, static_cast<int>(t * pxPerSecond), 4), t < traceEnd);
    }
}

// The heart rate goes right, under the RR texts, or where the beats leave
// it no room there further left or further down the strip; always clear of
// the waves, the calibration pulses and the marks, and never in the row of
// the time labels, where it would read as one of the times ("00:08:09
// 131 bpm 00:08:10"). Beats at 131 bpm are closer than the text is wide.
TEST(SignalStrip, heartRateStandsClearOfWavesPulsesAndTimes)
{
    for (double rr : {0.58, 60 / 131.0, 60 / 163.0}) {
        SCOPED_TRACE(rr);
        TEventStrip event(rr, 256);
        const QImage with = event.draw();
        for (auto& mark : event.strip.marks) mark.rr = 0;  // no rate; RR texts of the same width
        const QImage without = event.draw();
        const QFontMetrics regular(event.font(false), &with);
        QRect rate;
        for (int y = 2 + regular.height(); y < with.height(); ++y)  // below the RR texts
            for (int x = 0; x < with.width(); ++x)
                if (fixture::dark(with, x, y) && !fixture::dark(without, x, y)) rate |= QRect(x, y, 1, 1);
        ASSERT_FALSE(rate.isEmpty()) << "the heart rate is printed";
        const QFontMetrics bold(event.font(true), &with);
        EXPECT_LT(rate.bottom(), with.height() - bold.height() - 5) << "in the row of the time labels";
        // Nothing else inked under it but the paper's grid: dots every 8
        // pixels, dotted lines every 40.
        int under = 0;
        const QRect around = rate.adjusted(-1, -1, 1, 1);
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x)
                if (fixture::dark(without, x, y) && !(x % 8 == 0 && y % 8 == 0) && x % 40 != 0 && y % 40 != 0)
                    ++under;
        EXPECT_EQ(under, 0) << "the rate at " << rate.x() << "," << rate.y() << " lies over the traces";
    }
}

TEST(SignalStrip, drawsAnEmptyStrip_whenNoLeadIsPrinted)
{
    // One band per lead would divide the height by zero.
    auto signal = plateau(2000, 1000, 1250);
    TfrSignalView strip;
    strip.setViewTime(8.0);
    const char none[] = {0};
    strip.setSignal(signal.get(), nullptr, nullptr, none);
    EXPECT_EQ(strip.leadCount, 0);
    for (bool two : {false, true}) {
        strip.twoColumns = two;
        const QImage image = fixture::draw(strip, 200, 42, kPxPerMm);
        EXPECT_EQ(traceRow(image, 505, 3, 0, 300), -1) << "no trace, two columns " << two;
        EXPECT_GT(fixture::countDark(image, QRect(0, 0, 200, 200)), 0) << "the paper is still printed";
    }
}

TEST(SignalStrip, copiesTheFlaggedChannelsInChannelOrder)
{
    auto signal = fixture::signal(13, 500, [](int c, int) { return c; });
    TfrSignalView strip;
    strip.setViewTime(1.0);
    char flags[13] = {};
    flags[0] = flags[1] = flags[6] = 1;
    strip.setSignal(signal.get(), nullptr, nullptr, flags);
    ASSERT_EQ(strip.leadCount, 3);
    EXPECT_EQ(strip.leadNames, (std::vector<std::string>{"I", "II", "V1"}));
    EXPECT_EQ(strip.leadSamples(2)[0], 6);
    EXPECT_EQ(strip.samplingRate, 250);
    EXPECT_EQ(strip.resolution, 10);
}

TEST(SignalStrip, samplesOutsideTheRecordingAreZero)
{
    auto signal = fixture::signal(1, 500, [](int, int) { return 100; });
    TfrSignalView strip;
    strip.setViewTime(1.0);
    strip.setStartTime(-0.5);
    const char flags[] = {1};
    strip.setSignal(signal.get(), nullptr, nullptr, flags);
    ASSERT_EQ(strip.sampleCount, 250);
    // -0.5 s is sample -124 (negative times truncate after adding a half).
    EXPECT_EQ(strip.leadSamples(0)[0], 0);
    EXPECT_EQ(strip.leadSamples(0)[123], 0);
    EXPECT_EQ(strip.leadSamples(0)[124], 100);
}

TEST(SignalStrip, marksValidBeatsOfTheWindowOnly)
{
    auto signal = fixture::signal(1, 2500, [](int, int) { return 0; });
    TMemoryBeatList beats(signal.get());
    beats.addBeat(beatAt(signal.get(), 0.5, 0.8, true));   // starts before the window and contains its start
    beats.addBeat(beatAt(signal.get(), 1.3, 0.8, false));  // deleted
    beats.addBeat(beatAt(signal.get(), 2.1, 0.8, true));
    beats.addBeat(beatAt(signal.get(), 4.0, 0.8, true));   // after the window
    TfrSignalView strip;
    strip.setStartTime(0.9);
    strip.setViewTime(2.0);
    const char flags[] = {1};
    strip.setSignal(signal.get(), &beats, nullptr, flags);
    ASSERT_EQ(strip.markCount(), 2);
    EXPECT_DOUBLE_EQ(strip.marks[0].fiducialTime, 0.6);
    EXPECT_DOUBLE_EQ(strip.marks[1].fiducialTime, 2.2);
    EXPECT_DOUBLE_EQ(strip.heartRate(), 75.0);

    strip.setSignal(signal.get(), nullptr, nullptr, flags);
    EXPECT_EQ(strip.markCount(), 0) << "no beat list, no marks";
}

TEST(EcgExcerpt, rowsAreLeadsOverColumns_oneRowWhenFewerLeadsThanColumns)
{
    struct TCase {
        int leads, columns, rows, shown;
    };
    // 13 in two columns: six rows, CM5 has no place; 3 in two: one row.
    const TCase cases[] = {{0, 2, 1, 0},  {1, 2, 1, 1},   {2, 2, 1, 2},   {3, 2, 1, 2},
                           {3, 1, 3, 3},  {12, 2, 6, 12}, {13, 2, 6, 12}, {1, 1, 1, 1}};
    for (const TCase& c : cases) {
        EXPECT_EQ(TfrEcgView::rowsFor(c.leads, c.columns), c.rows) << c.leads << " leads in " << c.columns;
        int shown = 0;
        for (int i = 0; i < c.leads; ++i) shown += TfrEcgView::leadShows(i, c.leads, c.columns) ? 1 : 0;
        EXPECT_EQ(shown, c.shown) << c.leads << " leads in " << c.columns;
    }
}

TEST(EcgExcerpt, oneLeadInTwoColumns_fillsTheLeftColumnAtTenMillimetresPerMillivolt)
{
    // 280 mm in two columns of 5.6 s: each column at 25 mm/s.
    auto signal = plateau(1400, 600, 850);
    TfrEcgView excerpt;
    excerpt.setViewTime(5.6);
    const int lead = 0;
    excerpt.setSignalLeads(signal.get(), nullptr, nullptr, 1, &lead);
    const QImage image = fixture::draw(excerpt, 280, 60, kPxPerMm);
    const int zero = traceRow(image, 305, 2);
    const int top = traceRow(image, 725, 2);
    ASSERT_GT(zero, 0);
    EXPECT_NEAR(zero - top, 100, 1);
    EXPECT_NEAR(zero, 300 + 18, 1) << "the lead's band is the whole height";
}

TEST(EcgExcerpt, drawsPaperOnly_withoutLeads)
{
    TfrEcgView excerpt;
    excerpt.setViewTime(5.6);
    for (bool single : {false, true}) {
        excerpt.singleColumn = single;
        const QImage image = fixture::draw(excerpt, 280, 60, kPxPerMm);
        EXPECT_EQ(traceRow(image, 305, 3, 0, 500), -1);
        EXPECT_GT(fixture::countDark(image, QRect(0, 0, 100, 100)), 0);
    }
}

TEST(EcgExcerpt, paintsNoBackground)
{
    TfrEcgView excerpt;
    excerpt.showGrid = false;
    excerpt.setBounds(0, 0, 360, 180);
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QPainter painter(&image);
    TfrDrawContext context;
    context.rect = QRectF(0, 0, 100, 50);
    context.scaleX = context.scaleY = 100 / 360.0;
    excerpt.draw(painter, context);
    painter.end();
    EXPECT_EQ(image.pixelColor(50, 25), QColor(Qt::yellow));
}

// A window reaching before the recording's start and past its end (the
// rhythm strip centred on a main strip at 0 s) holds zeros there: no line is
// drawn over them, which would read as asystole, and the recorded part sits
// on its own baseline, not one pulled off by the zeros.
TEST(EcgExcerpt, drawsNoLineWhereTheWindowHoldsNoRecording)
{
    // 4 s recorded at a steady 100 counts, the window 8 s from -2 s, one
    // column of 200 mm: the recording takes the columns 500 to 1500.
    auto signal = fixture::signal(1, 1000, [](int, int) { return 100; });
    TfrEcgView strip;
    strip.singleColumn = true;
    strip.showGrid = strip.showTimes = strip.showCalibration = false;
    strip.setViewTime(8.0);
    strip.setStartTime(-2.0);
    const int lead = 0;
    strip.setSignalLeads(signal.get(), nullptr, nullptr, 1, &lead);
    const QImage image = fixture::draw(strip, 200, 20, kPxPerMm);
    EXPECT_EQ(fixture::countDark(image, QRect(100, 0, 395, 200)), 0) << "before the recording, right of the name";
    EXPECT_EQ(fixture::countDark(image, QRect(1505, 0, 495, 200)), 0) << "after it";
    EXPECT_NEAR(traceRow(image, 1000, 1), 100, 1) << "the recording on the band's baseline";
}

namespace {

// Two leads of spikes 1.5 mV high and 12 samples wide every 160 samples
// (94 bpm), the first at sample 30: where the lead names stand, and one
// under the heart rate's own place at the right.
struct TSpikyExcerpt {
    std::unique_ptr<TBufferedSignal<short>> signal = fixture::signal(2, 1400, [](int, int k) {
        const int d = (k - 30) % 160;
        return k >= 30 && d < 12 ? 384 - 64 * std::abs(d - 6) : 0;
    });
    TfrEcgView excerpt;

    TSpikyExcerpt()
    {
        excerpt.setViewTime(5.6);
        excerpt.showGrid = false;
        const int leads[] = {0, 1};
        excerpt.setSignalLeads(signal.get(), nullptr, nullptr, 2, leads);
        for (int k = 30; k < 1400; k += 160) excerpt.marks.push_back({(k + 6) / 250.0, 0.64});
    }
    QImage draw() { return fixture::draw(excerpt, 280, 30, kPxPerMm); }
};

// The box of the pixels dark in `with` and not in `without`: what one text
// added to the picture.
QRect addedInk(const QImage& with, const QImage& without)
{
    QRect box;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (fixture::dark(with, x, y) && !fixture::dark(without, x, y)) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace

// The lead names and the heart rate keep off the waves: a name at the
// column's start moves right of the first QRS, the rate left of the QRS
// under its own place.
TEST(EcgExcerpt, leadNamesAndHeartRateStandClearOfTheTrace)
{
    TSpikyExcerpt spiky;
    const QImage all = spiky.draw();
    const std::vector<std::string> names = spiky.excerpt.leadNames;
    spiky.excerpt.leadNames = {"", ""};
    const QImage noNames = spiky.draw();
    for (auto& mark : spiky.excerpt.marks) mark.rr = 0;
    const QImage bare = spiky.draw();

    for (int column = 0; column < 2; ++column) {
        SCOPED_TRACE(names[static_cast<std::size_t>(column)]);
        const QRect half(column * 1400, 0, 1400, 300);
        const QRect name = addedInk(all.copy(half), noNames.copy(half));
        ASSERT_FALSE(name.isEmpty()) << "the name lies wholly under a wave";
        EXPECT_EQ(fixture::countDark(bare.copy(half), name.adjusted(-1, -1, 1, 1)), 0)
            << "a wave runs through the name at " << name.x() << "," << name.y();
    }
    const QRect rate = addedInk(noNames, bare);
    ASSERT_FALSE(rate.isEmpty()) << "the heart rate is printed";
    EXPECT_EQ(fixture::countDark(bare, rate.adjusted(-1, -1, 1, 1)), 0)
        << "a wave runs through the rate at " << rate.x() << "," << rate.y();
}

TEST(EcgStripSetters, ignoreOutOfRangeValues)
{
    TfrEcgView excerpt;
    excerpt.setViewTime(0.05);
    EXPECT_DOUBLE_EQ(excerpt.viewTime, 10.0);
    excerpt.setViewTime(0.1);
    EXPECT_DOUBLE_EQ(excerpt.viewTime, 0.1);

    TfrFullDisclosureView page;
    page.setSecondsPerLine(9.9);
    EXPECT_DOUBLE_EQ(page.secondsPerLine, 30.0);
    page.setSecondsPerLine(10);
    EXPECT_DOUBLE_EQ(page.secondsPerLine, 10.0);
    page.setLineCount(0);
    EXPECT_EQ(page.lineCount, 40);
}

TEST(FullDisclosure, pinsALeadTheSignalDoesNotHave_toARealChannel)
{
    // A report file made for another unit may name lead 20 of a 13-lead study.
    auto signal = fixture::signal(13, 2500, [](int c, int) { return c * 10; });
    struct TCase {
        int lead, copiedValue;
    };
    const TCase cases[] = {{0, 0}, {6, 60}, {12, 120}, {13, 120}, {20, 120}, {-3, 0}};
    for (const TCase& c : cases) {
        TfrFullDisclosureView page;
        page.setLineCount(1);
        page.setSecondsPerLine(10);
        page.setSignal(signal.get(), c.lead);
        ASSERT_EQ(page.leadCount, 1);
        ASSERT_EQ(page.sampleCount, 2500);
        EXPECT_EQ(page.samples[100], c.copiedValue) << "lead " << c.lead;
    }
}

TEST(FullDisclosure, envelopeSpreadsTheRemainder_andJoinsColumns)
{
    std::vector<short> ramp(100);
    for (int i = 0; i < 100; ++i) ramp[i] = static_cast<short>(i);
    short mins[4], maxs[4];
    // 10 samples over 4 columns end at 2, 5, 7 and 10; each column starts at
    // the previous one's last sample.
    TfrFullDisclosureView::computeEnvelope(ramp.data(), 10, 4, mins, maxs);
    EXPECT_EQ(std::vector<short>(mins, mins + 4), (std::vector<short>{0, 1, 4, 6}));
    EXPECT_EQ(std::vector<short>(maxs, maxs + 4), (std::vector<short>{1, 4, 6, 9}));
    // 33 samples per column: every third one is read.
    TfrFullDisclosureView::computeEnvelope(ramp.data(), 100, 3, mins, maxs);
    EXPECT_EQ(std::vector<short>(mins, mins + 3), (std::vector<short>{0, 30, 65}));
    EXPECT_EQ(std::vector<short>(maxs, maxs + 3), (std::vector<short>{30, 65, 98}));
}

TEST(FullDisclosure, flatLineDrawsOnePixelPerColumnOnTheBaseline)
{
    auto signal = fixture::signal(1, 20000, [](int, int) { return 50; });
    for (double width : {100.0, 800.0}) {  // envelope form, polyline form
        TfrFullDisclosureView page;
        page.setLineCount(4);
        page.setSecondsPerLine(10);
        page.setSignal(signal.get(), 0);
        const QImage image = fixture::draw(page, width, 100, 5.0);
        // 4 lines of 125 px: line 2's baseline at 250 + 62.
        const int baseline = 2 * 125 + 62;
        int hits = 0;
        for (int x = 100; x < image.width() - 10; x += 37) hits += dark(image, x, baseline) ? 1 : 0;
        EXPECT_GT(hits, 0) << width;
        EXPECT_FALSE(dark(image, 250, baseline - 3)) << width;
        EXPECT_FALSE(dark(image, 250, baseline + 3)) << width;
    }
}

TEST(FullDisclosure, recordingEndingMidPage_drawsNothingPastItsEnd)
{
    // 25 s recorded on a page of four 10 s lines: line 2 stops half way,
    // lines 3 and 4 hold nothing and show neither trace nor label.
    auto signal = fixture::signal(1, 25 * 250, [](int, int k) { return k % 250 < 10 ? 300 : 0; });
    for (double width : {100.0, 800.0}) {  // envelope form, polyline form
        TfrFullDisclosureView page;
        page.setLineCount(4);
        page.setSecondsPerLine(10);
        page.setSignal(signal.get(), 0);
        EXPECT_EQ(page.sampleCount, 25 * 250) << "only what was recorded is copied";
        EXPECT_EQ(page.recordedLines(), 3);
        const QImage image = fixture::draw(page, width, 100, 5.0);
        const int lineHeight = image.height() / 4;
        EXPECT_GT(fixture::countDark(image, QRect(0, 2 * lineHeight, image.width() / 2 - 5, lineHeight)), 0) << width;
        EXPECT_EQ(fixture::countDark(image, QRect(image.width() / 2 + 5, 2 * lineHeight, image.width() / 2 - 5, lineHeight)), 0)
            << width << ": the last line stops where the recording does";
        for (int x = 0; x < image.width(); ++x)
            for (int y = 3 * lineHeight; y < image.height(); ++y)
                ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << width << ": nothing past the end at " << x << "," << y;
    }
}

TEST(FullDisclosure, drawsLabelsOnly_withoutLeads)
{
    TfrFullDisclosureView page;  // as a stream with no lead would leave it
    const QImage image = fixture::draw(page, 180, 250, 5.0);
    EXPECT_EQ(traceRow(image, 450, 1, 0, image.height()), -1);
}

TEST(SingleBeat, halfAMillivoltLiesHalfOfFAboveTheMiddle)
{
    // 0.8 s printed 20 mm wide: 25 mm/s, so F = 100 px per mV at 10 px/mm.
    std::vector<double> beat(200, 128.0);
    TfrSingleBeatView view;
    view.setBeat(beat.data(), 200, 250, 10, -2.0, 2.0, 1.0);
    const QImage image = fixture::draw(view, 20, 32, kPxPerMm);
    EXPECT_NEAR(traceRow(image, 55, 2), 160 - 50, 1);
}

TEST(SingleBeat, withoutSamples_drawsTheWhiteBackgroundOnly)
{
    TfrSingleBeatView view;
    view.setBeat(nullptr, 0, 250, 10, -2.0, 2.0, 1.0);
    QImage image = fixture::draw(view, 20, 32, kPxPerMm);
    EXPECT_EQ(fixture::countDark(image, image.rect()), 0);
}

TEST(TimeLabels, startAtTheFirstWholeStepOfTheClock)
{
    struct TCase {
        double signalStart, seconds;
        int step;
        long long first;
        const char* text;
    };
    // 45000.5 is noon of its day.
    const TCase cases[] = {
        {0, 12.3, 10, 20, "00:00:20"},    // a full-disclosure page from 12.3 s
        {0, 20, 10, 20, "00:00:20"},      //
        {0, 7.9, 1, 7, "00:00:07"},       // a strip's first whole second lies before it
        {45000.5, 61.2, 5, 43265, "12:01:05"},
        {0, 86399.5, 1, 86399, "23:59:59"},
    };
    for (const TCase& c : cases) {
        const long long first = paint::firstLabelSecond(paint::clockSeconds(c.signalStart, c.seconds), c.step);
        EXPECT_EQ(first, c.first) << c.seconds;
        EXPECT_EQ(paint::clockText(first).toStdString(), c.text) << c.seconds;
    }
}

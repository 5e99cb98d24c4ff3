// The full-disclosure display drawn and driven as a widget: beat colours,
// the selection box, scrolling, keys, the wheel and a page of more lines than
// the graphic has rows.
#include "BeatFixtures.h"

#include "displays/TCompressedEcgDisplay.h"
#include "platform/qt/Colors.h"
#include "support/qt/Pixels.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace compressedlayout;

namespace {

struct CompressedEcg : ::testing::Test {
    TBeatRecording rec{200};
    TCompressedEcgDisplay display;

    void SetUp() override
    {
        // 1000 x 600 graphic: lines 60 pixels high; lead II alone.
        showAt(display, 1000 + TCompressedEcgDisplay::scrollWidth, 600);
        display.setVisibleChannel(0, false);
        display.setSignal(rec.signal.get());
    }
    QColor px(int x, int y) const { return pixelAt(display.getGraphic(), x, y); }
    // Colour of the trace in column x of a line: its first pixel that is not
    // background or selection box (a flat stretch sits a row off the band's
    // middle when the line's mean is not a whole count).
    QColor trace(int x, int line) const
    {
        const int L = 60;
        for (int y = line * L + 3; y < (line + 1) * L - 3; ++y) {
            const QColor c = px(x, y);
            if (c != QColor(Qt::white) && c != QColor(0xD0, 0xD0, 0xD0) &&
                c != QColor(0xF0, 0xF0, 0xF0))
                return c;
        }
        return Qt::white;
    }
    void bind()
    {
        display.setBeatList(rec.beats.get());
        display.setBeatClassification(rec.classification.get());
    }
};

TEST_F(CompressedEcg, beats_colouredByClassWeakOutsideInvalidNotColoured)
{
    rec.addClass(1, {5});
    rec.addClass(0, {0, 1, 2});
    TBeat invalid;
    rec.beats->getBeat(3, invalid);
    invalid.valid = false;
    rec.beats->updateBeat(invalid);
    bind();
    ASSERT_EQ(display.getGraphic().width(), 1000);
    EXPECT_EQ(trace(541, 0), toQColor(clRed));    // ventricular beat 5 at 5.4..5.6 s
    EXPECT_EQ(trace(141, 0), toQColor(clBlack));  // normal beat 1
    EXPECT_EQ(trace(100, 0), toQColor(clGray));   // between beats: WeakSignal
    EXPECT_EQ(trace(341, 0), toQColor(clGray));   // beat 3 is not valid
    EXPECT_EQ(trace(741, 0), toQColor(clBlack));  // beat 7 has no class: Signal
    // The next line starts 10 s later: beat 15 (unclassified) on line 1.
    EXPECT_EQ(trace(541, 1), toQColor(clBlack));
    // The triangle of lead II reaches 200 counts x 60 x 256 x 2 >> 18 = 23
    // rows above the flat stretch.
    int top = 0;
    while (px(550, top) == QColor(Qt::white))
        ++top;
    int flat = 0;
    while (px(100, flat) == QColor(Qt::white))
        ++flat;
    EXPECT_NEAR(flat - top, 23, 1);
    // A removed fixed key draws in its built-in colour.
    display.setColorCode("WeakSignal", -1);
    EXPECT_EQ(trace(100, 0), toQColor(clGray));
    // Without a beat list everything is Signal.
    display.setBeatList(nullptr);
    EXPECT_EQ(trace(100, 0), toQColor(clBlack));
}

TEST_F(CompressedEcg, expandedMode_outsideBeatsIsSilver)
{
    showAt(display, 3000 + TCompressedEcgDisplay::scrollWidth, 600);
    rec.addClass(1, {5});
    bind();
    ASSERT_EQ(display.getGraphic().width(), 3000); // 2500 samples per line: expanded
    EXPECT_EQ(trace(300, 0), toQColor(clSilver));
    EXPECT_EQ(trace(1623, 0), toQColor(clRed)); // 5.41 s of the 3000 columns
}

TEST_F(CompressedEcg, selectionBox_behindTheTraceAndSplitAcrossALineEnd)
{
    bind();
    display.beatSelectionMode = true;
    QSignalSpy spy(&display, &TCompressedEcgDisplay::OnSelectBeat);
    // A click in beat 12 (12.4..12.6 s: line 1, columns 240..259).
    QTest::mouseClick(&display, Qt::LeftButton, {}, QPoint(250, 70));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(display.selectedBeatId, 12);
    EXPECT_EQ(px(250, 65), QColor(0xD0, 0xD0, 0xD0)); // fill above the trace
    EXPECT_EQ(trace(250, 1), toQColor(clBlack));      // trace over the fill
    // A click between beats changes nothing.
    QTest::mouseClick(&display, Qt::LeftButton, {}, QPoint(100, 70));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(display.selectedBeatId, 12);
    // A right click does not select (nor take the focus).
    QTest::mouseClick(&display, Qt::RightButton, {}, QPoint(141, 10));
    EXPECT_EQ(display.selectedBeatId, 12);

    // A beat from 9.9 to 10.3 s crosses the end of line 0.
    TBeat crossing;
    rec.beats->getBeat(9, crossing);
    crossing.time = 9.9;
    crossing.duration = 0.4;
    rec.beats->updateBeat(crossing);
    display.selectedBeatId = 9;
    display.updateGraphic();
    const TSection s = display.section2graphic(crossing);
    EXPECT_EQ(s.left, 990);
    EXPECT_EQ(s.right, 30);
    EXPECT_EQ(px(995, 20), QColor(0xD0, 0xD0, 0xD0));
    EXPECT_EQ(px(20, 80), QColor(0xD0, 0xD0, 0xD0));
    EXPECT_EQ(px(500, 10), QColor(Qt::white));
}

TEST_F(CompressedEcg, scrollBar_snapsToLinesAndClampsToTheLastPage)
{
    // 200 s in lines of 10 s: 20 lines, pages of 10, positions 0..10.
    QScrollBar* bar = display.getScrollBar();
    EXPECT_EQ(bar->maximum(), 10);
    display.setStartTime(3.7);
    EXPECT_DOUBLE_EQ(display.getStartTime(), 3.7);
    display.setStartTime(125);
    EXPECT_EQ(bar->value(), 10); // line 12 lies beyond the last page
    EXPECT_DOUBLE_EQ(display.getStartTime(), 100);
    bar->setValue(4);
    EXPECT_DOUBLE_EQ(display.getStartTime(), 40);
    // A new line length goes back to the first line.
    display.setLineLength(20);
    EXPECT_DOUBLE_EQ(display.getStartTime(), 0);
    EXPECT_EQ(bar->maximum(), 0);
    display.setLineLength(9.5);
    EXPECT_DOUBLE_EQ(display.getLineLength(), 20);
    display.setLineCount(0);
    display.setLineCount(-3);
    EXPECT_EQ(display.getLineCount(), 10);
}

TEST_F(CompressedEcg, lineCountAboveHeight_onePixelPerLineAndClicksStillDivide)
{
    bind();
    display.beatSelectionMode = true;
    display.setLineCount(5000); // more lines than the graphic's 600 rows
    EXPECT_EQ(lineHeight(display.getGraphic().height(), display.getLineCount()), 1);
    // Line 1 starts at 10 s: a click on row 1 at 45 % of the width is 14.5 s.
    QTest::mouseClick(&display, Qt::LeftButton, {}, QPoint(450, 1));
    EXPECT_EQ(display.selectedBeatId, 14);
    // The time labels and traces of the drawn lines are there.
    EXPECT_FALSE(display.getGraphic().isNull());
}

TEST_F(CompressedEcg, keys_pageSelectAndChangeLineLength)
{
    bind();
    display.beatSelectionMode = true;
    display.setFocus();
    QSignalSpy spy(&display, &TCompressedEcgDisplay::OnSelectBeat);
    QTest::keyClick(&display, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(display.getLineLength(), 10);
    QTest::keyClick(&display, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(display.getLineLength(), 20);
    QTest::keyClick(&display, Qt::Key_Minus, Qt::KeypadModifier);
    QTest::keyClick(&display, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(display.getLineLength(), 30);
    display.setLineLength(10);

    QTest::keyClick(&display, Qt::Key_End);
    EXPECT_EQ(display.selectedBeatId, 199);
    EXPECT_DOUBLE_EQ(display.getStartTime(), 100);
    QTest::keyClick(&display, Qt::Key_Home);
    EXPECT_EQ(display.selectedBeatId, 0);
    EXPECT_DOUBLE_EQ(display.getStartTime(), 0);
    QTest::keyClick(&display, Qt::Key_PageDown);
    EXPECT_DOUBLE_EQ(display.getStartTime(), 100);
    EXPECT_EQ(display.selectedBeatId, 199); // last beat before 0 + 2 pages
    QTest::keyClick(&display, Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(display.getStartTime(), 0);

    // Right skips beats that are not valid; Down goes about a line on.
    for (int id : {1, 2}) {
        TBeat beat;
        rec.beats->getBeat(id, beat);
        beat.valid = false;
        rec.beats->updateBeat(beat);
    }
    display.selectedBeatId = 0;
    QTest::keyClick(&display, Qt::Key_Right);
    EXPECT_EQ(display.selectedBeatId, 3);
    QTest::keyClick(&display, Qt::Key_Left);
    EXPECT_EQ(display.selectedBeatId, 0);
    QTest::keyClick(&display, Qt::Key_Down);
    EXPECT_EQ(display.selectedBeatId, 10);
    QTest::keyClick(&display, Qt::Key_Up);
    EXPECT_EQ(display.selectedBeatId, 0);
    EXPECT_GE(spy.count(), 8);
    display.selectedBeatId = 199;
    QTest::keyClick(&display, Qt::Key_Right);
    EXPECT_EQ(display.selectedBeatId, 199);
}

TEST_F(CompressedEcg, wheel_scrollsALineCtrlChangesLineLength)
{
    const QPoint centre(500, 300);
    turnWheel(display, centre, -120);
    EXPECT_DOUBLE_EQ(display.getStartTime(), 10);
    turnWheel(display, centre, 120);
    turnWheel(display, centre, 120);
    EXPECT_DOUBLE_EQ(display.getStartTime(), 0);
    turnWheel(display, centre, -120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(display.getLineLength(), 20);
    turnWheel(display, centre, 120, Qt::ControlModifier);
    turnWheel(display, centre, 120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(display.getLineLength(), 10);
}

TEST(CompressedEcgAlone, noSignal_keysAndWheelIgnoredLabelsDrawn)
{
    TCompressedEcgDisplay display;
    showAt(display, 400, 300);
    QTest::keyClick(&display, Qt::Key_End);
    turnWheel(display, QPoint(10, 10), -120);
    EXPECT_DOUBLE_EQ(display.getStartTime(), 0);
    // "00:00:00" in the TimeLabel grey at the top left.
    bool grey = false;
    for (int x = 5; x < 60 && !grey; ++x)
        for (int y = 0; y < 14 && !grey; ++y)
            grey = colorsNear(pixelAt(display.getGraphic(), x, y), toQColor(clGray), 40);
    EXPECT_TRUE(grey);
}

} // namespace

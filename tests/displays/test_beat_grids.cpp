// The two beat grids drawn and driven as widgets: class order and filter,
// templates and beat windows, marks with Ctrl/Shift/double clicks, keys,
// wheel, and what happens when the classification changes under them.
#include "BeatFixtures.h"

#include "displays/TBeatClassDisplay.h"
#include "displays/TBeatSelectionDisplay.h"
#include "platform/qt/Colors.h"
#include "support/qt/Pixels.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace beatgrid;

namespace {

// Centre of cell k of a 15-column grid of 50-pixel cells, top row 0.
QPoint cellCentre(int k, int columns = 15, int cellSize = 50)
{
    return QPoint((k % columns) * cellSize + cellSize / 2, (k / columns) * 2 * cellSize + cellSize);
}

bool cellHas(const QImage& image, int k, const QColor& colour, int columns = 15, int cellSize = 50)
{
    const int x0 = (k % columns) * cellSize, y0 = (k / columns) * 2 * cellSize;
    for (int y = y0 + 3; y < y0 + 2 * cellSize - 3; ++y)
        for (int x = x0 + 3; x < x0 + cellSize - 3; ++x)
            if (pixelAt(image, x, y) == colour)
                return true;
    return false;
}

struct ClassGrid : ::testing::Test {
    TBeatRecording rec{60};
    TBeatClassDisplay grid;
    TBeatClass* normal = nullptr;
    TBeatClass* ventricular = nullptr;
    TBeatClass* small = nullptr;

    void SetUp() override
    {
        std::initializer_list<int> many = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
        small = rec.addClass(0, {40, 41});
        ventricular = rec.addClass(1, {30, 31, 32, 33, 34});
        normal = rec.addClass(0, many);
        showAt(grid, 780 + TBeatGridDisplay::scrollWidth, 600);
        grid.setColorCode("Ventricular", clRed);
        grid.setBeatClassification(rec.classification.get());
    }
    const QImage& image() const { return grid.getGraphic(); }
};

TEST_F(ClassGrid, list_largestFirstAndFilteredByFullLabel)
{
    EXPECT_EQ(grid.getClassList(),
              (std::vector<int>{normal->getId(), ventricular->getId(), small->getId()}));
    EXPECT_EQ(grid.selectedClassId, normal->getId());
    EXPECT_EQ(grid.getGeometry(), (TGridGeometry{15, 6, 1}));

    QSignalSpy spy(&grid, &TBeatClassDisplay::OnSelectClass);
    grid.setSelectedTypeLabel("ventricular");
    EXPECT_EQ(grid.getClassList(), (std::vector<int>{ventricular->getId()}));
    EXPECT_EQ(grid.selectedClassId, ventricular->getId());
    EXPECT_EQ(spy.count(), 1);
    grid.setSelectedTypeLabel("ventricular");
    EXPECT_EQ(spy.count(), 1);
    // A label no class has empties the grid: no class is current.
    grid.setSelectedTypeLabel("---");
    EXPECT_TRUE(grid.getClassList().empty());
    EXPECT_EQ(grid.selectedClassId, -1);
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ControlModifier, cellCentre(0));
    EXPECT_EQ(grid.getMultipleSelectionCount(), 0);
    EXPECT_EQ(grid.selectedClassId, -1);
}

TEST_F(ClassGrid, draw_templatesInClassColourCountsAndCurrentCell)
{
    EXPECT_TRUE(cellHas(image(), 1, toQColor(clRed)));   // ventricular template
    EXPECT_FALSE(cellHas(image(), 0, toQColor(clRed)));
    EXPECT_TRUE(cellHas(image(), 0, toQColor(clBlack))); // normal: no colour code, black
    // Current cell 0: filled 0xF0F0F0 away from its trace and count.
    EXPECT_EQ(pixelAt(image(), 4, 95), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(pixelAt(image(), 54, 95), QColor(Qt::white));
    // Cell borders in silver.
    EXPECT_EQ(pixelAt(image(), 100, 150), toQColor(clSilver));
    // The beat count in grey at the top right of the cell.
    bool grey = false;
    for (int x = 30; x < 50 && !grey; ++x)
        for (int y = 2; y < 16 && !grey; ++y)
            grey = colorsNear(pixelAt(image(), x, y), toQColor(clGray), 60);
    EXPECT_TRUE(grey);
}

TEST_F(ClassGrid, clicks_ctrlTogglesShiftMarksRunDoubleClickClears)
{
    QSignalSpy spy(&grid, &TBeatClassDisplay::OnSelectClass);
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ControlModifier, cellCentre(2));
    EXPECT_EQ(grid.getMultipleSelectionCount(), 1);
    EXPECT_EQ(grid.getCurrentCell(), 2);
    EXPECT_EQ(grid.selectedClassId, small->getId());
    EXPECT_EQ(pixelAt(image(), 54, 95), QColor(Qt::white));            // cell 1 unmarked
    EXPECT_EQ(pixelAt(image(), 104, 95), QColor(0xF0, 0xF0, 0xF0)); // cell 2 current
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ControlModifier, cellCentre(2));
    EXPECT_EQ(grid.getMultipleSelectionCount(), 0);

    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ShiftModifier, cellCentre(0));
    int ids[3] = {0, 0, 0};
    EXPECT_EQ(grid.getMultipleSelectionCount(), 3);
    grid.getMultipleSelectionClasses(ids);
    EXPECT_EQ(ids[2], small->getId());
    // Marked cells other than the current one are filled 0xE8E8E8.
    EXPECT_EQ(pixelAt(image(), 54, 95), QColor(0xE8, 0xE8, 0xE8));
    // Shift+click on the current cell leaves no mark.
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ShiftModifier, cellCentre(0));
    EXPECT_EQ(grid.getMultipleSelectionCount(), 0);

    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ControlModifier, cellCentre(1));
    QTest::mouseDClick(&grid, Qt::LeftButton, {}, cellCentre(1));
    EXPECT_EQ(grid.getMultipleSelectionCount(), 0);
    // An empty place after the last cell selects the last cell.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(400, 350));
    EXPECT_EQ(grid.getCurrentCell(), 2);
    EXPECT_GE(spy.count(), 3);
}

TEST_F(ClassGrid, keysAndWheel_moveTheCurrentCellAndChangeTheCellSize)
{
    grid.setFocus();
    QSignalSpy spy(&grid, &TBeatClassDisplay::OnSelectClass);
    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_EQ(grid.selectedClassId, ventricular->getId());
    QTest::keyClick(&grid, Qt::Key_End);
    EXPECT_EQ(grid.getCurrentCell(), 2);
    QTest::keyClick(&grid, Qt::Key_End);
    EXPECT_EQ(spy.count(), 2);
    QTest::keyClick(&grid, Qt::Key_Home);
    EXPECT_EQ(grid.getCurrentCell(), 0);

    QTest::keyClick(&grid, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(grid.getCellSize(), 60);
    grid.setCellSize(35);
    grid.setCellSize(105);
    EXPECT_EQ(grid.getCellSize(), 60);
    turnWheel(grid, QPoint(10, 10), 120, Qt::ControlModifier);
    turnWheel(grid, QPoint(10, 10), 120, Qt::ControlModifier);
    turnWheel(grid, QPoint(10, 10), 120, Qt::ControlModifier);
    turnWheel(grid, QPoint(10, 10), 120, Qt::ControlModifier);
    turnWheel(grid, QPoint(10, 10), 120, Qt::ControlModifier);
    EXPECT_EQ(grid.getCellSize(), 100);
    QTest::keyClick(&grid, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(grid.getCellSize(), 90);
}

TEST_F(ClassGrid, rebuild_afterDeletingClassesClampsTheCurrentCellAndMarks)
{
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_End);
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ControlModifier, cellCentre(2));
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ControlModifier, cellCentre(1));
    ASSERT_EQ(grid.getCurrentCell(), 1);
    QTest::keyClick(&grid, Qt::Key_End);
    ASSERT_EQ(grid.getCurrentCell(), 2);
    ASSERT_EQ(grid.getMultipleSelectionCount(), 2);

    // The host deletes the two smaller classes and redraws.
    rec.classification->deleteClass(small->getId());
    rec.classification->deleteClass(ventricular->getId());
    grid.updateGraphic();
    EXPECT_EQ(grid.getCurrentCell(), 0);
    EXPECT_EQ(grid.selectedClassId, normal->getId());
    EXPECT_EQ(grid.getMultipleSelectionCount(), 0);
    int ids[2] = {-7, -7};
    grid.getMultipleSelectionClasses(ids);
    EXPECT_EQ(ids[0], -7);
    // Keys work from the clamped cell.
    QTest::keyClick(&grid, Qt::Key_Left);
    EXPECT_EQ(grid.getCurrentCell(), 0);
}

// The host's edit changes the counts the grid sorts by while its classes
// stay: the frame goes with its class to the cell the sort now gives it,
// scrolled into view (one cell shows at a time here), and the class the host
// acts on stays the one it chose. The marks stay on the classes marked, and
// a marked class that is gone loses its mark.
TEST(ClassGridReordered, frameAndMarksFollowTheirClasses)
{
    enum { Normal, Ventricular, Small };
    const struct {
        const char* edit;
        int framed;
        std::function<void(TBeatRecording&, TBeatClass* const*)> change;
        int cell;
        std::vector<int> marked;
        // The marked classes after the edit, in cell order.
        std::vector<int> stillMarked;
    } cases[] = {
        {"the framed class loses beats and sorts last", Normal,
         [](TBeatRecording&, TBeatClass* const* c) {
             for (int id = 0; id < 19; ++id)
                 c[Normal]->removeBeat(id);
         },
         2, {Ventricular, Small}, {Ventricular, Small}},
        {"a class after it gains beats and sorts before it", Ventricular,
         [](TBeatRecording&, TBeatClass* const* c) {
             for (int id : {42, 43, 44, 45})
                 c[Small]->addBeat(id);
         },
         2, {Normal, Small}, {Normal, Small}},
        {"a class before it is deleted", Ventricular,
         [](TBeatRecording& rec, TBeatClass* const* c) { rec.classification->deleteClass(c[Normal]->getId()); },
         0, {Normal, Small}, {Small}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        TBeatRecording rec{60};
        TBeatClass* const classes[] = {rec.addClass(0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}),
                                       rec.addClass(1, {30, 31, 32, 33, 34}), rec.addClass(0, {40, 41})};
        TBeatClassDisplay grid;
        showAt(grid, 50 + TBeatGridDisplay::scrollWidth, 100);
        grid.setBeatClassification(rec.classification.get());
        ASSERT_EQ(grid.getGeometry(), (TGridGeometry{1, 1, 3}));
        // Each marked with a Ctrl+click on its cell, scrolled into view.
        for (int m : c.marked) {
            grid.getScrollBar()->setValue(m);
            ASSERT_EQ(grid.getTopRow(), m);
            QTest::mouseClick(&grid, Qt::LeftButton, Qt::ControlModifier, cellCentre(0));
        }
        std::vector<int> stillMarked;
        for (int m : c.stillMarked)
            stillMarked.push_back(classes[m]->getId());
        const int id = classes[c.framed]->getId();
        grid.setSelectedClassId(id);
        grid.showSelection();
        ASSERT_EQ(grid.getCurrentCell(), c.framed);

        QSignalSpy spy(&grid, &TBeatClassDisplay::OnSelectClass);
        c.change(rec, classes);
        grid.updateGraphic();
        EXPECT_EQ(grid.getClassList().at(static_cast<size_t>(c.cell)), id);
        EXPECT_EQ(grid.getCurrentCell(), c.cell);
        EXPECT_EQ(grid.selectedClassId, id);
        EXPECT_EQ(spy.count(), 0);
        EXPECT_EQ(grid.getTopRow(), c.cell);
        EXPECT_EQ(grid.getScrollBar()->value(), c.cell);
        EXPECT_EQ(pixelAt(grid.getGraphic(), 4, 95), QColor(0xF0, 0xF0, 0xF0)) << "the frame is drawn";
        std::vector<int> marked(static_cast<size_t>(grid.getMultipleSelectionCount()), -7);
        grid.getMultipleSelectionClasses(marked.data());
        EXPECT_EQ(marked, stillMarked);
    }
}

TEST(ClassGridAlone, noClassification_whiteAndInert)
{
    TBeatClassDisplay grid;
    showAt(grid, 300, 300);
    QTest::keyClick(&grid, Qt::Key_End);
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 20));
    EXPECT_EQ(grid.getMultipleSelectionCount(), 0);
    EXPECT_EQ(grid.selectedClassId, -1);
    EXPECT_EQ(pixelAt(grid.getGraphic(), 50, 100), QColor(Qt::white));
}

struct BeatGrid : ::testing::Test {
    TBeatRecording rec{60};
    TBeatSelectionDisplay grid;
    TBeatClass* ventricular = nullptr;

    void SetUp() override
    {
        ventricular = rec.addClass(1, {10, 11, 12, 13, 14});
        showAt(grid, 780 + TBeatGridDisplay::scrollWidth, 600);
        grid.setColorCode("Ventricular", clRed);
        grid.setBeatClassification(rec.classification.get());
    }
    const QImage& image() const { return grid.getGraphic(); }
};

TEST_F(BeatGrid, pattern_halfSecondFromAFifthBeforeTheFiducialPoint)
{
    grid.setSelectedClassId(ventricular->getId());
    TBeat beat;
    rec.beats->getBeat(12, beat);
    const Vector p = grid.getBeatPattern(beat, 1);
    ASSERT_EQ(p.size, 125);
    // The triangle's apex (fiducial 12.5 s) is sample 25 of the window.
    EXPECT_EQ(std::max_element(p.data, p.data + p.size) - p.data, 25);
    EXPECT_NEAR(p.sumOfSquares(), 1.0, 1e-9);
    EXPECT_NEAR(p.mean(), 0.0, 1e-9);
}

TEST_F(BeatGrid, draw_tracesInClassColourAndRRLabels)
{
    QSignalSpy spy(&grid, &TBeatSelectionDisplay::OnSelectBeat);
    grid.setSelectedClassId(ventricular->getId());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(grid.selectedBeatId, 10);
    EXPECT_TRUE(cellHas(image(), 4, toQColor(clRed)));
    EXPECT_FALSE(cellHas(image(), 5, toQColor(clRed)));
    // RR equal to its mean: a dark green label in the top right corner.
    bool green = false;
    for (int x = 55; x < 100 && !green; ++x)
        for (int y = 2; y < 16 && !green; ++y)
            green = colorsNear(pixelAt(image(), x, y), toQColor(0x007F00), 40);
    EXPECT_TRUE(green);

    grid.setSelectedClassId(-1);
    EXPECT_EQ(grid.getGeometry().totalRows, 0);
    grid.setSelectedClassId(-5);
    EXPECT_EQ(grid.getSelectedClass(), nullptr);
    EXPECT_EQ(grid.selectedBeatId, -1);
    EXPECT_EQ(grid.getMultipleSelectionCount(), 0);
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ControlModifier, cellCentre(0));
    EXPECT_EQ(grid.getMultipleSelectionCount(), 0);
}

TEST_F(BeatGrid, selectedBeatId_followsCellsAndIgnoresOtherClasses)
{
    grid.setSelectedClassId(ventricular->getId());
    grid.setSelectedBeatId(13);
    EXPECT_EQ(grid.getCurrentCell(), 3);
    grid.setSelectedBeatId(40); // not in the class
    EXPECT_EQ(grid.getCurrentCell(), 3);
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ControlModifier, cellCentre(1));
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ControlModifier, cellCentre(4));
    int ids[2] = {0, 0};
    grid.getMultipleSelectionBeats(ids);
    EXPECT_EQ(ids[0], 11);
    EXPECT_EQ(ids[1], 14);
    // The same class again keeps the marks.
    grid.setSelectedClassId(ventricular->getId());
    EXPECT_EQ(grid.getMultipleSelectionCount(), 2);
}

TEST_F(BeatGrid, rebuild_afterBeatsLeaveOrJoinTheClass)
{
    grid.setSelectedClassId(ventricular->getId());
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_End);
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ControlModifier, cellCentre(4));
    ASSERT_EQ(grid.selectedBeatId, 14);
    ASSERT_EQ(grid.getMultipleSelectionCount(), 1);

    // Beats reclassified elsewhere: the class keeps two.
    for (int id : {12, 13, 14})
        ventricular->removeBeat(id);
    grid.updateGraphic();
    EXPECT_EQ(grid.getCurrentCell(), 1);
    EXPECT_EQ(grid.selectedBeatId, 11); // the beat now framed, not the one that left
    EXPECT_EQ(grid.getMultipleSelectionCount(), 0);

    // Beats join: cells beyond the old marks get marks of their own.
    for (int id : {20, 21, 22, 23})
        ventricular->addBeat(id);
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ControlModifier, cellCentre(5));
    EXPECT_EQ(grid.getMultipleSelectionCount(), 1);
    int ids[1] = {0};
    grid.getMultipleSelectionBeats(ids);
    EXPECT_EQ(ids[0], 23);

    // A class left without beats: nothing is current, clicks do nothing.
    for (int id : {10, 11, 20, 21, 22, 23})
        ventricular->removeBeat(id);
    grid.updateGraphic();
    EXPECT_EQ(grid.selectedBeatId, -1);
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ControlModifier, cellCentre(0));
    EXPECT_EQ(grid.getMultipleSelectionCount(), 0);
    QTest::keyClick(&grid, Qt::Key_End);
    EXPECT_EQ(grid.selectedBeatId, -1);
}

TEST_F(BeatGrid, rrLabel_leftOutWhenTheCellIsTooNarrow)
{
    grid.setCellSize(40);
    grid.setSelectedClassId(ventricular->getId());
    const QFontMetrics metrics(grid.font());
    const bool fits = metrics.horizontalAdvance("RR=0.00") < 40;
    bool green = false;
    for (int x = 0; x < 40 && !green; ++x)
        for (int y = 2; y < 16 && !green; ++y)
            green = colorsNear(pixelAt(image(), x, y), toQColor(0x007F00), 40);
    EXPECT_EQ(green, fits);
}

} // namespace

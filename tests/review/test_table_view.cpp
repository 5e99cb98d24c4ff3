// The stage tables of the study window over the recorded demo study: a
// comment the operator typed in the stage edit reads whole, its column
// taking the room the figures leave, on the screens the program is made for
// and in each language.
#include "RecordingFixture.h"

#include "platform/i18n/Translation.h"
#include "review/TFrameTableView.h"
#include "support/Built.h"
#include "support/qt/ItemMeasures.h"
#include "support/qt/StageComments.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>

#include <string>

using recordingtest::TRecordingFixture;

namespace {

class TableView : public TRecordingFixture {
protected:
    // The stage view shown, with the two comments typed in the stage edit
    // into its second and third rows, as the operator types them.
    TFrameTableView* tablesWithTypedComments()
    {
        form->showView("tables");
        auto* tables = view<TFrameTableView>("tables");
        if (!tables) return nullptr;
        const QString comments[] = {stagecomments::kPortuguese, stagecomments::kEnglish};
        for (int row = 1; row <= 2; ++row) {
            tables->lvGeneral->selectRow(row);
            dialogs.expect([&](QDialog& d) {
                d.findChild<QLineEdit*>("edComment")->setText(comments[row - 1]);
                return TScriptedDialogs::acceptThroughDialog(d);
            });
            tables->ActionEdit->trigger();
            EXPECT_TRUE(dialogs.allRun());
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
        }
        return tables;
    }
};

// "Dispneia leve, sem dor …" beside 700 empty pixels at 1920 x 1080 and
// "Mild dyspnoea, no chest …" at 1280 x 800 read whole, and the general
// table leaves no room empty beside them and no figure cut.
TEST_F(TableView, typedCommentsTakeTheRoomTheFiguresLeave)
{
    ASSERT_BUILT(built::catalogue("pt"));
    TFrameTableView* tables = tablesWithTypedComments();
    ASSERT_NE(tables, nullptr);
    ASSERT_FALSE(HasFailure());
    for (const auto& screen : stagecomments::kScreens) {
        SCOPED_TRACE(std::string(screen.language) + " at " + std::to_string(screen.width) + "x" +
                     std::to_string(screen.height));
        i18n::setLanguage(screen.language);
        tables->retranslate();
        window->resize(screen.width, screen.height - 64);
        form->showMaximized();
        QApplication::processEvents();
        ASSERT_TRUE(tables->lvGeneral->isVisible());
        EXPECT_EQ(stagecomments::faults(*tables->lvGeneral, screen).join(" | ").toStdString(), "");
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

// The review opens after a test with the beat data beside the view: on a
// 1100 px screen the figures need all but a little of the table's width,
// on a 1024 px one more than it has at the widths they are set. A comment
// longer than the room gives its room up first, down to a few letters and
// "…", then the figures what they have beyond their texts, rather than any
// figure going behind a horizontal scroll bar.
TEST_F(TableView, figuresStayWholeInViewBesideTheBeatData)
{
    ASSERT_BUILT(built::catalogue("pt"));
    TFrameTableView* tables = tablesWithTypedComments();
    ASSERT_NE(tables, nullptr);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(form->isViewVisible("data"));
    QTableWidget* general = tables->lvGeneral;
    const int comments = textfits::columnHolding(*general, stagecomments::kPortuguese);
    ASSERT_GE(comments, 0);
    const struct {
        const char* language;
        int width, height;
    } screens[] = {{"es", 1024, 768}, {"es", 1100, 768}, {"es", 1280, 800}, {"pt", 1024, 768}, {"en", 1100, 768}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(std::string(screen.language) + " at " + std::to_string(screen.width) + "x" +
                     std::to_string(screen.height));
        i18n::setLanguage(screen.language);
        tables->retranslate();
        window->resize(screen.width, screen.height - 64);
        form->showMaximized();
        QApplication::processEvents();
        ASSERT_TRUE(general->isVisible());
        const int room = general->viewport()->width();
        // The comment does not fit beside the figures: it is cut, and only it.
        int figures = 0;
        for (int c = 0; c < general->columnCount(); ++c)
            if (c != comments) figures += general->columnWidth(c);
        ASSERT_GT(textfits::textWidth(general->font(), stagecomments::kPortuguese), room - figures) << room;
        EXPECT_EQ(textfits::columnsOutOfView(*general, comments).join(" | ").toStdString(), "");
        EXPECT_FALSE(general->horizontalScrollBar()->isVisible());
        EXPECT_GT(general->columnWidth(comments), textfits::textWidth(general->font(), QStringLiteral("…")));
        EXPECT_EQ(textfits::freeTextFaults(*general, comments).join(" | ").toStdString(), "");
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

// A window dragged wider or narrower paints the stage table once a step:
// its comment column follows the width as the table is laid out, not in a
// second pass after the table was drawn.
TEST_F(TableView, aResizePaintsTheStageTableOnce)
{
    TFrameTableView* tables = tablesWithTypedComments();
    ASSERT_NE(tables, nullptr);
    ASSERT_FALSE(HasFailure());
    QTableWidget* general = tables->lvGeneral;
    window->resize(1024, 736);
    form->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(general->isVisible());
    itemmeasures::TPaints paints(general->viewport());
    constexpr int kSteps = 30;
    for (int step = 1; step <= kSteps; ++step) {
        const int width = general->viewport()->width();
        window->resize(1024 + 8 * step, 736);
        QApplication::processEvents();
        ASSERT_GT(general->viewport()->width(), width) << "step " << step;
    }
    EXPECT_LE(paints.count, kSteps);
    const int comments = textfits::columnHolding(*general, stagecomments::kPortuguese);
    ASSERT_GE(comments, 0);
    EXPECT_EQ(textfits::freeTextFaults(*general, comments).join(" | ").toStdString(), "");
}

// A stage edit rebuilds the three tables; the two ST tables behind the
// general one are measured when they are shown, not at every edit, and
// then read whole.
TEST_F(TableView, aStageEditMeasuresOnlyTheTableShown)
{
    form->showView("tables");
    auto* tables = view<TFrameTableView>("tables");
    ASSERT_NE(tables, nullptr);
    QTableWidget* hidden[] = {tables->lvSTLevel, tables->lvSTSlope};
    itemmeasures::TMeasures* measures[2] = {};
    for (int t = 0; t < 2; ++t) {
        ASSERT_TRUE(hidden[t]->isHidden());
        measures[t] = new itemmeasures::TMeasures(*hidden[t]);
    }
    tables->lvGeneral->selectRow(1);
    dialogs.expect([&](QDialog& d) {
        d.findChild<QLineEdit*>("edComment")->setText(stagecomments::kEnglish);
        return TScriptedDialogs::acceptThroughDialog(d);
    });
    tables->ActionEdit->trigger();
    ASSERT_TRUE(dialogs.allRun());
    ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    QApplication::processEvents();
    ASSERT_GE(textfits::columnHolding(*tables->lvGeneral, stagecomments::kEnglish), 0);
    EXPECT_EQ(measures[0]->count, 0);
    EXPECT_EQ(measures[1]->count, 0);
    // Each read whole once shown, in a language whose titles are longer.
    i18n::setLanguage("pt");
    tables->retranslate();
    QToolButton* buttons[] = {tables->btSTLevel, tables->btSTSlope};
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(hidden[t]->objectName().toStdString());
        buttons[t]->click();
        QApplication::processEvents();
        ASSERT_TRUE(hidden[t]->isVisible());
        EXPECT_GT(measures[t]->count, 0);
        EXPECT_EQ(textfits::cutTexts(*hidden[t]).join(" | ").toStdString(), "");
        for (int c = 0; c < hidden[t]->columnCount(); ++c) {
            const int title = hidden[t]->horizontalHeader()->sectionSizeHint(c);
            EXPECT_GE(hidden[t]->columnWidth(c), title) << hidden[t]->horizontalHeaderItem(c)->text().toStdString();
        }
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

}  // namespace

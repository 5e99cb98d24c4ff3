// The stage tables of the study window over the recorded demo study: a
// comment the operator typed in the stage edit reads whole, its column
// taking the room the figures leave, on the screens the program is made for
// and in each language.
#include "RecordingFixture.h"

#include "platform/i18n/Translation.h"
#include "review/TFrameTableView.h"
#include "support/Built.h"
#include "support/qt/StageComments.h"

#include <QLineEdit>
#include <QTableWidget>

#include <string>

using recordingtest::TRecordingFixture;

namespace {

class TableView : public TRecordingFixture {};

// "Dispneia leve, sem dor …" beside 700 empty pixels at 1920 x 1080 and
// "Mild dyspnoea, no chest …" at 1280 x 800 read whole, and the general
// table leaves no room empty beside them and no figure cut.
TEST_F(TableView, typedCommentsTakeTheRoomTheFiguresLeave)
{
    ASSERT_BUILT(built::catalogue("pt"));
    form->showView("tables");
    auto* tables = view<TFrameTableView>("tables");
    ASSERT_NE(tables, nullptr);
    const QString comments[] = {stagecomments::kPortuguese, stagecomments::kEnglish};
    for (int row = 1; row <= 2; ++row) {
        tables->lvGeneral->selectRow(row);
        dialogs.expect([&](QDialog& d) {
            d.findChild<QLineEdit*>("edComment")->setText(comments[row - 1]);
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        tables->ActionEdit->trigger();
        ASSERT_TRUE(dialogs.allRun());
        ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    }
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

}  // namespace

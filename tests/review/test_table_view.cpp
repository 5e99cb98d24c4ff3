// The stage tables of the study window over the recorded demo study: a
// comment the operator typed in the stage edit reads whole, its column
// taking the room the figures leave, on the screens the program is made for
// and in each language.
#include "RecordingFixture.h"

#include "platform/i18n/Translation.h"
#include "review/TFrameTableView.h"
#include "support/Built.h"
#include "support/qt/TextFits.h"

#include <QLineEdit>
#include <QTableWidget>

#include <string>

using recordingtest::TRecordingFixture;

namespace {

class TableView : public TRecordingFixture {};

// "Dispneia leve, sem dor …" beside 700 empty pixels at 1920 x 1080 and
// "Mild dyspnoea, no chest …" at 1280 x 800 read whole, and the general
// table leaves no room empty beside them.
TEST_F(TableView, typedCommentsTakeTheRoomTheFiguresLeave)
{
    ASSERT_BUILT(built::catalogue("pt"));
    form->showView("tables");
    auto* tables = view<TFrameTableView>("tables");
    ASSERT_NE(tables, nullptr);
    const QString comments[] = {QString::fromUtf8("Dispneia leve, sem dor torácica, pernas cansadas"),
                                QString::fromUtf8("Mild dyspnoea, no chest pain, tired legs")};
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
    const struct {
        int width, height;
    } screens[] = {{1280, 800}, {1920, 1080}};
    for (const char* language : {"pt", "en"}) {
        i18n::setLanguage(language);
        tables->retranslate();
        for (const auto& screen : screens) {
            SCOPED_TRACE(std::string(language) + " at " + std::to_string(screen.width) + "x" +
                         std::to_string(screen.height));
            window->resize(screen.width, screen.height - 64);
            form->showMaximized();
            QApplication::processEvents();
            QTableWidget* general = tables->lvGeneral;
            ASSERT_TRUE(general->isVisible());
            EXPECT_EQ(textfits::cutTexts(*general).join(" | ").toStdString(), "");
            EXPECT_EQ(textfits::emptyRoom(*general), 0) << "of " << general->viewport()->width() << " px";
        }
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

}  // namespace

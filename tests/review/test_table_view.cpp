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
// table leaves no room empty beside them and no figure cut.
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
    // The comment each screen was seen to cut beside empty room reads whole
    // there (-1: none asked for); on every screen the table leaves no room
    // empty and cuts no figure.
    const struct {
        const char* language;
        int width, height;
        int whole;
    } cases[] = {{"pt", 1920, 1080, 0}, {"en", 1280, 800, 1}, {"pt", 1280, 800, -1}, {"en", 1920, 1080, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " at " + std::to_string(c.width) + "x" + std::to_string(c.height));
        i18n::setLanguage(c.language);
        tables->retranslate();
        window->resize(c.width, c.height - 64);
        form->showMaximized();
        QApplication::processEvents();
        QTableWidget* general = tables->lvGeneral;
        ASSERT_TRUE(general->isVisible());
        const int commentColumn = textfits::columnHolding(*general, comments[0]);
        ASSERT_GE(commentColumn, 0);
        EXPECT_EQ(textfits::freeTextFaults(*general, commentColumn).join(" | ").toStdString(), "");
        if (c.whole < 0) continue;
        for (const QString& cut : textfits::cutTexts(*general))
            EXPECT_FALSE(cut.startsWith(comments[c.whole])) << cut.toStdString();
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

}  // namespace

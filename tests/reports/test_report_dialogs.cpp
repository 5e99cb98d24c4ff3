// The report options dialog, the report data editor and the letterhead
// editor, driven through their controls.
#include "ReportFormFixture.h"

#include "engine/TErgoProtocol.h"
#include "platform/qt/DiskFullText.h"
#include "platform/qt/TMessageService.h"
#include "reports/forms/TFormInstitutionDataConfig.h"
#include "reports/forms/TFormReportDataEditor.h"
#include "reports/forms/TFormReportOptions.h"
#include "study/TXmlFileErgoReportData.h"
#include "support/Built.h"
#include "support/LockFileAlone.h"
#include "support/TempDir.h"
#include "support/qt/TextFits.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

using namespace reportformtest;

namespace {

// Finds a descendant widget by its object name. A missing widget is recorded as a test failure
// that names it, and null is then returned to the caller.
template <typename T>
T* child(QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

}  // namespace

// A refused factor is said in the operator's language and writes nothing.
TEST_F(TReportFormFixture, optionsDialog_refusedFactorWritesNothing)
{
    // The English case needs the English catalogue, so the test stops here when that catalogue is
    // not built.
    ASSERT_BUILT(built::catalogue("en"));
    const struct {
        const char* language;
        const char* refusal;
    } cases[] = {{"es", "Debe ingresar un número positivo para el factor de amplitud"},
                 {"en", "You must enter a positive number for the amplitude factor"}};
    TErgoStudy& s = open();
    // Each language runs against the same open study, so the options are set again at the top of
    // every pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The language is switched before the dialog is built, so the dialog and its refusal both
        // use that language. The messages are cleared so each case compares only its own texts.
        i18n::setLanguage(c.language);
        messages.clear();
        // The protocol table starts ticked and the click below unticks it. The check after Cancel
        // can then prove that the untick was thrown away.
        s.reportData->setOption("printProtocolTable", "true");
        s.reportData->setOption("printFullDisclosure", "false");
        s.reportData->setOption("fullDisclosureHeightFactor", "1.5");
        TFormReportOptions dialog;
        dialog.setReportData(s.reportData);
        // The callback runs while the dialog is shown modally by dialogs::run. Its return value is
        // the result that run is expected to hand back.
        dialogs.expect([&](QDialog& d) {
            // A real click toggles the box through the same path the operator uses, while
            // setChecked only sets the full disclosure box.
            QTest::mouseClick(child<QCheckBox>(d, "checkPrintProtocolTable"), Qt::LeftButton);
            child<QCheckBox>(d, "checkPrintFullDisclosure")->setChecked(true);
            child<QComboBox>(d, "comboFullDisclosureHeightFactor")->setCurrentText(QStringLiteral("abc"));
            // With "abc" as the factor, OK is refused: one message is shown and the dialog is not
            // closed.
            QTest::mouseClick(child<QPushButton>(d, "btOK"), Qt::LeftButton);
            EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
            QTest::mouseClick(child<QPushButton>(d, "btCancel"), Qt::LeftButton);
            return d.result();
        });
        EXPECT_EQ(dialogs::run(dialog), QDialog::Rejected);
        // Exactly one message is expected, in the current case's language.
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.refusal)});
        EXPECT_EQ(s.reportData->getOption("printProtocolTable"), "true") << "Cancelar after a refusal still cancels";
        EXPECT_EQ(s.reportData->getOption("printFullDisclosure"), "false");
    }
}

// A factor that is no positive number, or whose size no double holds, is
// refused at typing and the study's options keep what they held.
TEST_F(TReportFormFixture, optionsDialog_factorsNoReportDrawsAreRefused)
{
    TErgoStudy& s = open();
    // inf and nan are not finite numbers. 1e999 and 1e-999 lie outside what a double can hold. 0
    // and -0.1 are not positive. Each must be refused in the same way.
    for (const char* typed : {"inf", "nan", "-inf", "1e999", "1e-999", "0", "-0.1"}) {
        SCOPED_TRACE(typed);
        messages.clear();
        s.reportData->setOption("fullDisclosureHeightFactor", "1.5");
        TFormReportOptions dialog;
        dialog.setReportData(s.reportData);
        // The combo's text is captured inside the callback, before Cancel, to prove the typed text
        // is left in place for the operator to correct.
        QString kept;
        dialogs.expect([&](QDialog& d) {
            child<QCheckBox>(d, "checkPrintFullDisclosure")->setChecked(true);
            child<QComboBox>(d, "comboFullDisclosureHeightFactor")->setCurrentText(QString::fromUtf8(typed));
            QTest::mouseClick(child<QPushButton>(d, "btOK"), Qt::LeftButton);
            kept = child<QComboBox>(d, "comboFullDisclosureHeightFactor")->currentText();
            QTest::mouseClick(child<QPushButton>(d, "btCancel"), Qt::LeftButton);
            return d.result();
        });
        EXPECT_EQ(dialogs::run(dialog), QDialog::Rejected);
        // No language is set in this test, so the refusal is expected in Spanish.
        EXPECT_EQ(messages.texts(), QStringList{"Debe ingresar un número positivo para el factor de amplitud"});
        EXPECT_EQ(kept, QString::fromUtf8(typed));
        EXPECT_EQ(s.reportData->getOption("fullDisclosureHeightFactor"), "1.5");
    }
}

TEST_F(TReportFormFixture, optionsDialog_decimalCommaAcceptedAndStoredWithAPoint)
{
    TErgoStudy& s = open();
    // The default starts as true, so the untick below shows up as a change in the stored defaults,
    // not only in the study.
    database->setDefaultReportOption("printSTSlopeTable", "true");
    TFormReportOptions dialog;
    dialog.setReportData(s.reportData);
    dialogs.expect([&](QDialog& d) {
        child<QCheckBox>(d, "checkPrintFullDisclosure")->setChecked(true);
        // The ten-minute page choice is stored as fullDisclosureMinutesPerPage "10".
        QTest::mouseClick(child<QRadioButton>(d, "rbFullDisclosure10minPage"), Qt::LeftButton);
        // The combo's index is stored as written, so index 4 is stored as "4".
        child<QComboBox>(d, "comboFullDisclosurePrintChannelIndex")->setCurrentIndex(4);
        // "2,5" is accepted as two and a half and stored as "2.5", with a point.
        child<QComboBox>(d, "comboFullDisclosureHeightFactor")->setCurrentText(QStringLiteral("2,5"));
        child<QCheckBox>(d, "checkPrintSTSlopeTable")->setChecked(false);
        // The V2 lead box is stored under the key printLead(7).
        child<QCheckBox>(d, "checkPrintLeadV2")->setChecked(false);
        QTest::mouseClick(child<QPushButton>(d, "btOK"), Qt::LeftButton);
        return d.result();
    });
    EXPECT_EQ(dialogs::run(dialog), QDialog::Accepted);
    // A valid factor produces no message at all.
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(s.reportData->getOption("fullDisclosureHeightFactor"), "2.5");
    EXPECT_EQ(s.reportData->getOption("fullDisclosureMinutesPerPage"), "10");
    EXPECT_EQ(s.reportData->getOption("fullDisclosurePrintChannelIndex"), "4");
    EXPECT_EQ(s.reportData->getOption("printLead(7)"), "false");
    EXPECT_EQ(s.reportData->getOption("printSTSlopeTable"), "false");
    // The choices become the starting options of new studies.
    EXPECT_EQ(database->getDefaultReportOption("printSTSlopeTable"), "false");
    EXPECT_EQ(database->getDefaultReportOption("fullDisclosureHeightFactor"), "2.5");
}

// The folder's lock deleted while the dialog is open (a sync tool): the
// study's own options are saved (the lock taken again at its name), but the
// starting options of new studies, read before, are refused and the table
// read again. The operator is told both truthfully, in the program's words,
// and the next start's new study starts from the defaults as stored; OK
// again stores them.
TEST_F(TReportFormFixture, optionsDialog_startingOptionsRefused_saysTheStudysAreSavedAndTheDefaultsNot)
{
    // The road of a lock file that alone guards the folder: one taken away
    // lets another program in.
    const TLockFileAlone lockFileAlone;
    // Opened again on that road.
    database.reset();
    // The database is opened again after the lock mode is chosen, so that it guards the folder
    // with that lone lock file.
    database = std::make_unique<TVclErgoDatabase>(file("database"),
                                                  std::make_unique<TIniConfiguration>(file("config/DB.ini")));
    // The global database pointer is pointed at the new instance so code that reads it sees this
    // database.
    ErgoDatabase = database.get();
    ASSERT_BUILT(built::catalogue("en"));
    const struct {
        const char* language;
        const char* said;
    } cases[] = {
        {"es", "Las opciones del informe se guardaron en este estudio, pero no como opciones iniciales de los estudios "
               "nuevos, que siguen siendo las anteriores.\nEl cambio no se guardó: este programa perdió por un tiempo "
               "el archivo de bloqueo de la base de datos y otro programa pudo modificar la tabla mientras tanto. La "
               "tabla se leyó de nuevo tal como está guardada; repita el cambio."},
        {"en", "The report options were saved in this study, but not as the starting options of new studies, which "
               "stay as they were.\nThe change was not saved: this program lost the database's lock file for a while "
               "and another program may have changed the table meanwhile. The table has been read again as it is "
               "stored; make the change again."},
    };
    const std::string folder = database->getFolder();
    // Each call builds a separate database on the same folder and configuration. Its defaults
    // therefore come from disk, as a later start of the program would read them.
    const auto nextStart = [&] {
        return std::make_unique<TVclErgoDatabase>(folder, std::make_unique<TIniConfiguration>(file("config/DB.ini")));
    };
    TErgoStudy& s = open();
    ASSERT_EQ(database->getDefaultReportOption("printSTSlopeTable"), "true");
    // Unticks the ST slope table and confirms the dialog. Both the loop and the final check use
    // this same step.
    const auto confirmUnticked = [&] {
        TFormReportOptions dialog;
        dialog.setReportData(s.reportData);
        dialogs.expect([&](QDialog& d) {
            child<QCheckBox>(d, "checkPrintSTSlopeTable")->setChecked(false);
            QTest::mouseClick(child<QPushButton>(d, "btOK"), Qt::LeftButton);
            return d.result();
        });
        return dialogs::run(dialog);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        messages.clear();
        // The defaults file is read byte for byte before the change, so the check below can prove
        // that nothing was written to it.
        const std::string stored = readFileBytes(folder + "/DefaultReportOptions");
        // Removing LOCK stands for the lock being taken away by another program. The removal is
        // asserted on every pass, which requires the lock to exist again by the second pass.
        ASSERT_TRUE(std::filesystem::remove(folder + "/LOCK"));
        EXPECT_EQ(confirmUnticked(), QDialog::Accepted) << "the study's options are saved";
        // Exactly one message must be asked, and it must be an error that carries both outcomes in
        // one text.
        ASSERT_EQ(messages.asked().size(), 1u);
        EXPECT_EQ(messages.asked()[0].text, QString::fromUtf8(c.said));
        EXPECT_EQ(messages.asked()[0].kind, messages::TKind::Error);
        EXPECT_EQ(s.reportData->getOption("printSTSlopeTable"), "false");
        // The in-memory default still reads true, because the table was read again from disk after
        // the refusal.
        EXPECT_EQ(database->getDefaultReportOption("printSTSlopeTable"), "true");
        EXPECT_EQ(readFileBytes(folder + "/DefaultReportOptions"), stored);
        // A fresh start must see the old default together with the study's new option. The study
        // is closed again so the next pass starts clean.
        auto next = nextStart();
        EXPECT_EQ(next->getDefaultReportOption("printSTSlopeTable"), "true");
        TErgoStudy* saved = next->openStudyReadOnly(s.id);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->reportData->getOption("printSTSlopeTable"), "false") << "the study's options as said saved";
        next->closeStudy(saved);
    }
    // With the lock left in place, the same change is saved with no message. A fresh start then
    // reads the new default.
    messages.clear();
    EXPECT_EQ(confirmUnticked(), QDialog::Accepted);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("; ").toStdString();
    EXPECT_EQ(nextStart()->getDefaultReportOption("printSTSlopeTable"), "false");
}

// The options are disabled before the report data is set. This checks the state that setReportData
// applies afterwards.
TEST_F(TReportFormFixture, optionsDialog_withoutCM5AndForAnEcgStudy)
{
    TErgoStudy& s = open();
    // printLead(12) is seeded as true. With the CM5 box hidden and unticked, OK is expected to
    // write it as false.
    s.reportData->setOption("printLead(12)", "true");
    // Fifteen minutes per page is not offered, so the five-minute choice is expected to be the one
    // shown.
    s.reportData->setOption("fullDisclosureMinutesPerPage", "15");
    TFormReportOptions dialog;
    dialog.enableOptions(false);
    dialog.setReportData(s.reportData);
    // The dialog must be shown for isVisible to report anything other than false.
    dialog.show();
    EXPECT_FALSE(child<QCheckBox>(dialog, "checkPrintLeadCM5")->isVisible());
    EXPECT_FALSE(child<QCheckBox>(dialog, "checkPrintLeadCM5")->isChecked());
    // Without CM5, twelve channels are offered.
    EXPECT_EQ(child<QComboBox>(dialog, "comboFullDisclosurePrintChannelIndex")->count(), 12);
    EXPECT_TRUE(child<QRadioButton>(dialog, "rbFullDisclosure5minPage")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(dialog, "checkPrintProtocolTable")->isEnabled());
    EXPECT_FALSE(child<QRadioButton>(dialog, "rbPrintTwoColumns")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(dialog, "checkPrintFullDisclosure")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(dialog, "checkPrintLeadI")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(dialog, "checkHideECGMeasurement")->isEnabled());
    QTest::mouseClick(child<QPushButton>(dialog, "btOK"), Qt::LeftButton);
    EXPECT_EQ(s.reportData->getOption("printLead(12)"), "false");
}

TEST_F(TReportFormFixture, dataEditor_storesTrimmedTextsAndBlankRowsGiveTheComputedValueBack)
{
    TErgoStudy& s = open();
    // MAX_DP is seeded so that row 8 shows it, and so that clearing the row can be checked.
    // otherKey is not on the grid and must survive the save.
    s.reportData->setUserData("MAX_DP", "30000");
    s.reportData->setUserData("otherKey", "kept");
    TFormReportDataEditor editor;
    editor.setStudy(&s);
    QTableWidget* grid = child<QTableWidget>(editor, "dataGrid");
    ASSERT_EQ(grid->rowCount(), 10);
    EXPECT_EQ(grid->item(8, 1)->text(), "30000");
    // Row 2 is MAX_BPM. The surrounding spaces are trimmed, so "155" is stored.
    grid->item(2, 1)->setText(QStringLiteral("  155 "));
    // Text that looks like a format string is stored as typed, without being expanded or refused.
    grid->item(3, 1)->setText(QStringLiteral("%s%n%d"));
    // A row with only spaces removes the key entirely, so the computed value applies again.
    grid->item(8, 1)->setText(QStringLiteral("   "));
    QTest::mouseClick(child<QPushButton>(editor, "btOK"), Qt::LeftButton);
    EXPECT_EQ(s.reportData->getUserData("MAX_BPM"), "155");
    EXPECT_EQ(s.reportData->getUserData("PREDICTED_MAX_BPM_PERCENT"), "%s%n%d") << "stored as typed";
    EXPECT_FALSE(s.reportData->hasUserData("MAX_DP"));
    EXPECT_EQ(s.reportData->getUserData("otherKey"), "kept");

    // Switching the protocol to ECG and calling setStudy again rebuilds the grid. It goes from 10
    // rows to 6, starting at PR_INTERVAL.
    s.protocol->setType(TErgoProtocol::ECG);
    editor.setStudy(&s);
    EXPECT_EQ(grid->rowCount(), 6) << "an ECG study after a stress study";
    EXPECT_EQ(editor.keys.first(), "PR_INTERVAL");
}

// Report data the disk refuses (here for want of room) is said in the
// program's own words, with the cause and the folder; the dialog stays open.
TEST_F(TReportFormFixture, dataEditor_dataTheDiskRefuses_isSaidWithItsCause)
{
    TErgoStudy& s = open();
    TFormReportDataEditor editor;
    editor.setStudy(&s);
    child<QTableWidget>(editor, "dataGrid")->item(2, 1)->setText(QStringLiteral("155"));
    // Writes are limited to 16 bytes while OK is clicked, so saving the report data runs out of
    // room.
    withFileSizeLimit(16, [&] { QTest::mouseClick(child<QPushButton>(editor, "btOK"), Qt::LeftButton); });
    ASSERT_EQ(messages.texts().size(), 1);
    // The message is the program's Spanish prefix followed by the disk-full text for the database
    // folder.
    EXPECT_EQ(messages.texts()[0], "No se guardaron los cambios: " + diskFullText(temp.file("database")));
    EXPECT_EQ(messages.asked()[0].kind, messages::TKind::Error);
    // After the refused write, the editor is not accepted.
    EXPECT_NE(editor.result(), QDialog::Accepted);
}

// Each caption of the data editor reads whole in every language, beside a
// value column that keeps its room.
TEST_F(TReportFormFixture, dataEditor_captionsReadWholeInEveryLanguage)
{
    ASSERT_BUILT(built::catalogue("en"));
    TErgoStudy& s = open();
    for (const char* language : {"es", "en", "it", "pt"}) {
        i18n::setLanguage(language);
        TFormReportDataEditor editor;
        editor.setStudy(&s);
        editor.show();
        // Pending events are processed so the layout settles and the column widths are final
        // before they are measured.
        QApplication::processEvents();
        QTableWidget* grid = child<QTableWidget>(editor, "dataGrid");
        // The focus frame margin plus one matches the text margin that Qt's item views leave on
        // each side of a cell.
        const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
        for (int r = 0; r < grid->rowCount(); ++r) {
            const QString caption = grid->item(r, 0)->text();
            EXPECT_LE(textfits::textWidth(grid->font(), caption) + 2 * margin, grid->columnWidth(0))
                << language << ": " << caption.toStdString();
        }
        // The value column must start at least 100 pixels before the right edge of the viewport.
        EXPECT_LE(grid->columnViewportPosition(1) + 100, grid->viewport()->width()) << language << ": the value column";
    }
}

// The sizes the letterhead's pictures want are written in the language's
// own unit.
TEST_F(TReportFormFixture, letterheads_pictureSizesInTheLanguagesUnit)
{
    ASSERT_BUILT(built::catalogue("en"));
    struct TCase {
        const char* language;
        const char* logo;
        const char* sign;
    };
    // Spanish writes the unit as ppp. English, Italian and Portuguese write it as dpi.
    const TCase cases[] = {{"es", "100 x 100 ppp", "250 x 80 ppp"},
                           {"en", "100 x 100 dpi", "250 x 80 dpi"},
                           {"it", "100 x 100 dpi", "250 x 80 dpi"},
                           {"pt", "100 x 100 dpi", "250 x 80 dpi"}};
    for (const TCase& c : cases) {
        i18n::setLanguage(c.language);
        TFormInstitutionDataConfig dialog;
        QStringList texts;
        // Every label's text is collected, so the sizes are found wherever they sit in the dialog.
        for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.contains(QLatin1String(c.logo))) << c.language << ": " << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains(QLatin1String(c.sign))) << c.language;
    }
}

// Every column the letterhead list shows reads its heading whole, in each
// language.
TEST_F(TReportFormFixture, letterheads_columnHeadingsReadWholeInEveryLanguage)
{
    ASSERT_BUILT(built::catalogue("pt"));
    for (const char* language : {"es", "en", "it", "pt"}) {
        i18n::setLanguage(language);
        TFormInstitutionDataConfig dialog;
        // A fixed size makes the measured column widths the same on every run.
        dialog.resize(560, 640);
        dialog.show();
        QApplication::processEvents();
        const QTreeWidget* list = child<QTreeWidget>(dialog, "lvHeadings");
        // The header margin is added on both sides of each heading's text.
        const int margin = list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list->header());
        for (int c = 0; c < list->columnCount(); ++c) {
            // Hidden columns show no heading, so they are skipped.
            if (list->isColumnHidden(c)) continue;
            const QString title = list->headerItem()->text(c);
            EXPECT_LE(textfits::textWidth(list->header()->font(), title) + 2 * margin, list->columnWidth(c))
                << language << ": " << title.toStdString();
        }
    }
}

TEST_F(TReportFormFixture, letterheads_addDefaultDeleteAndRowButtonsNeedASelection)
{
    // The list is emptied first, so the dialog opens with no row to act on.
    database->headings.clear();
    TFormInstitutionDataConfig dialog;
    dialog.show();
    auto* btEdit = child<QPushButton>(dialog, "btEdit");
    auto* btDel = child<QPushButton>(dialog, "btDel");
    auto* btDefault = child<QPushButton>(dialog, "btDefault");
    EXPECT_FALSE(btEdit->isEnabled() || btDel->isEnabled() || btDefault->isEnabled()) << "an empty list has no row to act on";

    // Adds one letterhead through the form. While the form is being edited, the list panel is
    // disabled, and OK stores the entry.
    auto add = [&](const char* name, const char* department, const char* data, bool sign) {
        QTest::mouseClick(child<QPushButton>(dialog, "btAdd"), Qt::LeftButton);
        EXPECT_FALSE(child<QWidget>(dialog, "pnList")->isEnabled());
        child<QLineEdit>(dialog, "editInstitutionName")->setText(QString::fromUtf8(name));
        child<QLineEdit>(dialog, "editDepartment")->setText(QString::fromUtf8(department));
        child<QPlainTextEdit>(dialog, "memoData")->setPlainText(QString::fromUtf8(data));
        child<QCheckBox>(dialog, "cbSign")->setChecked(sign);
        QTest::mouseClick(child<QPushButton>(dialog, "btOK"), Qt::LeftButton);
    };
    // The memo has three lines, but only the first two are stored, as data0 and data1.
    add("Hospital A", "Cardiología", "Calle 1\nTel 1\nsobra", true);
    add("Clínica B", "Ergometría", "Calle 2", false);
    ASSERT_EQ(database->headings.size(), 2u);
    EXPECT_EQ(database->headings[0].data0, "Calle 1");
    EXPECT_EQ(database->headings[0].data1, "Tel 1") << "the memo's third line is dropped";
    // The signature box is stored as "1" when ticked and "0" when not.
    EXPECT_EQ(database->headings[0].printSign, "1");
    EXPECT_EQ(database->headings[1].printSign, "0");
    // A new letterhead is not made the default.
    EXPECT_EQ(database->headings[0].selected, "false");

    QTreeWidget* list = child<QTreeWidget>(dialog, "lvHeadings");
    // With no row selected, the default button is disabled. Choosing a current row enables it.
    list->clearSelection();
    EXPECT_FALSE(btDefault->isEnabled());
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_TRUE(btDefault->isEnabled());
    // Making the second row the default marks it as selected and bolds it. Its name and data lines
    // are copied into the institution keys. Its one data line leaves data[1] empty.
    QTest::mouseClick(btDefault, Qt::LeftButton);
    EXPECT_EQ(database->headings[1].selected, "true");
    EXPECT_TRUE(list->topLevelItem(1)->font(0).bold());
    EXPECT_FALSE(list->topLevelItem(0)->font(0).bold());
    EXPECT_EQ(database->getConfig("institution/name"), "Clínica B");
    EXPECT_EQ(database->getConfig("institution/data[0]"), "Calle 2");
    EXPECT_EQ(database->getConfig("institution/data[1]"), "");

    // The confirmation question is answered yes in advance, so the delete goes through.
    messages.answer(messages::mbYes);
    QTest::mouseClick(btDel, Qt::LeftButton);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], "Desea eliminar este rótulo?");
    ASSERT_EQ(database->headings.size(), 1u);
    // Deleting the default letterhead leaves the institution keys as they were.
    EXPECT_EQ(database->getConfig("institution/name"), "Clínica B") << "the keys keep the deleted letterhead";
}

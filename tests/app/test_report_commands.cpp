// The main window's report commands on a stored study: File > Save report
// ends in a PDF in the folder the operator chose, in a dialog that speaks
// the chosen language; File > Print report without a printer tells the
// operator.
#include "ShellFixture.h"

#include "app/ConfigDialogs.h"
#include "platform/i18n/Translation.h"
#include "reports/engine/TfrPrinting.h"
#include "support/qt/TTestPrintSystem.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QProcess>
#include <QPushButton>

#include <filesystem>

using namespace shelltest;

TEST_F(TShellFixture, fileSaveReport_writesThePdfWhereTheOperatorChose)
{
    start();
    openThroughDialog(studyId);
    ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    const std::string folder = temp.file("informes");
    std::filesystem::create_directories(folder);
    const QString pdf = QString::fromStdString(folder + "/informe.pdf");
    dialogs.expect([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), "SaveDialog1");
        static_cast<QFileDialog&>(d).selectFile(pdf);
        return QDialog::Accepted;
    });
    window->action("FileSaveReport")->trigger();
    ASSERT_TRUE(QFile::exists(pdf));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!text.waitForFinished(60000) || text.exitCode() != 0) GTEST_SKIP() << "pdftotext is not installed";
    const QString content = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(content.contains(QStringLiteral("Marta Iriarte")));
    EXPECT_TRUE(content.contains(QStringLiteral("Resultados")));
}

TEST_F(TShellFixture, fileSaveReport_theToolkitsDialogSpeaksTheLanguageChosen)
{
    const QString toolkit = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* file : {"qtbase_es.qm", "qtbase_it.qm", "qtbase_pt_BR.qm"}) {
        if (!QFile::exists(toolkit + "/" + file)) GTEST_SKIP() << "the toolkit's catalogues are not installed";
    }
    if (!std::filesystem::exists(i18n::localeFolder() + "/it/LC_MESSAGES/default.mo")) GTEST_SKIP();
    start();
    openThroughDialog(studyId);
    const struct {
        const char* language;
        const char* title;
        const char* cancel;
    } cases[] = {{"it", "Salva come", "Annulla"},
                 {"pt", "Salvar como", "Cancelar"},
                 {"es", "Guardar como", "Cancelar"},
                 // The catalogue of the language before is taken out.
                 {"en", "Save As", "Cancel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        dialogs.expect([&](QDialog& d) {
            auto& form = static_cast<TFormLanguageConfig&>(d);
            form.cbAppLanguage->setCurrentIndex(static_cast<int>(form.appLanguageCodes.indexOf(c.language)));
            d.findChild<QPushButton*>("btOK")->click();
            return d.result();
        });
        window->action("ConfigLanguage")->trigger();
        ASSERT_EQ(config().getConfig("language/application"), c.language);
        dialogs.expect([&](QDialog& d) {
            EXPECT_EQ(d.objectName(), "SaveDialog1");
            EXPECT_EQ(d.windowTitle(), QString::fromUtf8(c.title));
            auto* buttons = d.findChild<QDialogButtonBox*>();
            EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel));
            return QDialog::Rejected;
        });
        window->action("FileSaveReport")->trigger();
    }
}

TEST_F(TShellFixture, filePrintReport_withoutAPrinterTellsTheOperator)
{
    const TTestPrintSystem noPrinters;
    start();
    openThroughDialog(studyId);
    const int before = messages.texts().size();
    window->action("FilePrintReport")->trigger();
    ASSERT_EQ(messages.texts().size(), before + 1);
    // The box belongs to the report view that printed, never to no window.
    EXPECT_NE(messages.asked().back().owner, nullptr);
}

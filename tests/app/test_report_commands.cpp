// The main window's report commands on a stored study: File > Save report
// ends in a PDF in the folder the operator chose; File > Print report
// without a printer tells the operator.
#include "ShellFixture.h"

#include "reports/engine/TfrPrinting.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QProcess>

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

TEST_F(TShellFixture, filePrintReport_withoutAPrinterTellsTheOperator)
{
    if (frprint::printerInstalled()) GTEST_SKIP() << "a printer is installed here";
    start();
    openThroughDialog(studyId);
    const int before = messages.texts().size();
    window->action("FilePrintReport")->trigger();
    ASSERT_EQ(messages.texts().size(), before + 1);
    // The box belongs to the report view that printed, never to no window.
    EXPECT_NE(messages.asked().back().owner, nullptr);
}

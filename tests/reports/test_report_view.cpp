// The study window's report view: regeneration, preview, save as PDF and
// printing, over the recorded demo study.
#include "ReportFormFixture.h"

#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "signal/TChannel.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoEvent.h"
#include "study/TXmlFileErgoEventList.h"
#include "support/Built.h"
#include "support/Catalogues.h"
#include "platform/base/Errors.h"
#include "platform/files/AtomicFile.h"
#include "platform/i18n/Translation.h"
#include "reports/engine/TfrObjectRegistry.h"
#include "reports/engine/TfrPreview.h"
#include "reports/engine/TfrPrinting.h"
#include "reports/engine/TfrReport.h"
#include "PreviewText.h"
#include "reports/forms/ReportValues.h"
#include "reports/forms/TFormErgoReport.h"
#include "reports/forms/TFrameReportView.h"
#include "reports/objects/ReportObjects.h"
#include "study/TXmlFileErgoReportData.h"
#include "platform/qt/FileFolders.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "support/qt/PrintDialogSteps.h"
#include "support/qt/TTestPrintSystem.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QToolBar>
#include <QTest>
#include <QToolButton>

#include <set>

using namespace reportformtest;

TEST_F(TReportFormFixture, reportView_regenerationReplacesTheReportOnlyWhenItWasBuilt)
{
    TErgoStudy& s = open();
    TFrameReportView view(nullptr, &s);
    view.beforeShow();
    view.refresh();
    ASSERT_NE(view.report, nullptr);
    TfrReport* first = view.report;
    const int pages = view.frPreview->pageCount();
    EXPECT_EQ(pages, first->preparedPageCount());
    EXPECT_GT(pages, 1);

    view.frPreview->setCurrentPage(1);
    view.refresh();
    EXPECT_EQ(view.frPreview->currentPage(), 1) << "the page shown before";
    view.refresh();
    EXPECT_EQ(TFormErgoReport::liveForms(), 1) << "earlier reports are released";

    TfrReport* good = view.report;
    frRegisterObject("TfrSignalView", []() -> std::unique_ptr<TfrView> { throw ETextError("sin tira"); });
    view.refresh();
    registerReportObjects();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], "Error durante generación del informe: sin tira");
    EXPECT_EQ(view.report, good) << "save and print keep the report the preview shows";
    EXPECT_EQ(view.frPreview->report(), good);
    EXPECT_EQ(TFormErgoReport::liveForms(), 1);
}

TEST_F(TReportFormFixture, reportView_savesThePagesThePreviewShows)
{
    TErgoStudy& s = open();
    database->setConfig("language/report", "en");
    TFrameReportView view(nullptr, &s);
    view.refresh();
    const QString pdf = QString::fromStdString(file("guardado.pdf"));
    dialogs.expect([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), "SaveDialog1");
        auto& files = static_cast<QFileDialog&>(d);
        EXPECT_TRUE(files.selectedFiles().value(0).endsWith(QStringLiteral("Iriarte Goñi Marta - Informe Zurizarozu.pdf")));
        files.selectFile(pdf);
        return QDialog::Accepted;
    });
    view.saveReport();
    ASSERT_TRUE(QFile::exists(pdf));
    const QStringList pages = pdfPages(pdf);
    ASSERT_READ_FROM_PDF(pages);
    EXPECT_EQ(pages.size(), view.frPreview->pageCount());
    ASSERT_BUILT(built::catalogue("en", "ErgoReport"));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Results")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Resultados"))) << "one language, the preview's";
}

// A PDF the disk has no room for is said as a full disk with its folder,
// after the report's own prefix, in the operator's language, as an error;
// no file is left behind.
TEST_F(TReportFormFixture, reportView_aPdfOntoAFullDisk_saysTheDiskIsFullAndNamesTheFolder)
{
    TErgoStudy& s = open();
    TFrameReportView view(nullptr, &s);
    view.refresh();
    const std::filesystem::path pdf = file("lleno.pdf");
    const QString folder = QString::fromStdString(pdf.parent_path().string());
    const size_t before = filesIn(pdf.parent_path());
    const struct {
        const char* language;
        QString text;
    } cases[] = {
        {"es", QString::fromUtf8("Error durante generación del informe: el disco está lleno, no se puede grabar en la "
                                 "carpeta ") + folder},
        {"en", "Error while generating the report: the disk is full; nothing can be written in the folder " + folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        messages.clear();
        bool saved = true;
        withFileSizeLimit(4096, [&] { saved = view.saveReportTo(QString::fromStdString(pdf.string())); });
        EXPECT_FALSE(saved);
        ASSERT_EQ(messages.asked().size(), 1u);
        EXPECT_EQ(messages.asked()[0].text, c.text);
        EXPECT_EQ(messages.asked()[0].kind, messages::TKind::Error);
        EXPECT_FALSE(std::filesystem::exists(pdf));
        EXPECT_EQ(filesIn(pdf.parent_path()), before) << "no temporary file left";
    }
    i18n::setLanguage("es");
}

// Surname and name of 49 Chinese characters each (more than a file name
// may hold), the name's last ones from outside the basic plane (each a pair
// of surrogates), laid out so that the cut falls on one of those with three
// bytes of room left, where its first half alone would fit: the name
// "Guardar" offers is cut at whole characters, no more than needed, keeps
// what the file is, and saves as offered.
TEST_F(TReportFormFixture, reportView_aLongPatientNameIsOfferedAsAFileNameThatSaves)
{
    TErgoStudy& s = open();
    const std::filesystem::path folder = file("informes");
    std::filesystem::create_directories(folder);
    const QString tail = QStringLiteral(" - Informe Zurizarozu.pdf");
    const qsizetype room = atomicfile::longestName(folder.string()) - QFile::encodeName(tail).size();
    QString surname;
    for (int i = 0; i < 49; ++i) surname += QChar(0x5F20 + i);
    // UTF-8 bytes of the name before the character the cut falls on: 3 for
    // each from the basic plane, then 4 for each from outside it.
    const qsizetype before = room - 3 - QFile::encodeName(surname + QLatin1Char(' ')).size();
    const qsizetype outsideBefore = before % 3, basic = (before - 4 * outsideBefore) / 3;
    ASSERT_GE(basic, 0);
    QString name;
    for (int i = 0; i < 49; ++i) {
        const char32_t c = i < basic ? U'\u738B' + i : U'\U00020000' + i;
        name += QString::fromUcs4(&c, 1);
    }
    s.demographics["patient/surname"] = surname.toStdString();
    s.demographics["patient/name"] = name.toStdString();
    filefolders::remember("Reports", QString::fromStdString((folder / "anterior.pdf").string()));
    TFrameReportView view(nullptr, &s);
    view.refresh();
    QString offered;
    dialogs.expect([&](QDialog& d) {
        auto& files = static_cast<QFileDialog&>(d);
        offered = files.selectedFiles().value(0);
        files.selectFile(offered);
        return QDialog::Accepted;
    });
    view.saveReport();
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join(" | ").toStdString();
    const QString fileName = QFileInfo(offered).fileName();
    EXPECT_EQ(QFileInfo(offered).absolutePath(), QString::fromStdString(folder.string()));
    EXPECT_LE(QFile::encodeName(fileName).size(), 255);
    EXPECT_EQ(fileName, surname + QLatin1Char(' ') + name.left(basic + 2 * outsideBefore) + tail)
        << "cut before the character that does not fit whole";
    EXPECT_EQ(QString::fromUtf8(QFile::encodeName(fileName)), fileName) << "whole characters";
    ASSERT_TRUE(QFile::exists(offered)) << "saved under the name offered";
    EXPECT_FALSE(pdfPages(offered).value(0).isEmpty());
}

// A PDF the file system refuses is said with its cause, in the operator's
// language, after the report's own prefix: a read-only disk, a name longer
// than the folder takes.
TEST_F(TReportFormFixture, reportView_aPdfThatCannotBeWritten_saysWhyInTheOperatorsLanguage)
{
    TErgoStudy& s = open();
    TFrameReportView view(nullptr, &s);
    view.refresh();
    const std::filesystem::path readOnly = file("solo-lectura");
    const TSmallDisk disk(readOnly, "size=1m", MS_RDONLY);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a disk needs root";
    const std::filesystem::path folder = file("informes");
    std::filesystem::create_directories(folder);
    const QString longName = QString(300, QLatin1Char('a')) + QStringLiteral(".pdf");
    const QString roFolder = QString::fromStdString(readOnly.string());
    const QString rwFolder = QString::fromStdString(folder.string());
    const struct {
        const char* language;
        QString file;
        QString text;
    } cases[] = {
        {"es", roFolder + "/informe.pdf",
         QString::fromUtf8("Error durante generación del informe: el disco es de solo lectura, no se puede grabar en la "
                           "carpeta ") + roFolder},
        {"en", roFolder + "/informe.pdf",
         "Error while generating the report: the disk is read-only; nothing can be written in the folder " + roFolder},
        {"es", rwFolder + "/" + longName,
         QString::fromUtf8("Error durante generación del informe: el nombre del archivo es demasiado largo para la "
                           "carpeta ") + rwFolder},
        {"en", rwFolder + "/" + longName,
         "Error while generating the report: the file name is too long for the folder " + rwFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.file.toStdString());
        i18n::setLanguage(c.language);
        messages.clear();
        EXPECT_FALSE(view.saveReportTo(c.file));
        ASSERT_EQ(messages.asked().size(), 1u);
        EXPECT_EQ(messages.asked()[0].text, c.text);
        EXPECT_EQ(messages.asked()[0].kind, messages::TKind::Error);
        EXPECT_EQ(filesIn(folder), 0u);
    }
    i18n::setLanguage("es");
}

TEST_F(TReportFormFixture, reportView_printingWithoutAPrinterTellsTheOperator)
{
    const TTestPrintSystem noPrinters;
    TErgoStudy& s = open();
    TFrameReportView view(nullptr, &s);
    view.refresh();
    // The print dialog says it, and its Imprimir says it again.
    QString said;
    dialogs.expect([&](QDialog& dialog) {
        TfrPrintDialog& print = listed(dialog);
        said = print.lbPrinterState->text();
        return TScriptedDialogs::acceptThroughDialog(print);
    });
    view.printReport();
    EXPECT_EQ(said, QString("No hay ninguna impresora instalada."));
    ASSERT_EQ(messages.asked().size(), 1u);
    EXPECT_EQ(messages.asked()[0].text, QString("No hay ninguna impresora instalada."));
}

// The print queue names the report as its saved file is named: the patient
// and what it is, one blank between the names there are; so do the file name
// "Guardar" proposes and the header on the report's pages, without a double
// blank where a name is missing.
TEST_F(TReportFormFixture, reportView_printsUnderThePatientsName)
{
    const TTestPrintSystem printers({"Consultorio"});
    TErgoStudy& s = open();
    const std::string surname = s.demographics["patient/surname"];
    const std::string name = s.demographics["patient/name"];
    ASSERT_FALSE(surname.empty());
    ASSERT_FALSE(name.empty());
    const struct {
        std::string surname, name, title;
    } cases[] = {{surname, name, surname + " " + name + " - Informe Zurizarozu"},
                 {surname, "", surname + " - Informe Zurizarozu"},
                 {"", name, name + " - Informe Zurizarozu"},
                 {"", "", "Informe Zurizarozu"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        s.demographics["patient/surname"] = c.surname;
        s.demographics["patient/name"] = c.name;
        TFrameReportView view(nullptr, &s);
        view.refresh();
        EXPECT_EQ(view.proposedFileName().toStdString(), c.title);
        ASSERT_NE(view.report, nullptr);
        if (!c.name.empty() || !c.surname.empty()) {
            // The sheets' header, first name first.
            const std::string names = c.name + (c.name.empty() || c.surname.empty() ? "" : " ") + c.surname;
            const QString header = QString::fromStdString("Estudio: " + names + "  -  ");
            const QString pages = previewtext::previewPages(*view.report).join(QLatin1Char('\n'));
            EXPECT_TRUE(pages.contains(header)) << header.toStdString() << "\n"
                                                << previewtext::linesHolding({pages}, "Estudio").join("|").toStdString();
            EXPECT_FALSE(pages.contains(QStringLiteral("Estudio:  "))) << "a double blank in the header";
        }
        const size_t handed = printers.printed().size();
        dialogs.expect([](QDialog& dialog) { return TScriptedDialogs::acceptThroughDialog(listed(dialog)); });
        view.printReport();
        ASSERT_TRUE(QTest::qWaitFor([&] { return printers.printed().size() > handed; }, 20000));
        EXPECT_EQ(printers.printed().back().job.title.toStdString(), c.title);
    }
    EXPECT_TRUE(messages.asked().empty());
}

TEST_F(TReportFormFixture, reportView_ecgStudyShowsTheCardOnlyWhenAsked)
{
    TErgoStudy& s = open();
    s.protocol->setType(TErgoProtocol::ECG);
    TFrameReportView view(nullptr, &s);
    view.resize(1600, 900);
    view.show();
    EXPECT_TRUE(view.tbCard->isVisible());
    EXPECT_TRUE(view.tbUpdate->isVisible());
    EXPECT_FALSE(view.ActionOptions->isEnabled());
    view.refresh();
    EXPECT_EQ(view.frPreview->pageCount(), 1);
    view.ActionCard->trigger();
    EXPECT_EQ(view.frPreview->pageCount(), 2);
}

TEST(ReportViewZoom, stepsThroughTheFixedZooms)
{
    struct TCase {
        double from, in, out;
    } cases[] = {{60, 75, 50}, {200, 0, 150}, {10, 25, 0}, {250, 0, 200}, {100, 150, 75}};
    for (const TCase& c : cases) {
        EXPECT_EQ(TFrameReportView::zoomInFrom(c.from), c.in) << c.from;
        EXPECT_EQ(TFrameReportView::zoomOutFrom(c.from), c.out) << c.from;
    }
}

// A letterhead chosen while the settings file cannot be written is said
// with its cause, and the list shows again the letterhead still in use.
TEST_F(TReportFormFixture, reportView_aLetterheadChoiceNotSaved_isSaidAndTheListShowsTheOneInUse)
{
    TSmallDisk disk(file("small"), "size=1m");
    if (!disk.mounted()) GTEST_SKIP() << "left out: no tmpfs could be mounted (it needs root)";
    TErgoStudy& s = open();
    const std::string ini = (disk.folder() / "DB.ini").string();
    // A second program object on the folder, whose settings file is on the
    // small disk.
    TVclErgoDatabase settings(file("database"), std::make_unique<TIniConfiguration>(ini));
    settings.headings = {{"Hospital de Navarra", "", "", "", "0", "", "", "true"},
                         {"Cl\xc3\xadnica San Fermin", "", "", "", "0", "", "", "false"}};
    settings.setConfig("institution/name", "Hospital de Navarra");
    ErgoDatabase = &settings;
    {
        TFrameReportView view(nullptr, &s);
        view.beforeShow();
        ASSERT_EQ(view.cbHeadings->currentIndex(), 0);
        const std::string before = readFileBytes(ini);
        disk.fillBytes();
        EXPECT_NO_THROW(view.cbHeadings->setCurrentIndex(1));
        EXPECT_EQ(messages.texts(),
                  QStringList{QString::fromUtf8("No se guardaron los cambios: el disco está lleno, no se puede grabar "
                                                "en la carpeta ") +
                              QString::fromStdString(disk.folder().string())});
        EXPECT_EQ(view.cbHeadings->currentText(), QStringLiteral("Hospital de Navarra"));
        EXPECT_EQ(readFileBytes(ini), before);
    }
    ErgoDatabase = database.get();
}

// At the main window's full width (1600 px) the letterhead list stands on
// the tool bar beside its label "Encabezado: ", never alone in the bar's
// overflow with the label left behind.
TEST_F(TReportFormFixture, reportView_letterheadListBesideItsLabelAtFullWidth)
{
    TErgoStudy& s = open();
    database->headings = {{"Hospital de Navarra", "Cardiolog\xc3\xad" "a", "", "", "0", "", "", "true"},
                          {"Cl\xc3\xadnica San Fermin", "Ergometr\xc3\xad" "a", "", "", "0", "", "", "false"}};
    database->setConfig("institution/name", "Hospital de Navarra");
    TFrameReportView view(nullptr, &s);
    view.resize(1598, 900);
    view.beforeShow();
    view.show();
    QApplication::processEvents();
    auto* bar = view.findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    auto* label = view.findChild<QLabel*>(QStringLiteral("lbHeading"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Encabezado: "));
    EXPECT_EQ(view.cbHeadings->currentText(), QStringLiteral("Hospital de Navarra"));
    ASSERT_TRUE(view.cbHeadings->isVisible()) << "the list went to the bar's overflow";
    const QRect list(view.cbHeadings->mapTo(bar, QPoint(0, 0)), view.cbHeadings->size());
    const QRect text(label->mapTo(bar, QPoint(0, 0)), label->size());
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(bar->rect().contains(list)) << "the list is cut by the bar's end";
    EXPECT_LE(text.right(), list.left()) << "label before its list";
    EXPECT_LT(list.left() - text.right(), 20) << "label and list side by side";
}

namespace {

// The words of a text as a reader takes them: between blanks, without the
// punctuation around them, those with two letters or more.
std::set<QString> wordsOf(const QString& text)
{
    std::set<QString> words;
    static const QString around = QStringLiteral(":.,;()[]-=%'\"");
    for (QString word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        while (!word.isEmpty() && around.contains(word.front())) word.remove(0, 1);
        while (!word.isEmpty() && around.contains(word.back())) word.chop(1);
        qsizetype letters = 0;
        for (QChar c : word) letters += c.isLetter() ? 1 : 0;
        if (letters >= 2) words.insert(word);
    }
    return words;
}

}  // namespace

// Both reports, and the ECG report's card, printed in English, Italian and
// Portuguese by an operator whose program speaks Spanish: every word they
// share with the Spanish pages is data the study or the letterhead holds,
// or a word the language's own catalogues print. No caption, label or
// unit stays Spanish ("PA:", "Pend. ST:" once did on the English ECG
// report).
TEST_F(TReportFormFixture, reportPages_inTheOtherLanguagesKeepNoSpanishWord)
{
    ASSERT_BUILT(built::catalogue("en", "ErgoReport"));
    TErgoStudy& s = open();
    std::set<QString> data;
    auto isData = [&](const std::string& text) {
        const std::set<QString> words = wordsOf(QString::fromStdString(text));
        data.insert(words.begin(), words.end());
    };
    for (const auto& [key, value] : s.demographics) isData(value);
    for (const char* key : {"institution/name", "institution/department", "institution/data[0]", "institution/data[1]"})
        isData(database->getConfig(key));
    isData(s.protocol->getName());
    for (int i = 0; i < s.protocol->getStageCount(); ++i) isData(s.protocol->getStage(i)->getComment());
    for (int i = 0; s.events && i < s.events->count(); ++i) isData(s.events->getEvent(i)->getDescription());
    for (int i = 0; i < s.signal->getChannelCount(); ++i) isData(s.signal->getChannel(i)->getName());
    for (const char* key : {"filter/noise", "workingUnits/treadmillSpeed", "workingUnits/treadmillIncline",
                            "workingUnits/ergometerWorkload"})
        isData(database->getConfig(key));
    // Dates as the desktop writes them.
    isData(reportvalues::studyDate(s.studyDateTime).toStdString());
    isData(reportvalues::studyDateTime(s.recordingDateTime).toStdString());
    i18n::setLanguage("es");
    for (const bool ecg : {false, true}) {
        s.protocol->setType(ecg ? TErgoProtocol::ECG : TErgoProtocol::TREADMILL);
        std::map<std::string, std::set<QString>> printed;
        for (const char* language : {"es", "en", "it", "pt"}) {
            database->setConfig("language/report", language);
            TFrameReportView view(nullptr, &s);
            view.ActionCard->setChecked(true);
            view.refresh();
            const QString pdf = QString::fromStdString(file(std::string("paginas-") + language + ".pdf"));
            ASSERT_TRUE(view.saveReportTo(pdf));
            const QStringList pages = pdfPages(pdf);
            ASSERT_READ_FROM_PDF(pages);
            printed[language] = wordsOf(pages.join(QLatin1Char('\n')));
        }
        for (const char* language : {"en", "it", "pt"}) {
            SCOPED_TRACE(std::string(ecg ? "ECG report in " : "stress report in ") + language);
            std::set<QString> own;
            for (const char* domain : {i18n::kDomainErgoReport, i18n::kDomainDefault})
                for (const auto& [id, text] : catalogues::entries(language, domain)) {
                    const std::set<QString> words = wordsOf(QString::fromStdString(text));
                    own.insert(words.begin(), words.end());
                }
            QStringList spanish;
            for (const QString& word : printed[language])
                if (printed["es"].count(word) && !data.count(word) && !own.count(word)) spanish << word;
            EXPECT_TRUE(spanish.isEmpty()) << spanish.join(QStringLiteral(" | ")).toStdString();
        }
    }
    database->setConfig("language/report", "");
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join(" | ").toStdString();
}

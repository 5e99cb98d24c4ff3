// What the study keeps prints whole on the report's pages: patient
// identifiers as long as their fields keep, a long conclusion of the resting
// ECG report on as many sheets as it needs, the patient heading on every
// continuation sheet, and the numbers in the report's own separators. Read
// back from the saved PDF and from the preview's pages.
#include "ReportFormFixture.h"
#include "PreviewText.h"

#include "engine/TErgoProtocol.h"
#include "platform/base/FontFamily.h"
#include "platform/i18n/Translation.h"
#include "platform/qt/QtNumbers.h"
#include "platform/qt/QtText.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrPreparedPage.h"
#include "reports/engine/TfrPrinting.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrRichView.h"
#include "reports/engine/TfrTextLayout.h"
#include "reports/forms/TFormEcgReport.h"
#include "reports/forms/TFormErgoReport.h"
#include "reports/pdf/TfrPDFExportFilter2.h"
#include "reports/rtf/RtfTextDocument.h"
#include "review/ConclusionText.h"
#include "review/TFrameConclusionView.h"
#include "study/TXmlFileErgoReportData.h"
#include "support/Built.h"
#include "support/PdfTools.h"
#include "support/qt/FontDialogSteps.h"
#include "support/qt/PreviewFace.h"
#include "support/qt/PrintDialogSteps.h"
#include "support/qt/TTestPrintSystem.h"

#include <gmock/gmock.h>

#include <QAction>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextLayout>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace reportformtest;

namespace {

const char* const kFlags[] = {"printProtocolTable",  "printSTLevelTable",   "printSTSlopeTable", "printProtocolGraphic",
                              "printSTLevelGraphic", "printSTSlopeGraphic", "printAveragedBeats", "printCompleteEvent",
                              "printTwoColumns",     "printFullDisclosure"};

// The text grown to `length` characters (as shown) with digits.
std::string ofLength(const QString& start, int length)
{
    QString text = start;
    for (int i = 0; text.size() < length; ++i) text += QChar(u'0' + i % 10);
    return fromQ(text.left(length));
}

QString withoutBlanks(QString text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.remove(blanks);
}

// The fields the reports print in boxes, each as long as the field keeps,
// accented and with "€" (the hardest to fit: identifiers without a blank).
struct TField {
    const char* key;
    std::string value;
};

std::vector<TField> longFields()
{
    return {
        {"patient/surname", ofLength(QStringLiteral("Müller-Ñúñez de la Peña y Álvarez-Fernández €"), 49)},
        {"patient/name", ofLength(QStringLiteral("María José Ángeles Íñiguez Öberg €"), 49)},
        {"patient/hospitalID", ofLength(QStringLiteral("HC-ññ-000123456789-€-ü"), 49)},
        {"patient/personID", ofLength(QStringLiteral("DNI-€12345678901234567890"), 49)},
        {"patient/socialSecurity", ofLength(QStringLiteral("OSDE-€-Plan-ÄÖÜ-"), 49)},
        {"indication", ofLength(QStringLiteral("Indicación: dolor precordial atípico, €, ñandú, "), 99)},
        {"treatment", ofLength(QStringLiteral("Tratamiento: atenolol 50 mg, AAS 100 mg, €, ü, "), 99)},
        {"comments", ofLength(QStringLiteral("Observaciones: sin incidentes, prueba máxima, €, "), 99)},
    };
}

class TReportWholeTest : public TReportFormFixture {
protected:
    void SetUp() override
    {
        TReportFormFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        installRtfConverter();
    }
    void TearDown() override
    {
        TfrRichView::setConverter(nullptr);
        TfrRichView::setWriter(nullptr);
        TReportFormFixture::TearDown();
    }
    TErgoStudy& quietStudy()
    {
        TErgoStudy& s = open();
        for (const char* key : kFlags) s.reportData->setOption(key, "false");
        return s;
    }
    // The study's report of either kind for the patient, with the
    // conclusion, saved as the PDF file; the study's protocol goes back to
    // its kind once the report is built.
    struct TSavedReport;
    TSavedReport savedReport(bool ecg, const char* name, const char* surname, const QStringList& conclusion, const std::string& pdf);
    // The pages of the report as the report view's Imprimir prints them, on
    // the default printer of a print system of the test's own, read back.
    QStringList printedPages(const TfrReport& report)
    {
        const std::string pdf = printedPdf(report);
        return pdf.empty() ? QStringList() : pdfPages(QString::fromStdString(pdf));
    }
    // The PDF file the print system received for the report.
    std::string printedPdf(const TfrReport& report)
    {
        const TTestPrintSystem printers({QStringLiteral("Consultorio")});
        dialogs.expect([](QDialog& dialog) { return TScriptedDialogs::acceptThroughDialog(listed(dialog)); });
        EXPECT_TRUE(frprint::printWithDialog(report, nullptr, QStringLiteral("Informe")));
        if (!QTest::qWaitFor([&] { return !printers.printed().empty(); }, 120000)) {
            ADD_FAILURE() << "the job never reached the print system";
            return {};
        }
        const std::string pdf = file("printed.pdf");
        QFile out(QString::fromStdString(pdf));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(printers.printed().front().pdf) > 0);
        out.close();
        return pdf;
    }
    static QStringList previewBoxes(TfrReport& report, QStringList& cut)
    {
        QStringList boxes;
        for (int p = 0; p < report.preparedPageCount(); ++p) {
            previewtext::TShownBoxes shown = previewtext::shownBoxes(report.preparedPage(p));
            for (const QString& box : shown.boxes) boxes << QStringLiteral("%1|").arg(p + 1) + withoutBlanks(box);
            cut << shown.cut;
        }
        return boxes;
    }
};

// The prepared memo that prints the value.
const TfrMemoView* memoHolding(const TfrPreparedPage& sheet, const QString& value)
{
    for (const auto& view : sheet.objects)
        if (const auto* memo = dynamic_cast<const TfrMemoView*>(view.get()); memo && withoutBlanks(memo->text()).contains(withoutBlanks(value)))
            return memo;
    return nullptr;
}

// The words the PDF shows inside the memo's box, in reading order and
// without blanks; a word that reaches past the box's edges is left out, so a
// value cut or running out of its box does not read whole.
QString wordsInside(const std::string& bbox, const TfrMemoView& memo)
{
    const double k = TfrPDFExportFilter2::k;
    const QRectF box(memo.x() * k, memo.y() * k, memo.width() * k, memo.height() * k);
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QString out;
    for (auto it = word.globalMatch(QString::fromStdString(bbox)); it.hasNext();) {
        const auto m = it.next();
        const QRectF shown(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        if (!box.contains(shown.center())) continue;
        // Half a point of slack at the sides, a descent's worth below.
        if (shown.left() < box.left() - 0.5 || shown.right() > box.right() + 0.5 || shown.bottom() > box.bottom() + 2.5) continue;
        QString text = m.captured(5);
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        out += text;
    }
    return out;
}

bool anyBoxOfSheetHolds(const QStringList& boxes, int sheet, const QString& value)
{
    const QString prefix = QStringLiteral("%1|").arg(sheet);
    for (const QString& box : boxes)
        if (box.startsWith(prefix) && box.contains(value)) return true;
    return false;
}

// The report of either kind built from the study, as its window builds
// it; the form owns the report.
struct TBuiltReport {
    std::unique_ptr<TFormErgoReport> ergo;
    std::unique_ptr<TFormEcgReport> resting;
    TfrReport* report = nullptr;
};

TBuiltReport buildReportOf(TErgoStudy& s, bool ecg)
{
    TBuiltReport built;
    if (ecg) {
        built.resting = std::make_unique<TFormEcgReport>();
        built.resting->buildReport(&s);
        built.resting->report->prepareReport();
        built.report = built.resting->report;
    } else {
        built.ergo = std::make_unique<TFormErgoReport>();
        built.ergo->buildReport(&s);
        built.report = built.ergo->report;
    }
    return built;
}

// As the report view builds and prepares it (aside), the resting ECG report
// with or without its card; the study keeps its own protocol type.
TBuiltReport preparedAsideOf(TErgoStudy& s, bool ecg, bool card)
{
    const int stressType = s.protocol->getType();
    if (ecg) s.protocol->setType(TErgoProtocol::ECG);
    TBuiltReport built;
    if (ecg) {
        built.resting = std::make_unique<TFormEcgReport>();
        built.resting->buildReport(&s);
        if (!card) built.resting->report->deletePage(1);
        built.report = built.resting->report;
    } else {
        built.ergo = std::make_unique<TFormErgoReport>();
        built.ergo->adaptReport(&s);
        built.report = built.ergo->report;
    }
    reportforms::prepareAside(*built.report);
    s.protocol->setType(stressType);
    return built;
}

}  // namespace

// Every identifier and note as long as its field keeps prints whole on the
// first sheet of the stress test report (both templates) and of the resting
// ECG report, in Spanish and in English: in the saved PDF and in the
// preview, where no piece of text runs past its box.
TEST_F(TReportWholeTest, longIdentifiers_printWholeInTheirBoxes_inThePdfAndThePreview)
{
    const std::vector<TField> fields = longFields();
    struct Case {
        const char* report;  // "ergo12", "ergo13", "ecg"
        const char* language;
    };
    for (const Case c : {Case{"ergo12", "es"}, Case{"ergo13", "es"}, Case{"ecg", "es"}, Case{"ergo12", "en"},
                         Case{"ergo13", "en"}, Case{"ecg", "en"}}) {
        if (std::string(c.language) != "es") ASSERT_BUILT(built::catalogue(c.language, "ErgoReport"));
        const std::string what = std::string(c.report) + ", " + c.language;
        database->setConfig("language/report", c.language);
        database->setConfigBool("show/CM5", std::string(c.report) == "ergo13");
        TErgoStudy& s = quietStudy();
        for (const TField& f : fields) s.demographics[f.key] = f.value;
        const bool ecg = std::string(c.report) == "ecg";
        const int stressType = s.protocol->getType();
        if (ecg) s.protocol->setType(TErgoProtocol::ECG);
        TBuiltReport built = buildReportOf(s, ecg);
        TfrReport* report = built.report;
        // The resting ECG report prints the identifiers, not the notes.
        std::vector<TField> printed;
        for (const TField& f : fields)
            if (!ecg || std::string(f.key).rfind("patient/", 0) == 0) printed.push_back(f);
        if (ecg) std::erase_if(printed, [](const TField& f) { return std::string(f.key) == "patient/socialSecurity"; });

        QStringList cut;
        const QStringList boxes = previewBoxes(*report, cut);
        for (const TField& f : printed)
            EXPECT_TRUE(anyBoxOfSheetHolds(boxes, 1, withoutBlanks(toQ(f.value)))) << what << ": " << f.key << " whole in the preview";
        EXPECT_TRUE(cut.isEmpty()) << what << ": cut in the preview: " << cut.join(" | ").toStdString();

        const std::string pdf = file("largos.pdf");
        exportReportToPdf(*report, QString::fromStdString(pdf));
        const std::string words = pdftools::boxes(pdf, 1);
        ASSERT_READ_FROM_PDF(words);
        for (const TField& f : printed) {
            const TfrMemoView* box = memoHolding(report->preparedPage(0), toQ(f.value));
            ASSERT_NE(box, nullptr) << what << ": " << f.key;
            EXPECT_EQ(fromQ(wordsInside(words, *box)), fromQ(withoutBlanks(box->text())))
                << what << ": " << f.key << " whole inside its box in the PDF";
        }
        s.protocol->setType(stressType);
    }
}

namespace {

QStringList conclusionLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i) lines << QStringLiteral("Línea %1 de la conclusión del estudio €").arg(i, 2, 10, QLatin1Char('0'));
    return lines;
}

// A conclusion typed in one family and size, a paragraph a line.
// The lines in the font's family and size; its bold and italic are given to
// the text, as the editor's font choice gives them.
QByteArray conclusionOf(const QStringList& lines, const QFont& font)
{
    QTextDocument typed;
    typed.setDefaultFont(font);
    typed.setPlainText(lines.join('\n'));
    QTextCursor all(&typed);
    all.select(QTextCursor::Document);
    QTextCharFormat style;
    style.setFontWeight(font.weight());
    style.setFontItalic(font.italic());
    all.mergeCharFormat(style);
    return QByteArray::fromStdString(textDocumentToRtf(typed));
}

QByteArray conclusionOf(const QStringList& lines, const QString& family = QStringLiteral("Arial"), int points = 12)
{
    return conclusionOf(lines, QFont(family, points));
}

}  // namespace

// A conclusion of forty lines prints whole in the resting ECG report: the
// page's box takes the lines that fit and the rest goes on on further
// sheets, and so does the card's; each sheet a conclusion goes on to carries
// the patient heading of the report's other sheets. In the preview's pages
// and in the saved PDF, in Spanish and in English.
TEST_F(TReportWholeTest, restingEcgLongConclusion_printsWholeOnFurtherSheetsUnderThePatientHeading)
{
    const QStringList lines = conclusionLines(40);
    for (const char* language : {"es", "en"}) {
        if (std::string(language) != "es") ASSERT_BUILT(built::catalogue(language, "ErgoReport"));
        database->setConfig("language/report", language);
        TErgoStudy& s = quietStudy();
        s.protocol->setType(TErgoProtocol::ECG);
        s.demographics["conclusion"] = conclusionOf(lines).toStdString();
        TFormEcgReport form;
        form.buildReport(&s);
        form.report->prepareReport();
        TfrReport& report = *form.report;
        QStringList both = lines;
        both += lines;  // the page's and the card's
        EXPECT_EQ(previewtext::linesHolding(previewtext::previewPages(report), QStringLiteral("Línea")), both) << language;
        ASSERT_GT(report.preparedPageCount(), 2) << language;

        const QString heading = std::string(language) == "es" ? QStringLiteral("Estudio: ") : QStringLiteral("Study: ");
        const QString patient = heading + toQ(s.demographics["patient/name"]) + QLatin1Char(' ') + toQ(s.demographics["patient/surname"]);
        const QStringList preview = previewtext::previewPages(report);
        for (int p = 0; p < report.preparedPageCount(); ++p) {
            const bool continued = p > 0 && report.preparedPage(p).templatePage == report.preparedPage(p - 1).templatePage;
            EXPECT_EQ(preview[p].contains(patient), continued) << language << " sheet " << p + 1;
        }

        const std::string pdf = file("ecg-conclusion.pdf");
        exportReportToPdf(report, QString::fromStdString(pdf));
        const QStringList pages = pdfPages(QString::fromStdString(pdf));
        ASSERT_READ_FROM_PDF(pages);
        EXPECT_EQ(pages.size(), report.preparedPageCount()) << language;
        EXPECT_EQ(previewtext::linesHolding(pages, QStringLiteral("Línea")), both) << language;
        for (int p = 0; p < pages.size(); ++p) {
            const bool continued = p > 0 && report.preparedPage(p).templatePage == report.preparedPage(p - 1).templatePage;
            if (continued) {
                EXPECT_TRUE(pages[p].contains(patient)) << language << " sheet " << p + 1 << "\n" << pages[p].toStdString();
            }
        }
    }
}

// The sheets a long conclusion of the stress test report goes on to carry
// the patient heading the report's other sheets carry, in both templates;
// the first sheet keeps its letterhead alone.
TEST_F(TReportWholeTest, stressReportConclusionSheets_carryThePatientHeading)
{
    const QStringList lines = conclusionLines(60);
    for (const bool cm5 : {false, true}) {
        database->setConfigBool("show/CM5", cm5);
        TErgoStudy& s = quietStudy();
        s.demographics["conclusion"] = conclusionOf(lines).toStdString();
        TFormErgoReport form;
        form.buildReport(&s);
        TfrReport& report = *form.report;
        const QString patient = QStringLiteral("Estudio: ") + toQ(s.demographics["patient/name"]) + QLatin1Char(' ') +
                                toQ(s.demographics["patient/surname"]);
        ASSERT_GT(report.preparedPageCount(), 2);
        ASSERT_EQ(report.preparedPage(1).templatePage, 0) << "the conclusion goes on";
        const QStringList preview = previewtext::previewPages(report);
        EXPECT_FALSE(preview[0].contains(patient)) << "the first sheet has its letterhead";
        EXPECT_EQ(previewtext::linesHolding(preview, QStringLiteral("Línea")), lines);

        const std::string pdf = file("ergo-conclusion.pdf");
        exportReportToPdf(report, QString::fromStdString(pdf));
        const QStringList pages = pdfPages(QString::fromStdString(pdf));
        ASSERT_READ_FROM_PDF(pages);
        for (int p = 1; p < report.preparedPageCount(); ++p) {
            EXPECT_TRUE(preview[p].contains(patient)) << (cm5 ? "13" : "12") << " leads, sheet " << p + 1;
            EXPECT_TRUE(pages[p].contains(patient)) << (cm5 ? "13" : "12") << " leads, sheet " << p + 1;
        }
    }
}

// Height and weight are kept as typed, with either separator; the page
// prints them with the separator of every other number on it (the body
// mass index beside them), in both reports, the preview and the PDF.
TEST_F(TReportWholeTest, heightAndWeight_printWithThePagesDecimalSeparator)
{
    TErgoStudy& s = quietStudy();
    const int stressType = s.protocol->getType();
    const QString height = formatUserFixed(1.70, 2);
    const QString weight = formatUserFixed(70.5, 1);
    const QString index = formatUserFixed(70.5 / (1.7 * 1.7), 2, 5).trimmed();
    for (const char* typedHeight : {"1,70", "1.70"}) {
        for (const bool ecg : {false, true}) {
            s.demographics["patient/height"] = typedHeight;
            s.demographics["patient/weight"] = std::string(typedHeight) == "1,70" ? "70.5" : "70,5";
            s.protocol->setType(ecg ? TErgoProtocol::ECG : stressType);
            TBuiltReport built = buildReportOf(s, ecg);
            TfrReport* report = built.report;
            const std::string what = std::string(ecg ? "ECG report, " : "stress report, ") + typedHeight;
            QStringList printed;
            for (const auto& view : report->preparedPage(0).objects)
                if (auto* memo = dynamic_cast<TfrMemoView*>(view.get())) printed << memo->text();
            EXPECT_TRUE(printed.contains(height)) << what;
            EXPECT_TRUE(printed.contains(weight)) << what;
            if (!ecg) {
                EXPECT_TRUE(printed.contains(index)) << what << " " << index.toStdString();
            }

            const std::string pdf = file("medidas.pdf");
            exportReportToPdf(*report, QString::fromStdString(pdf));
            const QStringList pages = pdfPages(QString::fromStdString(pdf));
            ASSERT_READ_FROM_PDF(pages);
            const QRegularExpression word(QStringLiteral("(^|\\s)%1(\\s|$)").arg(QRegularExpression::escape(height)));
            EXPECT_TRUE(pages[0].contains(word)) << what;
        }
    }
    s.protocol->setType(stressType);
}

namespace {

// The text repeated up to `length` characters.
std::string repeatedTo(const QString& piece, int length)
{
    QString text;
    while (text.size() < length) text += piece;
    return fromQ(text.left(length));
}

}  // namespace

// A page draws letters Windows-1252 lacks in a face of their own, wider
// than the screen's: Greek name and surname as long as their fields keep
// print whole in every box that holds them (the "Estudio:" heading of each
// continuation sheet with the date's end, the patient line), and so does a
// physician's name of signs ("≥ Ω µ"), in the PDF and in the preview. An
// identifier that does not fit even at the smallest type ("Doc. Nº" of
// 49 "W") prints at it, cut where "…" says.
TEST_F(TReportWholeTest, textsOutsideWinAnsi_printWholeInTheirBoxes_andOneTooLongForAnyTypeEndsInAnEllipsis)
{
    struct Case {
        const char* report;  // "ecg", "ergo12"
        int conclusionLines; // enough for continuation sheets
    };
    const std::string name = repeatedTo(QStringLiteral("Αικατερίνη Ευαγγελία "), 49);
    const std::string surname = repeatedTo(QStringLiteral("Χατζηγεωργίου Παπαδοπούλου "), 47) + "ης";
    const std::string doctor = repeatedTo(QStringLiteral("Dr. ≥ Ω µ Ωμέγα "), 49);
    const std::string document(49, 'W');
    for (const Case c : {Case{"ecg", 40}, Case{"ergo12", 60}}) {
        const bool ecg = std::string(c.report) == "ecg";
        database->setConfigBool("show/CM5", false);
        TErgoStudy& s = quietStudy();
        s.demographics["patient/name"] = name;
        s.demographics["patient/surname"] = surname;
        s.demographics["doctorName"] = doctor;
        s.demographics["patient/personID"] = document;
        s.demographics["conclusion"] = conclusionOf(conclusionLines(c.conclusionLines)).toStdString();
        const int stressType = s.protocol->getType();
        if (ecg) s.protocol->setType(TErgoProtocol::ECG);
        TBuiltReport built = buildReportOf(s, ecg);
        TfrReport& report = *built.report;
        ASSERT_GT(report.preparedPageCount(), 2) << c.report;

        QStringList cut;
        previewBoxes(report, cut);
        EXPECT_TRUE(cut.isEmpty()) << c.report << ": cut in the preview: " << cut.join(" | ").toStdString();

        const std::string pdf = file("griego.pdf");
        exportReportToPdf(report, QString::fromStdString(pdf));
        int physicians = 0;
        for (int p = 0; p < report.preparedPageCount(); ++p) {
            const bool continued =
                p > 0 && (!ecg || report.preparedPage(p).templatePage == report.preparedPage(p - 1).templatePage);
            bool heading = false;
            const std::string words = pdftools::boxes(pdf, p + 1);
            ASSERT_READ_FROM_PDF(words);
            for (const auto& view : report.preparedPage(p).objects) {
                const auto* memo = dynamic_cast<const TfrMemoView*>(view.get());
                if (!memo || !memo->isVisible()) continue;
                const QString shown = withoutBlanks(memo->text());
                const bool patient = shown.contains(withoutBlanks(toQ(surname)));
                const bool physician = shown == withoutBlanks(toQ(doctor));
                if (!patient && !physician) continue;
                heading = heading || (shown.startsWith(QStringLiteral("Estudio:")) && shown.section(QLatin1Char('-'), -1).size() >= 8);
                physicians += physician;
                EXPECT_EQ(fromQ(wordsInside(words, *memo)), fromQ(shown))
                    << c.report << " sheet " << p + 1 << ": whole inside its box in the PDF";
            }
            if (continued) {
                EXPECT_TRUE(heading) << c.report << " sheet " << p + 1 << ": the heading with the date";
            }
        }
        if (ecg) {
            EXPECT_GE(physicians, 1) << "the physician's box";
            // Cut at the smallest type, and marked so.
            const std::string words = pdftools::boxes(pdf, 1);
            const TfrMemoView* id = nullptr;
            for (const auto& view : report.preparedPage(0).objects)
                if (const auto* memo = dynamic_cast<const TfrMemoView*>(view.get()); memo && memo->text().startsWith("WWW")) id = memo;
            ASSERT_NE(id, nullptr);
            EXPECT_EQ(id->font().size, 3.0) << "the smallest type";
            EXPECT_TRUE(id->text().endsWith(QChar(0x2026))) << fromQ(id->text());
            const QString inside = wordsInside(words, *id);
            EXPECT_EQ(fromQ(inside), fromQ(withoutBlanks(id->text())));
            EXPECT_GT(inside.count(QLatin1Char('W')), 12) << fromQ(inside);
        }
        s.protocol->setType(stressType);
    }
}

namespace {

constexpr int kInkDpi = 200;

QImage pdfSheet(const std::string& pdf, int page, const std::string& prefix)
{
    // Raw pixels: packing a sheet as PNG costs more than drawing it.
    pdftools::run("pdftoppm -r " + std::to_string(kInkDpi) + " -f " + std::to_string(page) + " -l " + std::to_string(page) +
                  " -singlefile " + pdftools::quoted(pdf) + " " + pdftools::quoted(prefix));
    return QImage(QString::fromStdString(prefix + ".ppm"));
}

// The ink of a word where it is drawn: how tall it stands and what share of
// the columns between its first and last inked one carry ink.
struct TInk {
    int pixels = 0;
    double height = 0;
    double coverage = 0;
};

TInk inkIn(const QImage& image, QRectF area)
{
    const QRect region = area.toAlignedRect() & image.rect();
    TInk ink;
    int top = -1, bottom = -1;
    std::vector<bool> inked(static_cast<std::size_t>(std::max(0, region.width())), false);
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 140; };
    // A box's rule running through the whole region is no letter's ink.
    std::vector<bool> rule(inked.size(), false);
    for (int x = region.left(); x <= region.right(); ++x) {
        int count = 0;
        for (int y = region.top(); y <= region.bottom(); ++y) count += dark(x, y);
        rule[static_cast<std::size_t>(x - region.left())] = count >= region.height() * 9 / 10;
    }
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            if (!dark(x, y) || rule[static_cast<std::size_t>(x - region.left())]) continue;
            ++ink.pixels;
            if (top < 0) top = y;
            bottom = y;
            inked[static_cast<std::size_t>(x - region.left())] = true;
        }
    if (ink.pixels == 0) return ink;
    ink.height = bottom - top + 1;
    const auto first = std::find(inked.begin(), inked.end(), true);
    const auto last = std::find(inked.rbegin(), inked.rend(), true).base();
    ink.coverage = static_cast<double>(std::count(first, last, true)) / static_cast<double>(last - first);
    return ink;
}

// The letters of a word as typed or as read back: decomposed, without the
// embedding marks poppler puts around a right-to-left run.
QString lettersOf(const QString& text)
{
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_KD))
        if (!c.isSpace() && !(c.unicode() >= 0x202A && c.unicode() <= 0x202E) && c.unicode() != 0x200E && c.unicode() != 0x200F)
            out += c;
    return out;
}

bool sameWord(const QString& read, const QString& typed)
{
    const QString letters = lettersOf(typed);
    QString reversed = letters;
    std::reverse(reversed.begin(), reversed.end());
    const QString shown = lettersOf(read);
    return shown == letters || shown == reversed;
}

// Where the PDF's text layer puts each occurrence of the word alone on its
// line (no other word within a hand's breadth), in pixels at kInkDpi, in
// reading order.
std::vector<QRectF> pdfBoxesOf(const std::string& bbox, const QString& word)
{
    static const QRegularExpression tag(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<std::pair<QRectF, QString>> all;
    for (auto it = tag.globalMatch(QString::fromStdString(bbox)); it.hasNext();) {
        const auto m = it.next();
        all.emplace_back(QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                         m.captured(5));
    }
    const double scale = kInkDpi / 72.0;
    std::vector<QRectF> out;
    for (const auto& [box, text] : all) {
        if (!sameWord(text, word)) continue;
        const QRectF near = box.adjusted(-40, 0, 40, 0);
        if (std::count_if(all.begin(), all.end(), [&](const auto& other) { return near.intersects(other.first); }) > 1) continue;
        out.emplace_back(QPointF(box.left() * scale, box.top() * scale), QPointF(box.right() * scale, box.bottom() * scale));
    }
    return out;
}

// Where the preview draws each occurrence of the word: its advance along the
// baseline, and the font's size.
struct TPreviewWord {
    double left = 0;
    double right = 0;
    double baseline = 0;
    double em = 0;
};

std::vector<TPreviewWord> previewWordsOf(const std::vector<previewtext::TTextRecorder::TPiece>& pieces, const QString& word)
{
    std::vector<TPreviewWord> out;
    for (const auto& piece : pieces) {
        const bool rightToLeft = std::any_of(piece.text.begin(), piece.text.end(), [](QChar c) {
            return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
        });
        // Words alone on their lines, so that each one's ink is its own.
        for (qsizetype at = piece.text.indexOf(word); at >= 0; at = piece.text.indexOf(word, at + word.size())) {
            if (piece.text.trimmed() != word) continue;
            const double from = rightToLeft ? 0 : piece.edges[at];
            const double to = rightToLeft ? piece.edges.last() : piece.edges[at + word.size()];
            out.push_back({piece.at.x() + from, piece.at.x() + to, piece.at.y(), piece.em});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.baseline < b.baseline; });
    return out;
}

}  // namespace

struct TReportWholeTest::TSavedReport {
    TBuiltReport built;
    TfrReport& report() const { return *built.report; }
};

TReportWholeTest::TSavedReport TReportWholeTest::savedReport(bool ecg, const char* name, const char* surname,
                                                             const QStringList& conclusion, const std::string& pdf)
{
    database->setConfigBool("show/CM5", false);
    TErgoStudy& s = quietStudy();
    s.demographics["patient/name"] = name;
    s.demographics["patient/surname"] = surname;
    if (!conclusion.isEmpty()) s.demographics["conclusion"] = conclusionOf(conclusion).toStdString();
    const int stressType = s.protocol->getType();
    if (ecg) s.protocol->setType(TErgoProtocol::ECG);
    TSavedReport saved{buildReportOf(s, ecg)};
    exportReportToPdf(saved.report(), QString::fromStdString(pdf));
    s.protocol->setType(stressType);
    return saved;
}

// Every letter the preview draws is drawn on the PDF page: Greek (whose "ο"
// and "ό" are made of other glyphs, "ό" met first), Vietnamese letters with
// two marks typed composed and decomposed, Arabic in its joined forms, a
// mark typed after a Windows-1252 letter and after a Cyrillic one, Spanish
// accents typed as combining marks, in the conclusion of both report kinds
// (the patient's name in Greek too). The letters that print their marks as
// characters of their own share glyphs with the composed ones, so they go
// into a document of their own. The pages are rendered and each word's ink
// set beside the preview's drawing of the same word: as tall (the marks
// over the letters) and as continuous (no letter left blank, no joined
// letter left as its dot).
TEST_F(TReportWholeTest, everyLetterThePreviewDraws_isDrawnOnThePdfPage)
{
    const QStringList documents[] = {
        {QStringLiteral("Παπαδόπουλος"), QStringLiteral("Αλέξανδρος"), QStringLiteral("Nguyễn"), QStringLiteral("Trần"),
         QStringLiteral("Nguye\u0302\u0303n"), QStringLiteral("Tra\u0302\u0300n"), QStringLiteral("عبد")},
        {QStringLiteral("Q\u0301x\u0303"), QStringLiteral("Се\u0301ргей"), QStringLiteral("Jose\u0301"), QStringLiteral("Mun\u0303oz")}};
    if (pdftools::run("pdftoppm -v 2>&1").empty()) GTEST_SKIP() << "pdftoppm is not installed";
    for (const bool ecg : {false, true})
    for (const QStringList& words : documents) {
        QStringList conclusion;
        // Blank lines between the words, so that each word's ink is its own.
        for (const QString& word : words) conclusion << QString() << QString() << word;
        const char* kind = ecg ? "ecg" : "ergo";
        const std::string pdf = file(std::string(kind) + "-letras.pdf");
        const TSavedReport saved = savedReport(ecg, "Παπαδόπουλος", "Αλέξανδρος", conclusion, pdf);
        TfrReport& report = saved.report();
        int compared = 0;
        for (int p = 0; p < report.preparedPageCount(); ++p) {
            const std::string bbox = pdftools::boxes(pdf, p + 1);
            ASSERT_FALSE(bbox.empty()) << kind << " sheet " << p + 1;
            const QImage page = pdfSheet(pdf, p + 1, file(std::string(kind) + "-page"));
            const QImage preview = frrender::renderSheet(report.preparedPage(p), kInkDpi);
            ASSERT_FALSE(page.isNull()) << kind;
            const auto pieces = previewtext::drawnPieces(report.preparedPage(p), kInkDpi);
            QStringList seen;
            for (const QString& word : words) {
                if (seen.contains(lettersOf(word))) continue;  // typed both ways, compared once with all
                seen << lettersOf(word);
                std::vector<TPreviewWord> drawn;
                for (const QString& typed : words)
                    if (lettersOf(typed) == lettersOf(word))
                        for (const TPreviewWord& w : previewWordsOf(pieces, typed)) drawn.push_back(w);
                std::stable_sort(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) { return a.baseline < b.baseline; });
                const std::vector<QRectF> printed = pdfBoxesOf(bbox, word);
                const std::string what = std::string(kind) + " sheet " + std::to_string(p + 1) + ": " + fromQ(word);
                ASSERT_EQ(printed.size(), drawn.size()) << what << ": as often in the PDF as in the preview";
                for (std::size_t i = 0; i < drawn.size(); ++i) {
                    const TPreviewWord& w = drawn[i];
                    const double em = w.em;
                    const TInk shown = inkIn(preview, QRectF(QPointF(w.left - 0.1 * em, w.baseline - 1.3 * em),
                                                             QPointF(w.right + 0.2 * em, w.baseline + 0.45 * em)));
                    const double middle = printed[i].center().y();
                    const TInk ink = inkIn(page, QRectF(QPointF(printed[i].left() - 0.1 * em, middle - 1.2 * em),
                                                        QPointF(printed[i].right() + 0.2 * em, middle + 0.9 * em)));
                    ASSERT_GT(shown.pixels, 0) << what;
                    EXPECT_GT(ink.pixels, 0) << what;
                    EXPECT_NEAR(ink.height / em, shown.height / em, 0.15) << what << ": as tall as the preview draws it";
                    EXPECT_NEAR(ink.coverage, shown.coverage, 0.12) << what << ": no letter missing from it";
                    ++compared;
                }
            }
        }
        EXPECT_GE(compared, static_cast<int>(words.size()) - 2) << kind;
    }
}

namespace {

bool readsRightToLeft(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.direction() == QChar::DirR || c.direction() == QChar::DirAL; });
}

// The words of each line the preview draws that holds `word`, from the
// left: the pieces of a line in their places, the words of a right-to-left
// piece from its end.
std::vector<QStringList> previewLinesHolding(const std::vector<previewtext::TTextRecorder::TPiece>& pieces, const QString& word)
{
    std::vector<QStringList> lines;
    for (const auto& holder : pieces) {
        if (!holder.text.contains(word)) continue;
        std::vector<previewtext::TTextRecorder::TPiece> line;
        for (const auto& piece : pieces)
            if (std::abs(piece.at.y() - holder.at.y()) < 0.5 && piece.clip == holder.clip) line.push_back(piece);
        std::stable_sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.at.x() < b.at.x(); });
        QStringList words;
        for (const auto& piece : line) {
            QStringList inPiece = piece.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (readsRightToLeft(piece.text)) std::reverse(inPiece.begin(), inPiece.end());
            words += inPiece;
        }
        lines.push_back(words);
    }
    return lines;
}

// The words of each line of the PDF page that holds `word`, from the left,
// inside the box (in points) that holds it.
std::vector<QStringList> pdfLinesHolding(const std::string& bbox, const QString& word, const QRectF& box)
{
    static const QRegularExpression tag(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    struct TWord {
        double x, y;
        QString text;
    };
    std::vector<TWord> all;
    for (auto it = tag.globalMatch(QString::fromStdString(bbox)); it.hasNext();) {
        const auto m = it.next();
        const QRectF shown(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        if (box.contains(shown.center())) all.push_back({shown.left(), shown.bottom(), m.captured(5)});
    }
    std::vector<QStringList> lines;
    for (const TWord& holder : all) {
        if (!holder.text.contains(word) && !sameWord(holder.text, word)) continue;
        std::vector<TWord> line;
        for (const TWord& w : all)
            if (std::abs(w.y - holder.y) < 1.0) line.push_back(w);
        std::stable_sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
        QStringList words;
        for (const TWord& w : line) words << w.text;
        lines.push_back(words);
    }
    return lines;
}

// The words of a line that are among `typed`, as typed.
QStringList among(const QStringList& line, const QStringList& typed)
{
    QStringList out;
    for (const QString& shown : line)
        for (const QString& word : typed)
            if (sameWord(shown, word)) out << word;
    return out;
}

}  // namespace

// A Hebrew name with a Latin word and a number in it reads in the same order
// on the screen and on the page: each line holding it shows its words in one
// order in the preview and in the saved PDF, in both report kinds.
TEST_F(TReportWholeTest, aRightToLeftName_readsInOneOrder_inThePreviewAndThePdf)
{
    const QStringList typed = {QStringLiteral("דוד"), QStringLiteral("כהן"), QStringLiteral("12"), QStringLiteral("Cohen")};
    for (const bool ecg : {false, true}) {
        const char* kind = ecg ? "ecg" : "ergo";
        const std::string pdf = file(std::string(kind) + "-hebreo.pdf");
        const TSavedReport saved = savedReport(ecg, "דוד", "כהן 12 Cohen", {}, pdf);
        TfrReport& report = saved.report();
        const std::string bbox = pdftools::boxes(pdf, 1);
        ASSERT_READ_FROM_PDF(bbox);
        // At 72 dpi a pixel of the preview is a point of the PDF.
        const auto pieces = previewtext::drawnPieces(report.preparedPage(0), 72);
        int lines = 0;
        for (const auto& holder : pieces) {
            if (!holder.text.contains(QStringLiteral("Cohen"))) continue;
            std::vector<previewtext::TTextRecorder::TPiece> inBox;
            for (const auto& piece : pieces)
                if (piece.clip == holder.clip) inBox.push_back(piece);
            const QStringList preview = previewLinesHolding(inBox, QStringLiteral("Cohen")).front();
            const auto printed = pdfLinesHolding(bbox, QStringLiteral("Cohen"), holder.clip);
            ASSERT_EQ(printed.size(), 1u) << kind << ": " << fromQ(preview.join(' '));
            EXPECT_EQ(among(printed.front(), typed), among(preview, typed))
                << kind << ": the PDF's line " << fromQ(printed.front().join(' ')) << ", the preview's " << fromQ(preview.join(' '));
            EXPECT_EQ(among(preview, typed).size(), 4) << kind << ": " << fromQ(preview.join(' '));
            ++lines;
        }
        EXPECT_GT(lines, 0) << kind;
    }
}

namespace {

// A conclusion as the editor keeps it: paragraphs of runs, a run bold,
// italic or underlined where its marker says so ("b:", "i:", "u:", "bi:").
QByteArray formattedConclusion(const std::vector<QStringList>& paragraphs)
{
    QTextDocument typed;
    typed.setDefaultFont(QFont(QStringLiteral("Arial"), 12));
    QTextCursor cursor(&typed);
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        if (p > 0) cursor.insertBlock();
        for (const QString& run : paragraphs[p]) {
            const qsizetype colon = run.indexOf(QLatin1Char(':'));
            const QString marker = colon > 0 && colon <= 2 ? run.left(colon) : QString();
            QTextCharFormat format;
            format.setFontWeight(marker.contains(QLatin1Char('b')) ? QFont::Bold : QFont::Normal);
            format.setFontItalic(marker.contains(QLatin1Char('i')));
            format.setFontUnderline(marker.contains(QLatin1Char('u')));
            cursor.insertText(marker.isEmpty() ? run : run.mid(colon + 1), format);
        }
    }
    return QByteArray::fromStdString(textDocumentToRtf(typed));
}

}  // namespace

// A right-to-left conclusion whose words are bold, italic or underlined
// reads in one order on the screen and on the page, in both report kinds:
// each line of the preview and of the saved PDF shows the words in the same
// places, the first typed at the right, and stands at the box's right edge
// in both.
TEST_F(TReportWholeTest, aRightToLeftConclusionWithFormattedWords_readsAndStandsAlike_inThePreviewAndThePdf)
{
    const std::vector<QStringList> paragraphs = {
        {QStringLiteral("b:שלום"), QStringLiteral(" עולם מה "), QStringLiteral("i:שלומך"), QStringLiteral(" 12")},
        {QStringLiteral("b:عبد"), QStringLiteral(" الله محمد")},
        {QStringLiteral("מטופל "), QStringLiteral("b:חובה"), QStringLiteral(" "), QStringLiteral("u:דחוף")},
    };
    const std::vector<QStringList> typed = {
        {QStringLiteral("שלום"), QStringLiteral("עולם"), QStringLiteral("מה"), QStringLiteral("שלומך"), QStringLiteral("12")},
        {QStringLiteral("عبد"), QStringLiteral("الله"), QStringLiteral("محمد")},
        {QStringLiteral("מטופל"), QStringLiteral("חובה"), QStringLiteral("דחוף")},
    };
    for (const bool ecg : {false, true}) {
        const char* kind = ecg ? "ecg" : "ergo";
        const std::string pdf = file(std::string(kind) + "-conclusion-rtl.pdf");
        database->setConfigBool("show/CM5", false);
        TErgoStudy& s = quietStudy();
        s.demographics["conclusion"] = formattedConclusion(paragraphs).toStdString();
        const int stressType = s.protocol->getType();
        if (ecg) s.protocol->setType(TErgoProtocol::ECG);
        const TBuiltReport built = buildReportOf(s, ecg);
        exportReportToPdf(*built.report, QString::fromStdString(pdf));
        s.protocol->setType(stressType);
        const std::string bbox = pdftools::boxes(pdf, 1);
        ASSERT_READ_FROM_PDF(bbox);
        // At 72 dpi a pixel of the preview is a point of the PDF.
        const auto pieces = previewtext::drawnPieces(built.report->preparedPage(0), 72);
        for (const QStringList& words : typed) {
            // The line is found by its second word, which no other word holds.
            const QString& first = words.front();
            const QString& second = words[1];
            const auto holder = std::find_if(pieces.begin(), pieces.end(), [&](const auto& piece) { return piece.text.contains(second); });
            ASSERT_NE(holder, pieces.end()) << kind << ": " << fromQ(second) << " in the preview";
            const QRectF box = holder->clip;
            std::vector<previewtext::TTextRecorder::TPiece> line;
            for (const auto& piece : pieces)
                if (piece.clip == box && std::abs(piece.at.y() - holder->at.y()) < 0.5) line.push_back(piece);
            const QStringList preview = among(previewLinesHolding(line, second).front(), words);
            double previewRight = 0;
            for (const auto& piece : line) previewRight = std::max(previewRight, piece.at.x() + piece.edges.last());
            const auto printed = pdfLinesHolding(bbox, second, box);
            ASSERT_EQ(printed.size(), 1u) << kind << ": " << fromQ(second) << " once on the page";
            const QStringList page = among(printed.front(), words);

            QStringList fromTheRight = words;
            std::reverse(fromTheRight.begin(), fromTheRight.end());
            EXPECT_EQ(fromQ(preview.join(' ')), fromQ(fromTheRight.join(' '))) << kind << ": the preview's line";
            EXPECT_EQ(fromQ(page.join(' ')), fromQ(preview.join(' '))) << kind << ": the PDF's line, as the preview's";

            // Each at its own box's right edge: the preview's box as the
            // preview draws it, the PDF's as the page has it.
            static const QRegularExpression tag(
                QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
            int placed = 0;
            for (auto it = tag.globalMatch(QString::fromStdString(bbox)); it.hasNext();) {
                const auto m = it.next();
                if (!sameWord(m.captured(5), first)) continue;
                const QRectF shown(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                   QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
                for (const auto& view : built.report->preparedPage(0).objects) {
                    if (!dynamic_cast<const TfrRichView*>(view.get())) continue;
                    const double k = TfrPDFExportFilter2::k;
                    const QRectF onPage(view->x() * k, view->y() * k, view->width() * k, view->height() * k);
                    if (!onPage.contains(shown.center())) continue;
                    EXPECT_NEAR(shown.right(), onPage.right(), 1.0) << kind << ": " << fromQ(first) << " at the box's right edge in the PDF";
                    ++placed;
                }
            }
            EXPECT_EQ(placed, 1) << kind << ": " << fromQ(first) << " once in the PDF's conclusion";
            EXPECT_NEAR(previewRight, box.right(), 1.0) << kind << ": " << fromQ(first) << " at the box's right edge in the preview";
        }
    }
}

// An Arabic patient and conclusion read back from the saved PDF's text as
// typed, in both report kinds: the letters themselves, not the joined forms
// the page draws them in, lam and alef as two letters where they are drawn
// as one glyph; so a search for one of the names finds it.
TEST_F(TReportWholeTest, anArabicNameAndConclusion_readBackFromThePdfAsTyped)
{
    const QString name = QStringLiteral("محمد علي");
    const QString surname = QStringLiteral("عبد الله");
    const QStringList conclusion = {QStringLiteral("لا توجد تغيرات إقفارية"), QStringLiteral("الإجهاد سلبي")};
    for (const bool ecg : {false, true}) {
        const char* kind = ecg ? "ecg" : "ergo";
        const std::string pdf = file(std::string(kind) + "-arabe.pdf");
        savedReport(ecg, fromQ(name).c_str(), fromQ(surname).c_str(), conclusion, pdf);
        const std::string text = pdftools::text(pdf);
        ASSERT_READ_FROM_PDF(text);
        QString read;
        for (const QChar c : QString::fromStdString(text))
            if (!(c.unicode() >= 0x202A && c.unicode() <= 0x202E) && c.unicode() != 0x200E && c.unicode() != 0x200F) read += c;
        for (const QString& typed : QStringList{name, surname} + conclusion)
            for (const QString& word : typed.split(QLatin1Char(' ')))
                EXPECT_TRUE(read.contains(word)) << kind << ": " << fromQ(word) << " in the PDF's text:\n" << text;
        const auto joinedForm = std::find_if(read.begin(), read.end(), [](QChar c) {
            return (c.unicode() >= 0xFB50 && c.unicode() <= 0xFDFF) || (c.unicode() >= 0xFE70 && c.unicode() <= 0xFEFF);
        });
        EXPECT_EQ(joinedForm, read.end()) << kind << ": a joined form read back, U+" << std::hex
                                          << (joinedForm == read.end() ? 0 : joinedForm->unicode());
    }
}

namespace {

// How many columns of the area carry ink, on a page rendered at kInkDpi.
int inkedColumns(const QImage& image, const QRectF& area)
{
    const QRect region = area.toAlignedRect() & image.rect();
    int columns = 0;
    for (int x = region.left(); x <= region.right(); ++x) {
        bool inked = false;
        for (int y = region.top(); y <= region.bottom() && !inked; ++y) inked = qGray(image.pixel(x, y)) < 140;
        columns += inked;
    }
    return columns;
}

}  // namespace

// An italic letter the machine has no italic face for (Arabic; Thai, which
// no face here has at all) is drawn upright in the preview, as the PDF draws
// it, never left out: the letterhead's department, drawn in italic, and a
// bold-italic Arabic name in the conclusion, in both report kinds. Each box
// is rendered in the preview and on the PDF page, inside its frame, and
// carries ink across as much of its width in both.
TEST_F(TReportWholeTest, italicLettersWithoutAnItalicFace_areDrawnUpright_inThePreviewAsInThePdf)
{
    if (pdftools::run("pdftoppm -v 2>&1").empty()) GTEST_SKIP() << "pdftoppm is not installed";
    const QString department = QStringLiteral("แผนกหัวใจ Cardiología ابتثجحخ");
    const std::vector<QStringList> conclusion = {
        {QStringLiteral("Paciente "), QStringLiteral("i:عبد الله"), QStringLiteral(" Cardiología")},
        {QStringLiteral("Paciente "), QStringLiteral("bi:عبد الله"), QStringLiteral(" Cardiología")},
    };
    database->setConfig("institution/department", fromQ(department).c_str());
    for (const bool ecg : {false, true}) {
        const char* kind = ecg ? "ecg" : "ergo";
        const std::string pdf = file(std::string(kind) + "-cursiva.pdf");
        database->setConfigBool("show/CM5", false);
        TErgoStudy& s = quietStudy();
        s.demographics["conclusion"] = formattedConclusion(conclusion).toStdString();
        const int stressType = s.protocol->getType();
        if (ecg) s.protocol->setType(TErgoProtocol::ECG);
        const TBuiltReport built = buildReportOf(s, ecg);
        exportReportToPdf(*built.report, QString::fromStdString(pdf));
        s.protocol->setType(stressType);
        TfrPreparedPage& sheet = built.report->preparedPage(0);
        const QImage page = pdfSheet(pdf, 1, file(std::string(kind) + "-cursiva"));
        const QImage preview = frrender::renderSheet(sheet, kInkDpi);
        ASSERT_FALSE(page.isNull()) << kind;
        const double previewScale = frrender::scaleX(sheet, QRectF(preview.rect()));
        const double pageScale = TfrPDFExportFilter2::k * kInkDpi / 72.0;
        int boxes = 0;
        for (const auto& view : sheet.objects) {
            const auto* memo = dynamic_cast<const TfrMemoView*>(view.get());
            const bool departmentBox = memo && memo->text().contains(QStringLiteral("Cardiología"));
            const bool conclusionBox = dynamic_cast<const TfrRichView*>(view.get()) != nullptr;
            if (!departmentBox && !conclusionBox) continue;
            // Inside the frame: a unit in from each side.
            const QRectF units = QRectF(view->x(), view->y(), view->width(), view->height()).adjusted(1, 1, -1, -1);
            const auto scaled = [&](double scale) {
                return QRectF(units.left() * scale, units.top() * scale, units.width() * scale, units.height() * scale);
            };
            const int shown = inkedColumns(preview, scaled(previewScale));
            const int printed = inkedColumns(page, scaled(pageScale));
            const std::string what = std::string(kind) + (departmentBox ? ": the department" : ": the conclusion");
            ASSERT_GT(printed, 0) << what;
            // The screen's Arial and the PDF's Helvetica differ a little
            // in width; a script left out is a third of the line.
            EXPECT_NEAR(static_cast<double>(shown) / printed, 1.0, 0.15)
                << what << ": the preview inks " << shown << " columns, the PDF " << printed;
            ++boxes;
        }
        EXPECT_GE(boxes, 2) << kind;
    }
}

// A mark over a capital of the conclusion's first line ("Q" and U+0301) is
// drawn whole in the preview, as on any other line, in both report kinds:
// the first line's word is as tall as the same word further down, at the
// zooms where the box's top edge cut the mark's top off.
TEST_F(TReportWholeTest, aMarkOverTheConclusionsFirstLine_isDrawnWhole_inThePreview)
{
    const QString word = QStringLiteral("Q\u0301x\u0303");
    for (const bool ecg : {false, true}) {
        const char* kind = ecg ? "ecg" : "ergo";
        database->setConfigBool("show/CM5", false);
        TErgoStudy& s = quietStudy();
        s.demographics["conclusion"] = conclusionOf({word, QString(), word}).toStdString();
        const int stressType = s.protocol->getType();
        if (ecg) s.protocol->setType(TErgoProtocol::ECG);
        const TBuiltReport built = buildReportOf(s, ecg);
        s.protocol->setType(stressType);
        TfrPreparedPage& sheet = built.report->preparedPage(0);
        // The zooms at which the mark stood above the box's top by a row or
        // more; 0 for a screen whose pixel is the text layout's own (96 dpi,
        // the page not rounded to whole pixels), where the whole mark went.
        for (const int dpi : {0, 72, 96, 98, 105, 200}) {
            const std::string what = std::string(kind) + " at " + (dpi == 0 ? std::string("the layout's") : std::to_string(dpi)) + " dpi";
            const auto pieces = previewtext::drawnPieces(sheet, dpi == 0 ? 96 : dpi);
            QImage preview;
            double alongX = 1;
            double alongY = 1;
            if (dpi == 0) {
                const double pixelsPerUnit = 96.0 / (25.4 * 3.6);
                const QSizeF size(sheet.widthUnits() * pixelsPerUnit, sheet.heightUnits() * pixelsPerUnit);
                preview = QImage(size.toSize() + QSize(1, 1), QImage::Format_RGB32);
                preview.fill(Qt::white);
                QPainter painter(&preview);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::TextAntialiasing);
                frrender::drawSheet(painter, sheet, QRectF(QPointF(0, 0), size), false);
                painter.end();
                // The pieces were recorded on a page of whole pixels.
                const QRectF recorded(0, 0, static_cast<int>(sheet.paperWidth * 96 / 254.0), static_cast<int>(sheet.paperHeight * 96 / 254.0));
                alongX = pixelsPerUnit / frrender::scaleX(sheet, recorded);
                alongY = pixelsPerUnit / frrender::scaleY(sheet, recorded);
            } else {
                preview = frrender::renderSheet(sheet, dpi);
            }
            std::vector<const previewtext::TTextRecorder::TPiece*> drawn;
            for (const auto& piece : pieces)
                if (piece.text.trimmed() == word) drawn.push_back(&piece);
            std::stable_sort(drawn.begin(), drawn.end(), [](const auto* a, const auto* b) { return a->at.y() < b->at.y(); });
            ASSERT_EQ(drawn.size(), 2u) << what;
            std::vector<TInk> inks;
            for (const auto* piece : drawn) {
                // Up to the box's top: what stands above it is not drawn.
                const double em = piece->em;
                const QRectF area(QPointF((piece->at.x() - 0.1 * em) * alongX, std::max(piece->clip.top(), piece->at.y() - 1.3 * em) * alongY),
                                  QPointF((piece->at.x() + piece->edges.last() + 0.2 * em) * alongX, (piece->at.y() + 0.45 * em) * alongY));
                inks.push_back(inkIn(preview, area));
            }
            ASSERT_GT(inks[1].pixels, 0) << what;
            EXPECT_EQ(inks[0].height, inks[1].height) << what << ": the first line's word as tall as the third's";
        }
    }
}

// A mark over a capital ("Q" and U+0301) stands over its letter in the
// preview, on the conclusion's first line and on later ones, in the face
// the editor offers as "Sans Serif" (DejaVu Sans) as in Arial, whatever the
// language of the desktop the program runs on (the suite runs it on a
// Spanish one too): the ink above the letter reaches its mark and ends
// there, and none stands in the blank line above it.
TEST_F(TReportWholeTest, aMarkOverACapital_standsOverItsLetter_onEveryLineOfThePreview)
{
    const QString word = QStringLiteral("Q\u0301x");
    for (const QString& family : {QStringLiteral("Sans Serif"), QStringLiteral("Arial")}) {
        for (const bool ecg : {false, true}) {
            const std::string kind = std::string(ecg ? "ecg" : "ergo") + " in " + fromQ(family);
            database->setConfigBool("show/CM5", false);
            TErgoStudy& s = quietStudy();
            s.demographics["conclusion"] = conclusionOf({word, QString(), word}, family).toStdString();
            const int stressType = s.protocol->getType();
            if (ecg) s.protocol->setType(TErgoProtocol::ECG);
            const TBuiltReport built = buildReportOf(s, ecg);
            s.protocol->setType(stressType);
            TfrPreparedPage& sheet = built.report->preparedPage(0);
            const QImage preview = frrender::renderSheet(sheet, kInkDpi);
            std::vector<previewtext::TTextRecorder::TPiece> drawn;
            for (const auto& piece : previewtext::drawnPieces(sheet, kInkDpi))
                if (piece.text.trimmed() == word) drawn.push_back(piece);
            std::stable_sort(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) { return a.at.y() < b.at.y(); });
            ASSERT_EQ(drawn.size(), 2u) << kind;
            for (std::size_t i = 0; i < drawn.size(); ++i) {
                const auto& piece = drawn[i];
                const double em = piece.em;
                // The letter's columns, from the line's baseline up to where
                // the line above ends (the blank line's height and more), in
                // the box.
                const QRect columns = QRectF(QPointF(piece.at.x() + piece.edges[0], std::max(piece.clip.top(), piece.at.y() - 2.0 * em)),
                                             QPointF(piece.at.x() + piece.edges[1], piece.at.y()))
                                          .toAlignedRect() &
                                      preview.rect();
                int top = -1;
                for (int y = columns.top(); y <= columns.bottom() && top < 0; ++y)
                    for (int x = columns.left(); x <= columns.right() && top < 0; ++x)
                        if (qGray(preview.pixel(x, y)) < 140) top = y;
                const std::string what = kind + ", line " + std::to_string(2 * i + 1);
                ASSERT_GE(top, 0) << what;
                const double above = (piece.at.y() - top) / em;
                EXPECT_GT(above, 0.8) << what << ": the mark over the capital's top";
                EXPECT_LT(above, 1.1) << what << ": the ink ends at the mark, " << above << " em above the baseline";
            }
        }
    }
}

namespace {

// How many times the text stands on each page.
std::vector<qsizetype> countsPerPage(const QStringList& pages, const QString& text)
{
    std::vector<qsizetype> counts;
    for (const QString& page : pages) counts.push_back(page.count(text));
    return counts;
}

// The words of a PDF page read back, with their boxes in points from the
// page's top-left corner.
std::vector<std::pair<QRectF, QString>> wordsOnPage(const std::string& bbox)
{
    static const QRegularExpression tag(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<std::pair<QRectF, QString>> words;
    for (auto it = tag.globalMatch(QString::fromStdString(bbox)); it.hasNext();) {
        const auto m = it.next();
        words.emplace_back(QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                  QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                           m.captured(5));
    }
    return words;
}

}  // namespace

// A face picked in the conclusion's font dialog (a family with a style, a
// family alone for bold text, which keeps it bold) and a family stored with
// the toolkit's foundry mark by an earlier version ("C059 [UKWN]"): the PDF
// draws the conclusion in the face the preview draws it in, never in
// Helvetica nor in another width of the family.
TEST_F(TReportWholeTest, aFacePickedInTheFontDialog_printsInThePdfInTheFaceThePreviewDraws)
{
    const QStringList families = QFontDatabase::families();
    const auto listed = std::find_if(families.begin(), families.end(),
                                     [](const QString& family) { return family.startsWith(QStringLiteral("C059 [")); });
    if (listed == families.end()) GTEST_SKIP() << "C059 is not installed by more than one foundry (Debian fonts-urw-base35)";
    conclusiontext::install(loadRichOrPlainText, textDocumentToRtf);
    // Typed in the editor's type, bold where asked, then the dialog.
    const auto pickedInTheDialog = [&](const QString& family, std::optional<TConclusionStyle> style, bool typedBold) {
        return [=, this](TErgoStudy& s) {
            s.demographics["conclusion"] = "";
            TFrameConclusionView view(nullptr, &s);
            view.show();
            view.richEditText->setFocus();
            QTest::keyClicks(view.richEditText, QStringLiteral("Prueba ergometrica negativa"));
            view.richEditText->selectAll();
            if (typedBold) view.ActionBold->trigger();
            bool picked = false;
            dialogs.expect([&](QDialog& d) {
                picked = pickFamily(d, family) && (!style || pickStyle(d, style->bold, style->italic));
                return TScriptedDialogs::acceptThroughDialog(d);
            });
            view.ActionFont->trigger();
            EXPECT_TRUE(picked) << "the dialog offers " << fromQ(family);
            view.btSave->click();
            EXPECT_FALSE(view.isModified());
        };
    };
    const auto storedByAnEarlierVersion = [&](TErgoStudy& s) {
        s.demographics["conclusion"] = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}{\\f1\\fnil " +
                                       fromQ(*listed) + ";}}\n\\uc1\\pard\\plain \\plain\\f1\\fs24\\b\\i Prueba "
                                       "ergometrica negativa\\par\n}\n";
    };
    const struct {
        const char* what;
        std::function<void(TErgoStudy&)> put;
        const char* previewFace;
        const char* pdfFace;
    } cases[] = {
        {"C059 bold italic picked in the font dialog", pickedInTheDialog("C059", TConclusionStyle{true, true}, false),
         "C059 Bold Italic", "C059-BdIta"},
        {"C059 bold italic stored by an earlier version", storedByAnEarlierVersion, "C059 Bold Italic", "C059-BdIta"},
        {"DejaVu Serif italic picked", pickedInTheDialog("DejaVu Serif", TConclusionStyle{false, true}, false),
         "DejaVu Serif Italic", "DejaVuSerif-Italic"},
        {"URW Gothic picked alone for bold text", pickedInTheDialog("URW Gothic", std::nullopt, true), "URW Gothic Demi",
         "URWGothic-Demi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TErgoStudy& s = quietStudy();
        c.put(s);
        const TBuiltReport built = buildReportOf(s, false);
        const std::string pdf = file("face.pdf");
        exportReportToPdf(*built.report, QString::fromStdString(pdf));

        QString drawn;
        for (const auto& object : built.report->preparedPage(0).objects) {
            const auto* rich = dynamic_cast<const TfrRichView*>(object.get());
            if (!rich) continue;
            // The lines the preview draws, in the faces it draws them in.
            rich->shownLines().forEachLine([&](const TfrRichView::TShownLines::TDrawnLine& line) {
                for (const QGlyphRun& run : line.line.glyphRuns(line.start, line.length))
                    if (drawn.isEmpty())
                        drawn = QString::fromStdString(plainFamilyName(fromQ(run.rawFont().familyName()))) + ' ' +
                                run.rawFont().styleName();
            });
        }
        EXPECT_EQ(fromQ(drawn), c.previewFace) << "the face the preview draws the conclusion in";
        const std::string fonts = pdftools::run("pdffonts " + pdftools::quoted(pdf));
        EXPECT_NE(fonts.find(c.pdfFace), std::string::npos) << "the face the PDF draws the conclusion in:\n" << fonts;
    }
}

// A conclusion pasted from a word processor keeps the family it was typed
// in, often one the machine lacks ("Times New Roman", "Courier New", a name
// no font has): the preview draws it in the face the machine's font
// matching puts in its place, and the PDF prints it in that same face,
// bold and italic as typed, in both report kinds; a family matched by an
// OpenType (CFF) face prints in that face's Type 1 twin. "Arial" prints in
// Helvetica, which has its letter widths. The words read back as typed.
TEST_F(TReportWholeTest, aFamilyTheMachineLacks_printsInThePdfInTheFaceThePreviewDraws)
{
    const struct {
        const char* family;
        bool bold;
        bool italic;
    } cases[] = {
        {"Times New Roman", false, false}, {"Times New Roman", true, true}, {"Courier New", false, true},
        {"Arial", true, false},            {"Zurizarozu Ausente", false, false}, {"Palatino Linotype", false, false},
        {"DejaVu Serif", false, false},
    };
    for (const auto& c : cases) {
        for (const bool ecg : {false, true}) {
            const std::string what = std::string(c.family) + (c.bold ? " bold" : "") + (c.italic ? " italic" : "") +
                                     (ecg ? ", resting ECG report" : ", stress test report");
            SCOPED_TRACE(what);
            database->setConfigBool("show/CM5", false);
            TErgoStudy& s = quietStudy();
            // As a word processor puts it on the clipboard.
            s.demographics["conclusion"] = std::string("{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang3082{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 ") +
                                           c.family + ";}}\n{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \n\\pard\\sa200\\sl276\\slmult1\\f0\\fs24\\lang10 " +
                                           (c.bold ? "\\b " : "") + (c.italic ? "\\i " : "") +
                                           "Prueba ergom\\'e9trica negativa\\par\n}\n";
            const int stressType = s.protocol->getType();
            if (ecg) s.protocol->setType(TErgoProtocol::ECG);
            const TBuiltReport built = buildReportOf(s, ecg);
            s.protocol->setType(stressType);
            const std::string pdf = file(ecg ? "ecg-family.pdf" : "ergo-family.pdf");
            exportReportToPdf(*built.report, QString::fromStdString(pdf));

            QRawFont drawn;
            for (int p = 0; p < built.report->preparedPageCount() && !drawn.isValid(); ++p)
                for (const auto& object : built.report->preparedPage(p).objects)
                    if (const auto* rich = dynamic_cast<const TfrRichView*>(object.get()))
                        rich->shownLines().forEachLine([&](const TfrRichView::TShownLines::TDrawnLine& line) {
                            for (const QGlyphRun& run : line.line.glyphRuns(line.start, line.length))
                                if (!drawn.isValid()) drawn = run.rawFont();
                        });
            ASSERT_TRUE(drawn.isValid()) << "the preview draws the conclusion";
            const std::string previewFace = postScriptNameOf(drawn);
            ASSERT_FALSE(previewFace.empty()) << fromQ(drawn.familyName()) << " has a PostScript name";
            const bool arial = std::string(c.family) == "Arial";
            const std::string face = !arial ? previewFace : c.bold ? "Helvetica-Bold" : "Helvetica";
            const std::string fonts = pdftools::run("pdffonts " + pdftools::quoted(pdf));
            EXPECT_TRUE(pdfFontsName(fonts, face)) << "the preview draws the conclusion in " << fromQ(drawn.familyName())
                                                   << ' ' << fromQ(drawn.styleName()) << ", the PDF in " << face
                                                   << ", not only in:\n" << fonts;
            if (arial) {
                EXPECT_FALSE(pdfFontsName(fonts, previewFace)) << "Arial embeds no face:\n" << fonts;
            }
            EXPECT_THAT(pdftools::text(pdf), ::testing::HasSubstr("Prueba ergométrica negativa"));
        }
    }
}

namespace {

// How a word's ink leans and how much of it there is, in an area of a
// rendered sheet: the lean is how far the middle of the ink of the word's
// top quarter stands right of that of its bottom quarter, for each pixel
// up between them (0 upright, about 0.2 for an italic); the mass is the
// inked pixels.
struct TLean {
    int pixels = 0;
    double lean = 0;
};

TLean leanIn(const QImage& image, QRectF area)
{
    const QRect region = area.toAlignedRect() & image.rect();
    TLean ink;
    int top = -1, bottom = -1;
    // A box's rule across the whole area is no letter's ink.
    std::vector<bool> ruleColumn(static_cast<std::size_t>(std::max(0, region.width())));
    std::vector<bool> ruleRow(static_cast<std::size_t>(std::max(0, region.height())));
    const auto inked = [&](int x, int y) { return qGray(image.pixel(x, y)) < 140; };
    for (int x = region.left(); x <= region.right(); ++x) {
        int count = 0;
        for (int y = region.top(); y <= region.bottom(); ++y) count += inked(x, y);
        ruleColumn[static_cast<std::size_t>(x - region.left())] = count >= region.height() * 9 / 10;
    }
    for (int y = region.top(); y <= region.bottom(); ++y) {
        int count = 0;
        for (int x = region.left(); x <= region.right(); ++x) count += inked(x, y);
        ruleRow[static_cast<std::size_t>(y - region.top())] = count >= region.width() * 9 / 10;
    }
    const auto dark = [&](int x, int y) {
        return inked(x, y) && !ruleColumn[static_cast<std::size_t>(x - region.left())] &&
               !ruleRow[static_cast<std::size_t>(y - region.top())];
    };
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (dark(x, y)) {
                ++ink.pixels;
                if (top < 0) top = y;
                bottom = y;
            }
    if (ink.pixels == 0) return ink;
    const int band = std::max(1, (bottom - top + 1) / 4);
    const auto middleOf = [&](int from, int to) {
        double sum = 0;
        int count = 0;
        for (int y = from; y <= to; ++y)
            for (int x = region.left(); x <= region.right(); ++x)
                if (dark(x, y)) {
                    sum += x;
                    ++count;
                }
        return count > 0 ? sum / count : 0.0;
    };
    const double rise = (bottom - band / 2.0) - (top + band / 2.0);
    if (rise > 0) ink.lean = (middleOf(top, top + band - 1) - middleOf(bottom - band + 1, bottom)) / rise;
    return ink;
}

}  // namespace

// A family that has no italic face of its own, or no face as heavy as
// bold, is slanted or thickened by the toolkit in the preview: "Consolas"
// and "Andale Mono" as a web page's text stores them (drawn in the face
// the machine puts in their place), the CJK families. The PDF prints such
// a text leaning and as heavy as the preview draws it; a family with its
// own italic and bold faces prints in them as they are, leaning no
// further, and one whose bold is its "Demi" (URW Gothic, URW Bookman) no
// heavier than the preview draws it. Each word stands alone on its line in
// the conclusion of both report kinds; the PDF page and the preview's
// sheet are rendered and each word's ink set side by side.
TEST_F(TReportWholeTest, aStyleTheToolkitMakesUp_printsInThePdfAsSlantedAndAsHeavyAsThePreviewDrawsIt)
{
    if (pdftools::run("pdftoppm -v 2>&1").empty()) GTEST_SKIP() << "pdftoppm is not installed";
    struct TCase {
        const char* family;
        bool bold;
        bool italic;
        // Of letters the family has: "H" (as many as the case's place in its
        // document, so that each word is its own) where empty.
        QString letter = QString();
    };
    const TCase cases[] = {
        {"Consolas", false, true},           {"Andale Mono", false, true},
        {"Consolas", true, true},            {"WenQuanYi Zen Hei", false, true},
        {"WenQuanYi Zen Hei", true, false},  {"WenQuanYi Zen Hei", true, true},
        {"Droid Sans Fallback", false, true, QStringLiteral("中")},
        {"URW Gothic", true, false},         {"URW Bookman", true, false},
        {"URW Bookman", true, true},         {"URW Gothic", true, true},
        {"Liberation Sans", false, true},    {"Liberation Serif", false, true},
        {"DejaVu Sans", false, true},        {"C059", false, true},
        {"C059", true, true},                {"Liberation Sans", true, false},
    };
    // The resting ECG report's box holds three lines of the size.
    constexpr std::size_t perDocument = 3;
    for (std::size_t first = 0; first < std::size(cases); first += perDocument) {
        struct TWord {
            const TCase* c;
            QString text;
        };
        std::vector<TWord> words;
        for (std::size_t i = first; i < std::min(first + perDocument, std::size(cases)); ++i)
            words.push_back({&cases[i], QString(static_cast<qsizetype>(3 + i - first),
                                                cases[i].letter.isEmpty() ? QChar(u'H') : cases[i].letter.at(0))});
        std::string fonts;
        std::string paragraphs;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const TCase& c = *words[i].c;
            fonts += "{\\f" + std::to_string(i) + "\\fnil " + c.family + ";}";
            std::string word;
            for (const QChar letter : words[i].text) word += "\\u" + std::to_string(static_cast<int>(letter.unicode())) + "?";
            paragraphs += "\\pard\\plain\\f" + std::to_string(i) + "\\fs24" + (c.bold ? "\\b" : "") + (c.italic ? "\\i" : "") +
                          " " + word + "\\par\n";
        }
        const std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl" + fonts + "}\n\\uc1" + paragraphs + "}\n";
        for (const bool ecg : {false, true}) {
            const std::string kind = ecg ? "resting ECG report" : "stress test report";
            database->setConfigBool("show/CM5", false);
            TErgoStudy& s = quietStudy();
            s.demographics["conclusion"] = rtf;
            const int stressType = s.protocol->getType();
            if (ecg) s.protocol->setType(TErgoProtocol::ECG);
            const TBuiltReport built = buildReportOf(s, ecg);
            s.protocol->setType(stressType);
            const std::string pdf = file("slant.pdf");
            exportReportToPdf(*built.report, QString::fromStdString(pdf));
            TfrPreparedPage& sheet = built.report->preparedPage(0);
            const QImage preview = frrender::renderSheet(sheet, kInkDpi);
            const QImage page = pdfSheet(pdf, 1, file("slant-page"));
            ASSERT_FALSE(page.isNull()) << kind;
            const auto pieces = previewtext::drawnPieces(sheet, kInkDpi);
            for (const TWord& word : words) {
                const TCase& c = *word.c;
                const std::string what = kind + ": " + c.family + (c.bold ? " bold" : "") + (c.italic ? " italic" : "");
                SCOPED_TRACE(what);
                const std::vector<TPreviewWord> drawn = previewWordsOf(pieces, word.text);
                ASSERT_FALSE(drawn.empty()) << "the preview draws " << fromQ(word.text);
                for (const TPreviewWord& w : drawn) {
                    // The page holds each line where the preview has it: the
                    // same area of both, wide enough for a slanted top.
                    const double em = w.em;
                    const QRectF area(QPointF(w.left - 0.1 * em, w.baseline - 0.9 * em),
                                      QPointF(w.right + 0.4 * em, w.baseline + 0.15 * em));
                    const TLean shown = leanIn(preview, area);
                    const TLean printed = leanIn(page, area);
                    ASSERT_GT(shown.pixels, 0);
                    ASSERT_GT(printed.pixels, 0) << "the PDF prints the word where the preview draws it";
                    EXPECT_NEAR(printed.lean, shown.lean, 0.08)
                        << "leaning as in the preview (" << shown.lean << "), the PDF's " << printed.lean;
                    const double heavier = static_cast<double>(printed.pixels) / shown.pixels;
                    EXPECT_NEAR(heavier, 1.0, 0.15) << "as much ink as the preview draws (" << shown.pixels
                                                    << " pixels), the PDF's " << printed.pixels;
                }
            }
        }
    }
}

// A conclusion of sixty one-line paragraphs: in Cyrillic and in Hebrew,
// which the page draws in other faces than the screen, and in families the
// editor offers, narrow, serif, bold and italic, which the page draws in
// the face the screen draws them in (a family the system lacks in the face
// put in its place, DejaVu Sans). Each sheet of the saved PDF holds the
// paragraphs the preview's sheet shows, as often (the resting ECG report
// shows the conclusion on its page and on its card), its words read back as
// typed, and every word of them stands inside its box, in both report kinds.
TEST_F(TReportWholeTest, aLongConclusion_printsOnEachSheetThePreviewsParagraphs_insideItsBox)
{
    // The toolkit names a family once per foundry ("Nimbus Sans Narrow [urw]").
    const QStringList families = QFontDatabase::families();
    const auto installed = [&](const QString& wanted) {
        return std::any_of(families.begin(), families.end(), [&](const QString& family) { return family.startsWith(wanted); });
    };
    const auto font = [](const QString& family, bool bold, bool italic) {
        QFont f(family, 10);
        f.setBold(bold);
        f.setItalic(italic);
        return f;
    };
    const QString spanish = QStringLiteral("Paciente N%1 con dolor torácico al esfuerzo, tensión 140/90, pulso 164, sin "
                                           "arritmias relevantes, prueba suficiente y concluyente.");
    struct TCase {
        const char* what;
        QFont font;
        // The paragraph with its mark ("N07"); its last word is the one
        // that runs out of the box first.
        QString paragraph;
        QString lastWord;
        // The face the PDF names among its fonts, and the Debian package
        // that installs the family.
        const char* face;
        const char* package;
    };
    const TCase cases[] = {
        {"Cyrillic", font(QStringLiteral("Arial"), false, false),
         QStringLiteral("Пациент N%1 лет, боль в груди при нагрузке, давление 140/90, пульс 164, без значимых аритмий."),
         QStringLiteral("аритмий."), "Helvetica", nullptr},
        {"Hebrew", font(QStringLiteral("Arial"), false, false),
         QStringLiteral("מטופל N%1 בן שישים ושבע, כאב בחזה במאמץ גופני, לחץ דם 140/90, דופק 164, ללא הפרעות קצב משמעותיות שוב"),
         QStringLiteral("שוב"), "Helvetica", nullptr},
        {"a narrow family", font(QStringLiteral("Nimbus Sans Narrow"), false, false), spanish,
         QStringLiteral("concluyente."), "NimbusSansNarrow-Regular", "fonts-urw-base35"},
        {"a narrow family, bold and italic", font(QStringLiteral("Nimbus Sans Narrow"), true, true), spanish,
         QStringLiteral("concluyente."), "NimbusSansNarrow-BoldOblique", "fonts-urw-base35"},
        {"a serif family, bold", font(QStringLiteral("Liberation Serif"), true, false), spanish,
         QStringLiteral("concluyente."), "LiberationSerif-Bold", "fonts-liberation2"},
        {"a serif family, italic", font(QStringLiteral("DejaVu Serif"), false, true), spanish,
         QStringLiteral("concluyente."), "DejaVuSerif-Italic", "fonts-dejavu-core"},
        {"a family not installed", font(QStringLiteral("Zurizarozu Ausente"), false, false), spanish,
         QStringLiteral("concluyente."), "DejaVuSans", nullptr},
    };
    std::string missing;
    for (const TCase& c : cases) {
        if (c.package && !installed(c.font.family())) {
            missing += std::string(missing.empty() ? "" : ", ") + fromQ(c.font.family()) + " (Debian package " + c.package + ")";
            continue;
        }
        QStringList paragraphs;
        for (int i = 1; i <= 60; ++i) paragraphs << c.paragraph.arg(i, 2, 10, QLatin1Char('0'));
        for (const bool ecg : {false, true}) {
            const std::string what = std::string(c.what) + (ecg ? ", resting ECG report" : ", stress test report");
            SCOPED_TRACE(what);
            database->setConfigBool("show/CM5", false);
            TErgoStudy& s = quietStudy();
            s.demographics["conclusion"] = conclusionOf(paragraphs, c.font).toStdString();
            const int stressType = s.protocol->getType();
            if (ecg) s.protocol->setType(TErgoProtocol::ECG);
            const TBuiltReport built = buildReportOf(s, ecg);
            const std::string pdf = file(ecg ? "ecg-sixty.pdf" : "ergo-sixty.pdf");
            exportReportToPdf(*built.report, QString::fromStdString(pdf));
            s.protocol->setType(stressType);
            TfrReport& report = *built.report;

            const std::string fonts = pdftools::run("pdffonts " + pdftools::quoted(pdf));
            EXPECT_NE(fonts.find(c.face), std::string::npos) << "the PDF draws in " << c.face << ", not only in\n" << fonts;
            const QStringList preview = previewtext::previewPages(report);
            const QStringList pages = pdfPages(QString::fromStdString(pdf));
            ASSERT_READ_FROM_PDF(pages);
            ASSERT_EQ(pages.size(), preview.size());
            if (frtext::lineDirection(c.paragraph) == Qt::LeftToRight) {
                // A word as typed, accents and all, on each sheet as often.
                for (const QString& word : c.paragraph.split(QLatin1Char(' '))) {
                    if (word.contains(QLatin1Char('%'))) continue;
                    EXPECT_EQ(countsPerPage(pages, word), countsPerPage(preview, word)) << fromQ(word) << " on each sheet of the PDF";
                }
            }
            for (int i = 1; i <= 60; ++i) {
                const QString mark = QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0'));
                const std::vector<qsizetype> shown = countsPerPage(preview, mark);
                ASSERT_EQ(std::accumulate(shown.begin(), shown.end(), qsizetype{0}), ecg ? 2 : 1)
                    << fromQ(mark) << " in the preview";
                EXPECT_EQ(countsPerPage(pages, mark), shown) << fromQ(mark) << " on each sheet of the PDF";
            }

            // Every mark and every paragraph's last word inside a box of
            // the conclusion: not below it, not past its right edge.
            const double k = TfrPDFExportFilter2::k;
            for (int p = 0; p < report.preparedPageCount(); ++p) {
                std::vector<QRectF> boxes;
                for (const auto& view : report.preparedPage(p).objects)
                    if (dynamic_cast<const TfrRichView*>(view.get()))
                        boxes.emplace_back(view->x() * k, view->y() * k, view->width() * k, view->height() * k);
                for (const auto& [shown, text] : wordsOnPage(pdftools::boxes(pdf, p + 1))) {
                    const bool mark = text.size() == 3 && text.startsWith(QLatin1Char('N')) && text.mid(1).toInt() > 0;
                    if (!mark && !sameWord(text, c.lastWord)) continue;
                    const bool inside = std::any_of(boxes.begin(), boxes.end(), [&](const QRectF& box) {
                        return shown.left() >= box.left() - 0.5 && shown.right() <= box.right() + 0.5 &&
                               shown.top() >= box.top() - 0.5 && shown.bottom() <= box.bottom() + 2.5;
                    });
                    EXPECT_TRUE(inside) << fromQ(text) << " on sheet " << p + 1 << " at (" << shown.left() << ", "
                                        << shown.top() << ")-(" << shown.right() << ", " << shown.bottom() << ")";
                }
            }
        }
    }
    if (!missing.empty()) GTEST_SKIP() << "fonts not installed: " << missing;
}

namespace {

// One paragraph of a conclusion, in its family and size.
struct TTypedParagraph {
    QString text;
    QString family;
    double points = 10;
    bool bold = false;
    bool italic = false;
};

QByteArray conclusionOf(const std::vector<TTypedParagraph>& paragraphs)
{
    QTextDocument typed;
    typed.setDefaultFont(QFont(QStringLiteral("Arial"), 10));
    QTextCursor cursor(&typed);
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        QTextCharFormat format;
        format.setFontFamilies({paragraphs[p].family});
        format.setFontPointSize(paragraphs[p].points);
        format.setFontWeight(paragraphs[p].bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(paragraphs[p].italic);
        if (p > 0) cursor.insertBlock(QTextBlockFormat(), format);
        else cursor.setBlockCharFormat(format);
        cursor.insertText(paragraphs[p].text, format);
    }
    return QByteArray::fromStdString(textDocumentToRtf(typed));
}

// The numbers of the conclusion's paragraphs a page shows, top to bottom
// ("07" for "Párrafo 07:").
QStringList paragraphsOn(const QString& page)
{
    static const QRegularExpression mark(QStringLiteral("(?:Párrafo|Абзац) (\\d\\d):"));
    QStringList out;
    for (auto it = mark.globalMatch(page); it.hasNext();) out << it.next().captured(1);
    return out;
}

std::vector<QStringList> paragraphsOnEach(const QStringList& pages)
{
    std::vector<QStringList> out;
    for (const QString& page : pages) out.push_back(paragraphsOn(page));
    return out;
}

std::string described(const std::vector<QStringList>& sheets)
{
    std::string out;
    for (std::size_t s = 0; s < sheets.size(); ++s) out += "\n  sheet " + std::to_string(s + 1) + ": " + fromQ(sheets[s].join(' '));
    return out;
}

// The lines of the pages that hold a paragraph of the conclusion and end
// in the mark of a cut text.
QStringList linesMarkedCut(const QStringList& pages)
{
    QStringList out;
    for (const QString& page : pages)
        for (const QString& line : page.split(QLatin1Char('\n')))
            if (!paragraphsOn(line).isEmpty() && line.contains(QChar(0x2026))) out << line.trimmed();
    return out;
}

// The lines of the conclusion's boxes the preview draws with their foot
// below the box's lower edge, on a screen of the layout's resolution.
QStringList linesCutByTheirBox(TfrPreparedPage& sheet)
{
    const QRectF paper(0, 0, static_cast<int>(sheet.paperWidth * 96 / 254.0), static_cast<int>(sheet.paperHeight * 96 / 254.0));
    const double sx = frrender::scaleX(sheet, paper);
    const double sy = frrender::scaleY(sheet, paper);
    std::vector<QRectF> boxes;
    for (const auto& view : sheet.objects)
        if (dynamic_cast<const TfrRichView*>(view.get()))
            boxes.emplace_back(view->x() * sx, view->y() * sy, view->width() * sx, view->height() * sy);
    QStringList out;
    for (const auto& piece : previewtext::drawnPieces(sheet, 96))
        for (const QRectF& box : boxes)
            if (box.contains(piece.at) && piece.foot > box.bottom() + 0.5) out << piece.text;
    return out;
}

}  // namespace

// A conclusion whose lines hold capitals with marks over them (taller than
// the font's ascent) stands line by line on the sheets the preview shows:
// each of its lines on the saved PDF's page and on the printed page of the
// preview's sheet, the last line of every sheet too, none of them ending in
// "…", and the preview draws no line cut by its box. In the resting ECG
// report with its card and without it, eight and sixty paragraphs, and in
// the stress report with a Cyrillic conclusion of mixed sizes and a Spanish
// one of mixed families and sizes; and a conclusion in a small type whose
// paragraphs are parted by empty ones, so that a sheet may begin with an
// empty line, in both report kinds.
TEST_F(TReportWholeTest, everyLineOfAConclusion_standsOnThePreviewsSheet_inThePdfAndOnPaper)
{
    const auto angel = [](int count) {
        std::vector<TTypedParagraph> paragraphs;
        for (int i = 1; i <= count; ++i)
            paragraphs.push_back({QStringLiteral("Párrafo %1: el paciente Ángel refiere dolor torácico, tensión 140/90 mmHg.")
                                      .arg(i, 2, 10, QLatin1Char('0')),
                                  QStringLiteral("Arial"), 10});
        return paragraphs;
    };
    std::vector<TTypedParagraph> cyrillic;
    const double sizes[] = {10, 14, 9, 12, 11};
    for (int i = 1; i <= 60; ++i) {
        cyrillic.push_back({QStringLiteral("Абзац %1: Ёжиков Й., боль в груди при нагрузке, давление 140/90.").arg(i, 2, 10, QLatin1Char('0')),
                            QStringLiteral("Arial"), sizes[i % 5]});
    }
    // Paragraphs in a type smaller than the text's default, each followed by
    // an empty one in its type: a sheet may begin with an empty line.
    std::vector<TTypedParagraph> parted;
    for (int i = 1; i <= 60; ++i) {
        parted.push_back({QStringLiteral("Абзац %1: Ёжиков Й., боль в груди при нагрузке.").arg(i, 2, 10, QLatin1Char('0')),
                          QStringLiteral("Arial"), 9});
        parted.push_back({QString(), QStringLiteral("Arial"), 9});
    }
    std::vector<TTypedParagraph> faces;
    const QString families[] = {QStringLiteral("Arial"), QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif"),
                                QStringLiteral("Nimbus Sans Narrow")};
    for (int i = 1; i <= 60; ++i) {
        const QString& family = families[i % 4];
        // A mark typed over a capital, where the face places it.
        const QString name = family == QLatin1String("Arial") ? QStringLiteral("Q\u0301uintana") : QStringLiteral("Íñiguez");
        faces.push_back({QStringLiteral("Párrafo %1: Élida %2, dolor torácico, tensión 140/90.").arg(i, 2, 10, QLatin1Char('0')).arg(name),
                         family, sizes[(i + 2) % 5]});
    }
    struct TCase {
        const char* what;
        bool ecg;
        bool card;
        std::vector<TTypedParagraph> conclusion;
    };
    const TCase cases[] = {
        {"eight paragraphs, resting ECG report without its card", true, false, angel(8)},
        {"eight paragraphs, resting ECG report with its card", true, true, angel(8)},
        {"sixty paragraphs, resting ECG report without its card", true, false, angel(60)},
        {"sixty paragraphs, resting ECG report with its card", true, true, angel(60)},
        {"Cyrillic of mixed sizes, stress report", false, false, cyrillic},
        {"Cyrillic parted by empty paragraphs, stress report", false, false, parted},
        {"Cyrillic parted by empty paragraphs, resting ECG report with its card", true, true, parted},
        {"mixed families and sizes, stress report", false, false, faces},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        database->setConfigBool("show/CM5", false);
        TErgoStudy& s = quietStudy();
        s.demographics["conclusion"] = conclusionOf(c.conclusion).toStdString();
        // As the report view builds, saves and prints it.
        TBuiltReport built = preparedAsideOf(s, c.ecg, c.card);
        TfrReport& report = *built.report;
        const std::string pdf = file("conclusion.pdf");
        exportReportToPdfAside(report, QString::fromStdString(pdf));

        const std::vector<QStringList> preview = paragraphsOnEach(previewtext::previewPages(report));
        QStringList expected;
        for (int box = 0; box < (c.card ? 2 : 1); ++box)
            for (const TTypedParagraph& paragraph : c.conclusion) expected << paragraphsOn(paragraph.text);
        QStringList shown;
        for (const QStringList& sheet : preview) shown << sheet;
        EXPECT_EQ(shown, expected) << "every paragraph in the preview, in order:" << described(preview);
        for (int p = 0; p < report.preparedPageCount(); ++p) {
            const QStringList cut = linesCutByTheirBox(report.preparedPage(p));
            EXPECT_TRUE(cut.isEmpty()) << "sheet " << p + 1 << " of the preview draws lines cut by their box: " << fromQ(cut.join(" | "));
        }

        const QStringList saved = pdfPages(QString::fromStdString(pdf));
        ASSERT_READ_FROM_PDF(saved);
        EXPECT_EQ(paragraphsOnEach(saved), preview) << "the saved PDF:" << described(paragraphsOnEach(saved)) << "\nthe preview:" << described(preview);
        EXPECT_EQ(linesMarkedCut(saved), QStringList()) << "the saved PDF";

        const QStringList paper = printedPages(report);
        EXPECT_EQ(paragraphsOnEach(paper), preview) << "on paper:" << described(paragraphsOnEach(paper)) << "\nthe preview:" << described(preview);
        EXPECT_EQ(linesMarkedCut(paper), QStringList()) << "on paper";
    }
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join(" | ").toStdString();
}

namespace {

const QString kBreak = QString(QChar::LineSeparator);

QString angelParagraph(int number, const QString& afterTheComma = QStringLiteral(" "))
{
    return QStringLiteral("Párrafo %1: el paciente Ángel refiere dolor torácico,%2tensión 140/90 mmHg.")
        .arg(number, 2, 10, QLatin1Char('0'))
        .arg(afterTheComma);
}

// Paragraphs in one type, each ending in a manual line break.
std::vector<TTypedParagraph> endingInBreaks(int count, double points)
{
    std::vector<TTypedParagraph> out;
    for (int i = 1; i <= count; ++i) out.push_back({angelParagraph(i) + kBreak, QStringLiteral("Arial"), points});
    return out;
}

// Lines typed in the review window, in its type, with a line break typed
// after "torácico," in one of them.
std::vector<TTypedParagraph> typedWithOneBreak(int count, int broken)
{
    std::vector<TTypedParagraph> out;
    for (int i = 1; i <= count; ++i)
        out.push_back({angelParagraph(i, i == broken ? kBreak : QStringLiteral(" ")), QStringLiteral("Arial"), 9.75});
    return out;
}

// A conclusion drawn from the seed: 40 to 80 paragraphs of 7 to 9 points in
// several faces, some ending in a line break (U+2028) or holding one, some
// followed by an empty paragraph, a few long enough to wrap.
std::vector<TTypedParagraph> generated(unsigned seed)
{
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const QString families[] = {QStringLiteral("Arial"), QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif"),
                                QStringLiteral("Nimbus Sans Narrow")};
    const double sizes[] = {7, 7.5, 8, 8.5, 9};
    const int count = 40 + pick(41);
    std::vector<TTypedParagraph> out;
    for (int i = 1; i <= count; ++i) {
        QString text = angelParagraph(i, pick(4) == 0 ? kBreak : QStringLiteral(" "));
        if (pick(5) == 0) text += QStringLiteral(" Ñandú ÚLTIMO, prueba suficiente y concluyente, sin arritmias relevantes ni cambios del ST.");
        if (pick(3) == 0) text += kBreak;
        const QString& family = families[pick(4)];
        const double points = sizes[pick(5)];
        out.push_back({text, family, points});
        if (pick(6) == 0) out.push_back({QString(), family, points});
    }
    return out;
}

// Twenty-one paragraphs, the first in a type of its own, taller than a
// conclusion box that goes on to further sheets.
std::vector<TTypedParagraph> openingIn(const QString& first, const QString& family, double points)
{
    std::vector<TTypedParagraph> out{{first, family, points}};
    for (int i = 2; i <= 21; ++i) out.push_back({angelParagraph(i), QStringLiteral("Arial"), 10});
    return out;
}

// A conclusion drawn from the seed in sizes from 7 to 40 points, as the
// editor's font dialog offers them, the first paragraph in the largest.
std::vector<TTypedParagraph> generatedInMixedSizes(unsigned seed)
{
    std::mt19937 random(seed);
    const double sizes[] = {7, 9, 12, 16, 20, 28, 40};
    std::vector<TTypedParagraph> out = generated(seed);
    for (TTypedParagraph& paragraph : out) paragraph.points = sizes[random() % std::size(sizes)];
    out.front().points = 40;
    return out;
}

// Paragraphs of words with marks under and over their letters, many of
// them ending in a letter whose marks the face sets past its advance and
// past the blank after it (Liberation Serif sets the tilde of "ẹ̃" after
// the letter), in bold, italic and bold italic serif faces at three sizes:
// lines end on each kind of letter.
std::vector<TTypedParagraph> markedSerifParagraphs()
{
    const QString words[] = {QStringLiteral("q\u0323e\u0323\u0303"), QStringLiteral("x\u0303e\u0323\u0303"), QStringLiteral("e\u0323\u0303"),
                             QStringLiteral("f\u0303e\u0323\u0303"), QStringLiteral("Ñande\u0323\u0303"), QStringLiteral("x\u0303q\u0323"),
                             QStringLiteral("q\u0323f\u0303"), QStringLiteral("x\u0303")};
    std::mt19937 random(11);
    std::vector<TTypedParagraph> out;
    int number = 0;
    for (const QString& family : {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")}) {
        for (const auto& [bold, italic] : {std::pair(true, false), std::pair(false, true), std::pair(true, true)}) {
            for (const double points : {12.0, 20.0, 27.0}) {
                QString text = QStringLiteral("Párrafo %1:").arg(++number, 2, 10, QLatin1Char('0'));
                for (int w = 0; w < 120; ++w) text += QLatin1Char(' ') + words[random() % std::size(words)];
                out.push_back({text, family, points, bold, italic});
            }
        }
    }
    return out;
}

// A line of a conclusion as the tests compare it: without blanks, a
// ligature the printed page draws ("ﬁ") as its letters, and without the
// marks that no character holds composed with their letter ("X" and
// U+0302): the text a PDF gives back sets such a mark apart, above its
// line, or (the printed page) leaves it out.
QString lineText(QString text)
{
    text.remove(QChar::LineSeparator);
    text = text.normalized(QString::NormalizationForm_KC);
    text.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return withoutBlanks(text);
}

// The boxes of a sheet's rich texts, in the PDF's points.
std::vector<QRectF> richBoxes(const TfrPreparedPage& sheet, double scale)
{
    std::vector<QRectF> boxes;
    for (const auto& view : sheet.objects)
        if (dynamic_cast<const TfrRichView*>(view.get()))
            boxes.emplace_back(view->x() * scale, view->y() * scale, view->width() * scale, view->height() * scale);
    return boxes;
}

// The lines the preview draws in the sheet's rich-text boxes, top to
// bottom, box by box: the letters whose ink the box holds.
QStringList previewLines(TfrPreparedPage& sheet)
{
    const QRectF paper(0, 0, static_cast<int>(sheet.paperWidth * 96 / 254.0), static_cast<int>(sheet.paperHeight * 96 / 254.0));
    std::vector<QRectF> boxes;
    for (const auto& view : sheet.objects)
        if (dynamic_cast<const TfrRichView*>(view.get()))
            boxes.emplace_back(view->x() * frrender::scaleX(sheet, paper), view->y() * frrender::scaleY(sheet, paper),
                               view->width() * frrender::scaleX(sheet, paper), view->height() * frrender::scaleY(sheet, paper));
    std::vector<previewtext::TTextRecorder::TPiece> pieces = previewtext::drawnPieces(sheet, 96);
    QStringList out;
    for (const QRectF& box : boxes) {
        std::vector<const previewtext::TTextRecorder::TPiece*> inside;
        for (const auto& piece : pieces)
            if (box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(piece.at)) inside.push_back(&piece);
        std::stable_sort(inside.begin(), inside.end(), [](const auto* a, const auto* b) {
            return a->at.y() != b->at.y() ? a->at.y() < b->at.y() : a->at.x() < b->at.x();
        });
        // The pieces on one baseline make a line.
        double baseline = -1;
        QString line;
        for (const auto* piece : inside) {
            if (piece->at.y() != baseline) {
                if (!lineText(line).isEmpty()) out << lineText(line);
                line.clear();
                baseline = piece->at.y();
            }
            line += previewtext::inkedLeftOf(*piece, box.right(), 96);
        }
        if (!lineText(line).isEmpty()) out << lineText(line);
    }
    return out;
}

// The lines a PDF page shows in the boxes: its words whose middle lies in
// one, grouped into lines by where they stand, top to bottom, box by box.
QStringList pdfLines(const std::string& bbox, const std::vector<QRectF>& boxes)
{
    const std::vector<std::pair<QRectF, QString>> words = wordsOnPage(bbox);
    QStringList out;
    for (const QRectF& box : boxes) {
        std::vector<std::pair<QRectF, QString>> inside;
        for (const auto& word : words)
            if (box.contains(word.first.center())) inside.push_back(word);
        std::stable_sort(inside.begin(), inside.end(), [](const auto& a, const auto& b) { return a.first.center().y() < b.first.center().y(); });
        // A word more than half its height below the line's first starts
        // the next line; a line's words read from the left.
        std::vector<std::vector<std::pair<QRectF, QString>>> lines;
        for (const auto& word : inside) {
            if (lines.empty() || word.first.center().y() - lines.back().front().first.center().y() > word.first.height() / 2)
                lines.emplace_back();
            lines.back().push_back(word);
        }
        for (auto& line : lines) {
            std::stable_sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.first.left() < b.first.left(); });
            QString text;
            for (const auto& word : line) text += word.second;
            text.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
            if (!lineText(text).isEmpty()) out << lineText(text);
        }
    }
    return out;
}

// The conclusion's lines on each page of the PDF, in the boxes of the
// report's prepared sheets.
std::vector<QStringList> pdfLinesOnEach(const std::string& pdf, TfrReport& report)
{
    const std::string all = pdftools::read("pdftotext -enc UTF-8 -bbox " + pdftools::quoted(pdf) + " -", pdf);
    std::vector<QStringList> out;
    std::size_t at = all.find("<page ");
    for (int p = 0; p < report.preparedPageCount(); ++p) {
        if (at == std::string::npos) {
            out.emplace_back(QStringList{QStringLiteral("(no page)")});
            continue;
        }
        const std::size_t next = all.find("<page ", at + 1);
        out.push_back(pdfLines(all.substr(at, next == std::string::npos ? std::string::npos : next - at),
                               richBoxes(report.preparedPage(p), TfrPDFExportFilter2::k)));
        at = next;
    }
    return out;
}

std::string describedLines(const std::vector<QStringList>& sheets)
{
    std::string out;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        out += "\n  sheet " + std::to_string(s + 1) + ":";
        for (const QString& line : sheets[s]) out += "\n    " + fromQ(line);
    }
    return out;
}

}  // namespace

// A conclusion is laid out once, and each sheet shows a range of that one
// layout's lines: every line of the preview's sheet stands on the same page
// of the saved PDF and of the printed job, once, in order, none of them
// ending in "…", and every line of the conclusion is on some sheet (on two,
// with the resting ECG report's card). Conclusions generated from seeds, in
// both report kinds, with and without the card: paragraphs of 7 to 9 points
// in several faces, manual line breaks within and at the end of paragraphs,
// empty paragraphs between; and the patterns seen losing lines: forty and
// sixty paragraphs each ending in a line break, lines typed in the review
// window with one break where a sheet ends, a first line taller than the
// box it starts in, and lines whose last letter's ink the preview drew past
// the box's right edge (marks in bold and italic serif faces). The
// preview's lines hold the letters whose ink lies inside their box.
TEST_F(TReportWholeTest, aConclusionLaidOutOnce_showsEachLineOfThePreviewsSheet_onItsPdfPageAndOnPaper)
{
    if (!pdftools::installed()) GTEST_SKIP() << "pdftotext is not installed";
    struct TCase {
        std::string what;
        bool ecg;
        bool card;
        std::vector<TTypedParagraph> conclusion;
    };
    std::vector<TCase> cases = {
        {"forty paragraphs of 7 points ending in line breaks, resting ECG report", true, false, endingInBreaks(40, 7)},
        {"sixty paragraphs of 9 points ending in line breaks, resting ECG report", true, false, endingInBreaks(60, 9)},
        {"sixty paragraphs of 9 points ending in line breaks, stress report", false, false, endingInBreaks(60, 9)},
        // The first sheet ends with the broken line's first half.
        {"thirty typed lines, a break in the 4th, resting ECG report", true, false, typedWithOneBreak(30, 4)},
        {"thirty typed lines, a break in the 30th, stress report", false, false, typedWithOneBreak(30, 30)},
    };
    const struct {
        unsigned seed;
        bool ecg;
        bool card;
    } seeds[] = {{1, true, false}, {2, false, false}, {3, true, true}, {4, false, false}, {5, true, false}, {6, true, true}};
    for (const auto& s : seeds)
        cases.push_back({"seed " + std::to_string(s.seed) + (s.ecg ? ", resting ECG report" : ", stress report") +
                             (s.ecg ? (s.card ? " with its card" : " without its card") : ""),
                         s.ecg, s.card, generated(s.seed)});
    // A first line taller than the box it starts in: the box passes it on,
    // whole, to the next sheet, and every line after it.
    cases.push_back({"first line of 48 points, resting ECG report", true, false,
                     openingIn(angelParagraph(1), QStringLiteral("Arial"), 48)});
    cases.push_back({"first line of 40 points, resting ECG report with its card", true, true,
                     openingIn(angelParagraph(1), QStringLiteral("Arial"), 40)});
    // DejaVu Sans sets the second circumflex over an "X" 32 pixels above
    // the line: the room made for it leaves the card's box too low.
    cases.push_back({"first line an X with two combining circumflexes at 20 points, resting ECG report with its card", true, true,
                     openingIn(QStringLiteral("X\u0302\u0302 ") + angelParagraph(1), QStringLiteral("DejaVu Sans"), 20)});
    cases.push_back({"seed 7 in sizes of 7 to 40 points, resting ECG report with its card", true, true, generatedInMixedSizes(7)});
    // The ink of a line's last letter inside the box, where the page has it.
    cases.push_back({"marks in bold and italic serif faces, stress report", false, false, markedSerifParagraphs()});
    cases.push_back({"marks in bold and italic serif faces, resting ECG report", true, false, markedSerifParagraphs()});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        database->setConfigBool("show/CM5", false);
        TErgoStudy& s = quietStudy();
        const QByteArray rtf = conclusionOf(c.conclusion);
        s.demographics["conclusion"] = rtf.toStdString();
        TBuiltReport built = preparedAsideOf(s, c.ecg, c.card);
        TfrReport& report = *built.report;
        const std::string pdf = file("generated.pdf");
        exportReportToPdfAside(report, QString::fromStdString(pdf));

        std::vector<QStringList> preview;
        QString shown;
        for (int p = 0; p < report.preparedPageCount(); ++p) {
            preview.push_back(previewLines(report.preparedPage(p)));
            shown += preview.back().join(QString());
        }
        QTextDocument typed;
        ASSERT_TRUE(rtfToTextDocument(rtf.toStdString(), typed));
        const QString whole = lineText(typed.toPlainText());
        EXPECT_TRUE(shown == (c.card ? whole + whole : whole)) << "every line of the conclusion on a sheet of the preview, once:"
                                                                     << describedLines(preview);

        const std::vector<QStringList> saved = pdfLinesOnEach(pdf, report);
        EXPECT_TRUE(saved == preview) << "the saved PDF:" << describedLines(saved) << "\nthe preview:" << describedLines(preview);
        const std::string printed = printedPdf(report);
        ASSERT_FALSE(printed.empty());
        const std::vector<QStringList> paper = pdfLinesOnEach(printed, report);
        EXPECT_TRUE(paper == preview) << "on paper:" << describedLines(paper) << "\nthe preview:" << describedLines(preview);
    }
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join(" | ").toStdString();
}

// A report prepared aside reaches the interface's thread with its
// conclusion read: the preview draws the conclusion's sheets without reading
// it again (reading a conclusion of many sheets took the interface longer
// than drawing a sheet), and each sheet shows the lines that a report
// prepared and read on the interface's own thread shows, the first line's
// capital with its mark in the room made above it. A PDF saved aside
// lays out copies of the sheets that share the text among themselves only:
// it reads the conclusion once for all its sheets, and the preview drawn
// after it still draws from its own layout, without reading it again.
TEST_F(TReportWholeTest, aConclusionPreparedAside_isNotReadAgain_whenThePreviewDrawsItsSheets)
{
    database->setConfigBool("show/CM5", false);
    TErgoStudy& s = quietStudy();
    std::vector<TTypedParagraph> typed = typedWithOneBreak(150, 40);
    typed.front().text.prepend(QStringLiteral("ÁNGEL "));
    s.demographics["conclusion"] = conclusionOf(typed).toStdString();
    QThread* const interface = QThread::currentThread();
    std::atomic<int> readHere = 0;
    std::atomic<int> readAside = 0;
    TfrRichView::setConverter([&](const QByteArray& text, QTextDocument& document) {
        ++(QThread::currentThread() == interface ? readHere : readAside);
        loadRichOrPlainText(text.toStdString(), document);
    });
    TBuiltReport aside = preparedAsideOf(s, false, false);
    ASSERT_GT(aside.report->preparedPageCount(), 3);
    readHere = 0;
    const auto previewOf = [](TfrReport& report) {
        std::vector<QStringList> sheets;
        for (int p = 0; p < report.preparedPageCount(); ++p) sheets.push_back(previewLines(report.preparedPage(p)));
        return sheets;
    };
    const std::vector<QStringList> preview = previewOf(*aside.report);
    EXPECT_EQ(readHere, 0) << "texts read again on the interface's thread to draw the sheets";
    ASSERT_GT(std::count_if(preview.begin(), preview.end(), [](const QStringList& lines) { return !lines.isEmpty(); }), 2);

    readAside = 0;
    exportReportToPdfAside(*aside.report, QString::fromStdString(file("aside.pdf")));
    EXPECT_EQ(readAside, 1) << "texts read to save the PDF aside";
    const std::vector<QStringList> afterSaving = previewOf(*aside.report);
    EXPECT_EQ(readHere, 0) << "texts read again on the interface's thread to draw the sheets after the PDF was saved";
    EXPECT_TRUE(afterSaving == preview) << "after saving:" << describedLines(afterSaving) << "\nbefore:" << describedLines(preview);

    TBuiltReport readHereToo = buildReportOf(s, false);
    std::vector<QStringList> anew;
    for (int p = 0; p < readHereToo.report->preparedPageCount(); ++p) anew.push_back(previewLines(readHereToo.report->preparedPage(p)));
    EXPECT_TRUE(preview == anew) << "prepared aside:" << describedLines(preview) << "\nread on this thread:" << describedLines(anew);
}


namespace {

// Letters the types of a conclusion lack, which the faces a thread resolves
// for them draw: mathematical letters (𝑎 𝑓 𝒇 𝛽 and their neighbours, some
// under a combining tilde), emoji, and Arabic and Latin words beside them.
const QString kMathematicalLetters[] = {QStringLiteral("\U0001D44E"), QStringLiteral("\U0001D453"), QStringLiteral("\U0001D487"),
                                        QStringLiteral("\U0001D6FD"), QStringLiteral("\U0001D44F\u0303"), QStringLiteral("\U0001D6FC"),
                                        QStringLiteral("\U0001D488\u0303"), QStringLiteral("\U0001D465")};
const QString kEmoji[] = {QStringLiteral("\U0001F600"), QStringLiteral("\U0001F603"), QStringLiteral("\U0001F609"),
                          QStringLiteral("\U0001F622"), QStringLiteral("\u2764"), QStringLiteral("\u2615")};
const QString kArabicWords[] = {QStringLiteral("مرحبا"), QStringLiteral("القلب"), QStringLiteral("اختبار"), QStringLiteral("طبيعي")};
const QString kLatinWords[] = {QStringLiteral("prueba"), QStringLiteral("esfuerzo"), QStringLiteral("negativa"), QStringLiteral("Ñandú")};
const QString kFamilies[] = {QStringLiteral("Arial"), QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif"),
                             QStringLiteral("DejaVu Math TeX Gyre")};

// A hundred and eighty one-line paragraphs of mathematical letters in faces
// that have them and faces whose fallback draws them, in italic and bold
// italic, each marked with its number ("Línea 001:").
std::vector<TTypedParagraph> mathematicalLetterParagraphs()
{
    std::mt19937 random(5);
    std::vector<TTypedParagraph> out;
    for (int i = 1; i <= 180; ++i) {
        QString text = QStringLiteral("Línea %1:").arg(i, 3, 10, QLatin1Char('0'));
        for (int w = 0; w < 6; ++w) {
            text += QLatin1Char(' ');
            for (int l = 0; l < 2; ++l) text += kMathematicalLetters[random() % std::size(kMathematicalLetters)];
        }
        out.push_back({text, kFamilies[i % 4], 10, i % 3 == 0, true});
    }
    return out;
}

// Paragraphs of thirty words that wrap over several lines, each word marked
// with its number ("w0001"), which every page gives back as typed: of
// mathematical letters only, or (mixed) of mathematical letters, emoji,
// Arabic and Latin words, some paragraphs opening in Arabic.
std::vector<TTypedParagraph> wrappingParagraphs(int count, bool mixed, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<TTypedParagraph> out;
    int word = 0;
    for (int p = 0; p < count; ++p) {
        QString text;
        const bool arabicFirst = mixed && p % 5 == 2;
        for (int w = 0; w < 30; ++w) {
            if (!text.isEmpty()) text += QLatin1Char(' ');
            if (arabicFirst && w == 0) text += kArabicWords[random() % std::size(kArabicWords)] + QLatin1Char(' ');
            text += QStringLiteral("w%1").arg(++word, 4, 10, QLatin1Char('0'));
            switch (mixed ? random() % 4 : 0) {
            case 0:
                for (int l = 0; l < 2; ++l) text += kMathematicalLetters[random() % std::size(kMathematicalLetters)];
                break;
            case 1:
                for (int l = 0; l < 2; ++l) text += kEmoji[random() % std::size(kEmoji)];
                break;
            case 2: text += QLatin1Char(' ') + kArabicWords[random() % std::size(kArabicWords)]; break;
            default: text += kLatinWords[random() % std::size(kLatinWords)]; break;
            }
        }
        out.push_back({text, kFamilies[p % 4], 9.0 + p % 3, p % 3 == 0, p % 2 == 0});
    }
    return out;
}

// The marks of the words on each line of each sheet, in the order of their
// numbers: a line's words read in its direction, which the pages do not
// all give back alike.
std::vector<QStringList> markedLines(const std::vector<QStringList>& sheets, const QRegularExpression& mark)
{
    std::vector<QStringList> out;
    for (const QStringList& sheet : sheets) {
        out.emplace_back();
        for (const QString& line : sheet) {
            QStringList marks;
            for (auto it = mark.globalMatch(line); it.hasNext();) marks << it.next().captured(1);
            marks.sort();
            if (!marks.isEmpty()) out.back() << marks.join(QLatin1Char(','));
        }
    }
    return out;
}

}  // namespace

// A sheet draws the lines the one layout that cut the text made, broken and
// placed where it put them, whatever faces the drawing thread resolves for
// letters the paragraph's type lacks: a conclusion of such letters,
// prepared and shown alone or right after another report in the same run,
// stands line by line on each report's preview sheets (the stress report,
// with and without CM5, and the resting ECG report with and without its
// card), every marked line on some sheet, and on the same pages of the
// saved PDF and of paper. Paragraphs of one line of mathematical letters,
// and paragraphs of several lines of mathematical letters alone or mixed
// with emoji, Arabic and Latin words.
TEST_F(TReportWholeTest, lettersOfFallbackFaces_aloneOrAfterAnotherReport_showEachLineOnThePreviewSheetWhereItsPdfPageAndPaperHaveIt)
{
    if (!pdftools::installed()) GTEST_SKIP() << "pdftotext is not installed";
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Math TeX Gyre"))) << "fonts-dejavu-extra is installed";
    const QRegularExpression lineMark(QStringLiteral("^Línea(\\d\\d\\d):"));
    const QRegularExpression wordMark(QStringLiteral("w(\\d\\d\\d\\d)"));
    struct TText {
        const char* what;
        std::vector<TTypedParagraph> paragraphs;
        const QRegularExpression& mark;
    };
    const TText texts[] = {
        {"one-line paragraphs of mathematical letters", mathematicalLetterParagraphs(), lineMark},
        {"wrapping paragraphs of mathematical letters", wrappingParagraphs(36, false, 11), wordMark},
        {"wrapping paragraphs of mathematical letters, emoji, Arabic and Latin", wrappingParagraphs(24, true, 12), wordMark},
    };
    struct TKind {
        const char* what;
        bool ecg;
        bool cm5;
        bool card;
    };
    const TKind kinds[] = {
        {"stress report", false, false, false},
        {"stress report with CM5", false, true, false},
        {"resting ECG report without its card", true, false, false},
        {"resting ECG report with its card", true, false, true},
    };
    const auto previewOf = [](TfrReport& report) {
        std::vector<QStringList> sheets;
        for (int p = 0; p < report.preparedPageCount(); ++p) sheets.push_back(previewLines(report.preparedPage(p)));
        return sheets;
    };
    for (const TText& text : texts) {
        for (const TKind& kind : kinds) {
            for (const bool after : {false, true}) {
                SCOPED_TRACE(std::string(text.what) + ", " + kind.what + (after ? ", after another report" : ", alone"));
                TErgoStudy& s = quietStudy();
                s.demographics["conclusion"] = conclusionOf(text.paragraphs).toStdString();
                QTextDocument read;
                ASSERT_TRUE(rtfToTextDocument(s.demographics["conclusion"], read));
                // Every mark of the conclusion, as many times as the report
                // shows the conclusion.
                QStringList whole;
                for (const QString& line : read.toPlainText().split(QLatin1Char('\n')))
                    for (auto it = text.mark.globalMatch(lineText(line)); it.hasNext();) whole << it.next().captured(1);
                if (kind.card) whole += whole;
                whole.sort();

                // As the study window shows one report, then the other.
                if (after) {
                    database->setConfigBool("show/CM5", false);
                    TBuiltReport other = preparedAsideOf(s, !kind.ecg, false);
                    previewOf(*other.report);
                }
                database->setConfigBool("show/CM5", kind.cm5);
                TBuiltReport built = preparedAsideOf(s, kind.ecg, kind.card);
                TfrReport& report = *built.report;
                const std::vector<QStringList> preview = previewOf(report);
                QStringList shown;
                for (const QStringList& sheet : markedLines(preview, text.mark))
                    for (const QString& line : sheet) shown += line.split(QLatin1Char(','));
                shown.sort();
                EXPECT_TRUE(shown == whole) << shown.size() << " of " << whole.size() << " marked words on the preview's sheets:"
                                            << describedLines(markedLines(preview, text.mark));

                const std::string pdf = file("fallback.pdf");
                exportReportToPdfAside(report, QString::fromStdString(pdf));
                const std::vector<QStringList> saved = pdfLinesOnEach(pdf, report);
                EXPECT_TRUE(markedLines(saved, text.mark) == markedLines(preview, text.mark))
                    << "the saved PDF:" << describedLines(markedLines(saved, text.mark))
                    << "\nthe preview:" << describedLines(markedLines(preview, text.mark));
                const std::string printed = printedPdf(report);
                ASSERT_FALSE(printed.empty());
                const std::vector<QStringList> paper = pdfLinesOnEach(printed, report);
                EXPECT_TRUE(markedLines(paper, text.mark) == markedLines(preview, text.mark))
                    << "on paper:" << describedLines(markedLines(paper, text.mark))
                    << "\nthe preview:" << describedLines(markedLines(preview, text.mark));
            }
        }
    }
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join(" | ").toStdString();
}


namespace {

// Paragraphs with runs of mathematical letters and emoji without a blank,
// from 20 to 160 letters long, in the faces of kFamilies, each opening with
// its number ("Párrafo 3"): a run wider than a line is broken where the
// layout finds room, in faces wider than it measured.
std::vector<TTypedParagraph> runsWithoutBlanks(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<TTypedParagraph> paragraphs;
    for (int p = 0; p < 6; ++p) {
        QString text = QStringLiteral("Párrafo %1 ").arg(p);
        const int runs = 1 + random() % 3;
        for (int r = 0; r < runs; ++r) {
            const int letters = 20 + random() % 140;
            for (int l = 0; l < letters; ++l)
                text += random() % 2 ? kMathematicalLetters[random() % std::size(kMathematicalLetters)] : kEmoji[random() % std::size(kEmoji)];
            text += QLatin1Char(' ');
        }
        paragraphs.push_back({text, kFamilies[random() % 4], 9.0 + random() % 3, random() % 3 == 0, random() % 2 == 0});
    }
    return paragraphs;
}

// How many characters each line of each sheet holds: a PDF gives back a
// letter outside the basic plane as one character of its own, "□".
std::vector<std::vector<qsizetype>> lettersOnEachLine(const std::vector<QStringList>& sheets)
{
    std::vector<std::vector<qsizetype>> out;
    for (const QStringList& sheet : sheets) {
        out.emplace_back();
        for (const QString& line : sheet) out.back().push_back(line.toUcs4().size());
    }
    return out;
}

// The lines of each sheet with only their symbols of the basic plane ("❤",
// "☕") and digits: the page a printer is sent gives back no mathematical
// letter, and the lines read as the tests compare them give such a letter
// back as its plain one.
std::vector<QStringList> inTheBasicPlane(std::vector<QStringList> sheets)
{
    for (QStringList& sheet : sheets)
        for (QString& line : sheet)
            line.removeIf([](QChar c) { return c == QChar(0x25A1) || (c.category() != QChar::Symbol_Other && !c.isDigit()); });
    for (QStringList& sheet : sheets) sheet.removeAll(QString());
    return sheets;
}

std::string describedCounts(const std::vector<std::vector<qsizetype>>& sheets)
{
    std::string out;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        out += "\n  sheet " + std::to_string(s + 1) + ":";
        for (const qsizetype count : sheets[s]) out += " " + std::to_string(count);
    }
    return out;
}

// The reports a conclusion prints on: the stress report, and the resting ECG
// report without and with its card.
struct TReportKind {
    const char* what;
    bool ecg;
    bool card;
};
const TReportKind kReportKinds[] = {
    {"stress report", false, false},
    {"resting ECG report without its card", true, false},
    {"resting ECG report with its card", true, true},
};

}  // namespace

// A line wider than its box (a run of mathematical letters and emoji
// without a blank, which the layout breaks where the faces it measured fit,
// drawn in faces that are wider) is narrowed to its box on the preview's
// sheet as the PDF narrows it: every letter the saved PDF shows on a line,
// and the printed page, the preview's sheet shows on that line, inside its
// box. Generated conclusions on the stress report and on the resting ECG
// report with and without its card.
TEST_F(TReportWholeTest, aLineWiderThanItsBox_showsOnThePreviewSheetEveryLetterThePdfAndPaperShow)
{
    if (!pdftools::installed()) GTEST_SKIP() << "pdftotext is not installed";
    for (const unsigned seed : {13u, 19u, 24u, 28u, 36u}) {
        for (const TReportKind& kind : kReportKinds) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + kind.what);
            database->setConfigBool("show/CM5", false);
            TErgoStudy& s = quietStudy();
            s.demographics["conclusion"] = conclusionOf(runsWithoutBlanks(seed)).toStdString();
            TBuiltReport built = preparedAsideOf(s, kind.ecg, kind.card);
            TfrReport& report = *built.report;
            std::vector<QStringList> preview;
            for (int p = 0; p < report.preparedPageCount(); ++p) preview.push_back(previewLines(report.preparedPage(p)));
            const std::string pdf = file("wide.pdf");
            exportReportToPdfAside(report, QString::fromStdString(pdf));
            const std::vector<QStringList> saved = pdfLinesOnEach(pdf, report);
            EXPECT_TRUE(lettersOnEachLine(preview) == lettersOnEachLine(saved))
                << "letters on each line of the preview:" << describedCounts(lettersOnEachLine(preview))
                << "\nof the saved PDF:" << describedCounts(lettersOnEachLine(saved)) << "\nthe preview:" << describedLines(preview)
                << "\nthe saved PDF:" << describedLines(saved);
            const std::string printed = printedPdf(report);
            ASSERT_FALSE(printed.empty());
            // The printed page gives back the letters of the basic plane.
            const std::vector<QStringList> paper = inTheBasicPlane(pdfLinesOnEach(printed, report));
            EXPECT_TRUE(paper == inTheBasicPlane(preview))
                << "on paper:" << describedLines(paper) << "\nthe preview:" << describedLines(inTheBasicPlane(preview));
        }
    }
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join(" | ").toStdString();
}

namespace {

// A conclusion's line as it reads with its soft hyphens drawn: none inside
// it, a "-" at its end where it breaks at one.
QString hyphenatedAsDrawn(QString line)
{
    const bool broken = line.endsWith(QChar(0x00AD));
    line.remove(QChar(0x00AD));
    if (broken && !line.endsWith(QLatin1Char('-'))) line += QLatin1Char('-');
    return line;
}

std::vector<QStringList> hyphenatedAsDrawn(std::vector<QStringList> sheets)
{
    for (QStringList& sheet : sheets)
        for (QString& line : sheet) line = hyphenatedAsDrawn(line);
    return sheets;
}

}  // namespace

// Soft hyphens in a pasted conclusion (U+00AD, as a web page or a word
// processor leaves them) show, as the preview draws them, only where a line
// breaks at one, as a "-" at its end: the saved PDF's text has no "-" inside
// a line and one at the end of each line the preview breaks at a soft
// hyphen, and the printed page reads alike. And a note in a box of its own
// prints no "-" for its soft hyphens. On the stress report and on the
// resting ECG report with and without its card.
TEST_F(TReportWholeTest, softHyphens_showAsAHyphenOnlyWhereALineBreaksAtOne_inThePdfAsInThePreviewAndOnPaper)
{
    if (!pdftools::installed()) GTEST_SKIP() << "pdftotext is not installed";
    std::vector<TTypedParagraph> paragraphs;
    for (int p = 0; p < 4; ++p) {
        QString text;
        for (int w = 0; w < 24; ++w) text += QStringLiteral("electro\u00ADcardio\u00ADgrama%1 ").arg(p * 24 + w);
        paragraphs.push_back({text, kFamilies[p % 3], 10.0 + p, p == 1, p == 2});
    }
    const QString note = QStringLiteral("Indica\u00ADción: electro\u00ADcardio\u00ADgrama de control");
    for (const TReportKind& kind : kReportKinds) {
        SCOPED_TRACE(kind.what);
        database->setConfigBool("show/CM5", false);
        TErgoStudy& s = quietStudy();
        s.demographics["conclusion"] = conclusionOf(paragraphs).toStdString();
        s.demographics["indication"] = fromQ(note);
        TBuiltReport built = preparedAsideOf(s, kind.ecg, kind.card);
        TfrReport& report = *built.report;
        std::vector<QStringList> preview;
        for (int p = 0; p < report.preparedPageCount(); ++p) preview.push_back(previewLines(report.preparedPage(p)));
        preview = hyphenatedAsDrawn(preview);
        int broken = 0;
        for (const QStringList& sheet : preview) broken += static_cast<int>(std::count_if(sheet.begin(), sheet.end(), [](const QString& line) {
            return line.endsWith(QLatin1Char('-'));
        }));
        ASSERT_GT(broken, 3) << "lines the preview breaks at a soft hyphen:" << describedLines(preview);

        const std::string pdf = file("hyphens.pdf");
        exportReportToPdfAside(report, QString::fromStdString(pdf));
        const std::vector<QStringList> saved = pdfLinesOnEach(pdf, report);
        EXPECT_TRUE(saved == preview) << "the saved PDF:" << describedLines(saved) << "\nthe preview:" << describedLines(preview);
        for (const QStringList& sheet : saved)
            for (const QString& line : sheet) EXPECT_FALSE(line.chopped(1).contains(QLatin1Char('-'))) << "in the saved PDF: " << fromQ(line);
        if (!kind.ecg) {
            const QString text = QString::fromStdString(pdftools::text(pdf, 1));
            EXPECT_TRUE(text.contains(QStringLiteral("Indicación: electrocardiograma de control")))
                << "the note in the saved PDF: " << fromQ(text);
        }
        const std::string printed = printedPdf(report);
        ASSERT_FALSE(printed.empty());
        const std::vector<QStringList> paper = hyphenatedAsDrawn(pdfLinesOnEach(printed, report));
        EXPECT_TRUE(paper == preview) << "on paper:" << describedLines(paper) << "\nthe preview:" << describedLines(preview);
    }
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join(" | ").toStdString();
}

namespace {

// Paragraphs of forty words that wrap over several lines: of Latin words,
// each marked with its number ("w0001"), and between them paragraphs of
// Arabic words, which read and stand from the box's right edge.
std::vector<TTypedParagraph> latinAndArabicParagraphs()
{
    std::vector<TTypedParagraph> out;
    int word = 0;
    for (int p = 0; p < 8; ++p) {
        const bool arabic = p % 2 == 1;
        QString text;
        for (int w = 0; w < (arabic ? 30 - 3 * p : 40); ++w) {
            if (!text.isEmpty()) text += QLatin1Char(' ');
            text += arabic ? kArabicWords[(w + p) % std::size(kArabicWords)]
                           : QStringLiteral("w%1").arg(++word, 4, 10, QLatin1Char('0')) + kLatinWords[w % std::size(kLatinWords)];
        }
        out.push_back({text, QStringLiteral("DejaVu Sans"), 10});
    }
    return out;
}

// A line of a PDF page in one of the boxes: its words, and where its first
// starts and its last ends.
struct TPlacedLine {
    QString text;
    double left = 0;
    double right = 0;
    QRectF box;
};

std::vector<TPlacedLine> placedLines(const std::string& bbox, const std::vector<QRectF>& boxes)
{
    const std::vector<std::pair<QRectF, QString>> words = wordsOnPage(bbox);
    std::vector<TPlacedLine> out;
    for (const QRectF& box : boxes) {
        std::vector<std::pair<QRectF, QString>> inside;
        for (const auto& word : words)
            if (box.contains(word.first.center())) inside.push_back(word);
        std::stable_sort(inside.begin(), inside.end(), [](const auto& a, const auto& b) { return a.first.center().y() < b.first.center().y(); });
        double top = -1;
        for (const auto& [shown, text] : inside) {
            if (out.empty() || out.back().box != box || shown.center().y() - top > shown.height() / 2) {
                out.push_back({QString(), shown.left(), shown.right(), box});
                top = shown.center().y();
            }
            out.back().text += text;
            out.back().left = std::min(out.back().left, shown.left());
            out.back().right = std::max(out.back().right, shown.right());
        }
    }
    return out;
}

bool holdsArabic(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
}

}  // namespace

// The lines of a paragraph that a drawing thread's faces break elsewhere
// are each laid out alone in those faces and drawn where the layout that
// cut the text placed them: where the faces are wider, narrowed to the
// width it gave them, and a right-to-left paragraph's lines from the box's
// right edge. A conclusion prepared aside, whose PDF is saved and whose
// pages are printed on threads whose faces draw its Latin paragraphs wider
// and its Arabic ones narrower: every marked word of each line of the
// preview's sheet is on that line of the saved PDF's page and of the
// printed page, no line runs past its box, and each line of Arabic words
// ends at the box's right edge. On the stress report and on the resting
// ECG report with and without its card.
TEST_F(TReportWholeTest, linesLaidOutApart_inOtherFaces_standNarrowedInTheirBoxAndRightToLeftAtItsRightEdge_inThePdfAndOnPaper)
{
    if (!pdftools::installed()) GTEST_SKIP() << "pdftotext is not installed";
    const QRegularExpression wordMark(QStringLiteral("w(\\d\\d\\d\\d)"));
    std::atomic<bool> otherFaces = false;
    TfrRichView::setConverter([&](const QByteArray& text, QTextDocument& document) {
        loadRichOrPlainText(text.toStdString(), document);
        if (!otherFaces) return;
        std::vector<std::tuple<int, int, double>> sizes;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const double factor = block.text().isRightToLeft() ? 0.75 : 1.3;
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (const QTextFragment fragment = it.fragment(); fragment.isValid() && fragment.charFormat().fontPointSize() > 0)
                    sizes.emplace_back(fragment.position(), fragment.length(), fragment.charFormat().fontPointSize() * factor);
        }
        for (const auto& [position, length, points] : sizes) {
            QTextCursor cursor(&document);
            cursor.setPosition(position);
            cursor.setPosition(position + length, QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setFontPointSize(points);
            cursor.mergeCharFormat(format);
        }
    });
    for (const TReportKind& kind : kReportKinds) {
        SCOPED_TRACE(kind.what);
        database->setConfigBool("show/CM5", false);
        otherFaces = false;
        TErgoStudy& s = quietStudy();
        s.demographics["conclusion"] = conclusionOf(latinAndArabicParagraphs()).toStdString();
        TBuiltReport built = preparedAsideOf(s, kind.ecg, kind.card);
        TfrReport& report = *built.report;
        std::vector<QStringList> preview;
        for (int p = 0; p < report.preparedPageCount(); ++p) preview.push_back(previewLines(report.preparedPage(p)));
        otherFaces = true;

        const std::string pdf = file("apart.pdf");
        exportReportToPdfAside(report, QString::fromStdString(pdf));
        const std::string printed = printedPdf(report);
        ASSERT_FALSE(printed.empty());
        for (const auto& [where, path] : {std::pair{"the saved PDF", pdf}, std::pair{"on paper", printed}}) {
            SCOPED_TRACE(where);
            const std::vector<QStringList> lines = pdfLinesOnEach(path, report);
            EXPECT_TRUE(markedLines(lines, wordMark) == markedLines(preview, wordMark))
                << where << ":" << describedLines(markedLines(lines, wordMark))
                << "\nthe preview:" << describedLines(markedLines(preview, wordMark));
            const std::string all = pdftools::read("pdftotext -enc UTF-8 -bbox " + pdftools::quoted(path) + " -", path);
            std::size_t at = all.find("<page ");
            int arabic = 0;
            for (int p = 0; p < report.preparedPageCount() && at != std::string::npos; ++p) {
                const std::size_t next = all.find("<page ", at + 1);
                const std::string page = all.substr(at, next == std::string::npos ? std::string::npos : next - at);
                for (const TPlacedLine& line : placedLines(page, richBoxes(report.preparedPage(p), TfrPDFExportFilter2::k))) {
                    EXPECT_LE(line.right, line.box.right() + 0.5) << "sheet " << p + 1 << ", past the box's right edge: " << fromQ(line.text);
                    EXPECT_GE(line.left, line.box.left() - 0.5) << "sheet " << p + 1 << ", past the box's left edge: " << fromQ(line.text);
                    if (!holdsArabic(line.text)) continue;
                    ++arabic;
                    EXPECT_GE(line.right, line.box.right() - 0.1 * line.box.width())
                        << "sheet " << p + 1 << ", a right-to-left line ends " << line.box.right() - line.right
                        << " points short of the box's right edge: " << fromQ(line.text);
                }
                at = next;
            }
            EXPECT_GE(arabic, 4) << "lines of Arabic words";
        }
    }
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join(" | ").toStdString();
}

namespace {

// A conclusion in a large type, each paragraph opening with its number
// ("Párrafo 3 "): words of two to four letters, whose lines end with a
// letter reaching past its advance, then a run of letters without a blank
// wider than the box, which is broken where a line fits. Runs of
// mathematical letters with an emoji now and then, or of Latin letters (an
// italic "f" reaches past its advance).
std::vector<TTypedParagraph> runsInALargeType(const QString& family, double points, bool astral, int paragraphs, unsigned seed)
{
    static const QString latin[] = {QStringLiteral("f"), QStringLiteral("a"), QStringLiteral("W"), QStringLiteral("ñ"), QStringLiteral("j")};
    std::mt19937 random(seed);
    const auto letter = [&] {
        if (!astral) return latin[random() % std::size(latin)];
        return random() % 8 == 0 ? kEmoji[random() % std::size(kEmoji)] : kMathematicalLetters[random() % std::size(kMathematicalLetters)];
    };
    std::vector<TTypedParagraph> out;
    for (int p = 0; p < paragraphs; ++p) {
        QString text = QStringLiteral("Párrafo %1 ").arg(p);
        for (int w = 0, words = 20 + random() % 20; w < words; ++w) {
            for (int l = 0, letters = 2 + random() % 3; l < letters; ++l) text += letter();
            text += QLatin1Char(' ');
        }
        for (int l = 0, letters = 30 + random() % 40; l < letters; ++l) text += letter();
        out.push_back({text, family, points, false, true});
    }
    return out;
}

qsizetype lettersOf(const std::vector<QStringList>& sheets)
{
    qsizetype count = 0;
    for (const QStringList& sheet : sheets)
        for (const QString& line : sheet) count += line.toUcs4().size();
    return count;
}

}  // namespace

// A run of letters without a blank in a large italic type is broken where a
// line fits its box, also after a line whose last letter's ink reaches past
// its room (a mathematical letter of a face found for it), past which the
// document's layout used to break the paragraph at word ends only and left
// the run on one line twice the box's width: every letter of the conclusion
// shows on the preview's sheets, the saved PDF shows each line's letters on
// that line of its page, and the printed page reads as the preview. In
// Nimbus Sans Narrow of 60 points and DejaVu Serif of 48 with mathematical
// letters and emoji, and Liberation Sans of 48 with Latin letters; short and
// long conclusions on the stress report and on the resting ECG report with
// and without its card.
TEST_F(TReportWholeTest, aRunWithoutBlanksInALargeItalicType_breaksWhereItFits_everyLetterOnThePreviewThePdfAndPaper)
{
    if (!pdftools::installed()) GTEST_SKIP() << "pdftotext is not installed";
    struct TFace {
        QString family;
        double points;
        bool astral;
    };
    const TFace faces[] = {
        {QStringLiteral("Nimbus Sans Narrow"), 60, true},
        {QStringLiteral("DejaVu Serif"), 48, true},
        {QStringLiteral("Liberation Sans"), 48, false},
    };
    // The toolkit may name a family with its foundry ("Nimbus Sans Narrow [urw]").
    QStringList installed;
    for (const QString& family : QFontDatabase::families()) installed << QString::fromStdString(plainFamilyName(fromQ(family)));
    for (const TFace& face : faces) ASSERT_TRUE(installed.contains(face.family)) << fromQ(face.family) << " is installed";
    const struct {
        const char* what;
        int paragraphs;
        unsigned seed;
    } lengths[] = {{"short", 2, 6}, {"long", 9, 1}};
    for (const TFace& face : faces) {
        for (const auto& length : lengths) {
            for (const TReportKind& kind : kReportKinds) {
                SCOPED_TRACE(fromQ(face.family) + " " + std::to_string(static_cast<int>(face.points)) + " italic, " + length.what + ", " + kind.what);
                database->setConfigBool("show/CM5", false);
                TErgoStudy& s = quietStudy();
                const QByteArray rtf = conclusionOf(runsInALargeType(face.family, face.points, face.astral, length.paragraphs, length.seed));
                s.demographics["conclusion"] = rtf.toStdString();
                QTextDocument typed;
                ASSERT_TRUE(rtfToTextDocument(rtf.toStdString(), typed));
                const qsizetype whole = lineText(typed.toPlainText()).toUcs4().size() * (kind.card ? 2 : 1);
                TBuiltReport built = preparedAsideOf(s, kind.ecg, kind.card);
                TfrReport& report = *built.report;
                std::vector<QStringList> preview;
                for (int p = 0; p < report.preparedPageCount(); ++p) preview.push_back(previewLines(report.preparedPage(p)));
                EXPECT_EQ(lettersOf(preview), whole) << "letters of the conclusion on the preview's sheets:" << describedLines(preview);

                const std::string pdf = file("run.pdf");
                exportReportToPdfAside(report, QString::fromStdString(pdf));
                const std::vector<QStringList> saved = pdfLinesOnEach(pdf, report);
                EXPECT_TRUE(lettersOnEachLine(preview) == lettersOnEachLine(saved))
                    << "letters on each line of the preview:" << describedCounts(lettersOnEachLine(preview))
                    << "\nof the saved PDF:" << describedCounts(lettersOnEachLine(saved)) << "\nthe preview:" << describedLines(preview)
                    << "\nthe saved PDF:" << describedLines(saved);
                const std::string printed = printedPdf(report);
                ASSERT_FALSE(printed.empty());
                // The printed page gives back Latin letters, and of the
                // others those of the basic plane.
                const auto asPrinted = [&](std::vector<QStringList> sheets) { return face.astral ? inTheBasicPlane(std::move(sheets)) : sheets; };
                const std::vector<QStringList> paper = asPrinted(pdfLinesOnEach(printed, report));
                EXPECT_TRUE(paper == asPrinted(preview))
                    << "on paper:" << describedLines(paper) << "\nthe preview:" << describedLines(asPrinted(preview));
            }
        }
    }
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join(" | ").toStdString();
}


namespace {

// A run of a paragraph.
struct TTypedRun {
    QString text;
    QString family;
    double points = 10;
    bool italic = false;
};

QByteArray conclusionOfRuns(const std::vector<std::vector<TTypedRun>>& paragraphs)
{
    QTextDocument typed;
    typed.setDefaultFont(QFont(QStringLiteral("Arial"), 10));
    QTextCursor cursor(&typed);
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        for (std::size_t r = 0; r < paragraphs[p].size(); ++r) {
            const TTypedRun& run = paragraphs[p][r];
            QTextCharFormat format;
            format.setFontFamilies({run.family});
            format.setFontPointSize(run.points);
            format.setFontItalic(run.italic);
            if (r == 0 && p > 0) cursor.insertBlock(QTextBlockFormat(), format);
            else if (r == 0) cursor.setBlockCharFormat(format);
            cursor.insertText(run.text, format);
        }
    }
    return QByteArray::fromStdString(textDocumentToRtf(typed));
}

// The letters of the small runs below, which no mathematical letter stands
// for.
const QString kSmallLetters = QStringLiteral("kmWpq");

// Paragraphs the document's layout sets on lines unlike wide, so that they
// are broken again: each opens as one of runsInALargeType() in Nimbus Sans
// Narrow of 60 points, with mathematical letters, a line of which ends in a
// letter whose ink reaches past its room; then come runs of small letters
// without a blank, each longer than a line, each after a blank of a large
// type: the lines of small letters end in that blank.
std::vector<std::vector<TTypedRun>> smallRunsParted(double small, double large, unsigned seed)
{
    const QString sans = QStringLiteral("Liberation Sans");
    std::mt19937 random(seed);
    std::vector<std::vector<TTypedRun>> out;
    // The first paragraphs drawn from these seeds are broken again on the
    // resting ECG report, with its card and without it.
    std::vector<TTypedParagraph> openings;
    for (const unsigned drawn : {4u, 17u}) openings.push_back(runsInALargeType(QStringLiteral("Nimbus Sans Narrow"), 60, true, 1, drawn).front());
    for (const TTypedParagraph& opening : openings) {
        std::vector<TTypedRun> runs{{opening.text, opening.family, opening.points, opening.italic}};
        for (int r = 0, count = 3 + random() % 3; r < count; ++r) {
            QString letters;
            for (int l = 0, length = 250 + random() % 200; l < length; ++l) letters += kSmallLetters[random() % kSmallLetters.size()];
            runs.push_back({QStringLiteral(" "), sans, large});
            runs.push_back({letters, sans, small});
        }
        out.push_back(std::move(runs));
    }
    return out;
}

// A line's small letters and the digits of its paragraph's number, which
// every page gives back as typed.
QString smallLettersOf(const QString& line)
{
    QString out;
    for (const QChar c : line)
        if (kSmallLetters.contains(c) || c.isDigit()) out += c;
    return out;
}

std::vector<QStringList> smallLettersOf(std::vector<QStringList> sheets)
{
    for (QStringList& sheet : sheets) {
        for (QString& line : sheet) line = smallLettersOf(line);
        sheet.removeAll(QString());
    }
    return sheets;
}

// Whether a piece of text holds small letters and nothing else but blanks.
bool ofSmallLetters(const QString& text)
{
    const QString letters = lineText(text);
    return !letters.isEmpty() && std::all_of(letters.begin(), letters.end(), [](QChar c) { return kSmallLetters.contains(c); });
}

// One line of small letters drawn in a box: its letters and how far up and down its type
// reaches.
struct TBand {
    QString text;
    double top = 0;
    double bottom = 0;
};

// The lines of small letters the preview draws in each of the sheet's
// rich-text boxes, top to bottom, with where their type stands on a screen
// of 96 dots an inch; and the boxes.
std::vector<std::pair<QRectF, std::vector<TBand>>> previewBands(TfrPreparedPage& sheet)
{
    const QRectF paper(0, 0, static_cast<int>(sheet.paperWidth * 96 / 254.0), static_cast<int>(sheet.paperHeight * 96 / 254.0));
    const double sx = frrender::scaleX(sheet, paper);
    const double sy = frrender::scaleY(sheet, paper);
    std::vector<previewtext::TTextRecorder::TPiece> pieces = previewtext::drawnPieces(sheet, 96);
    std::stable_sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.at.y() < b.at.y(); });
    std::vector<std::pair<QRectF, std::vector<TBand>>> out;
    for (const auto& view : sheet.objects) {
        if (!dynamic_cast<const TfrRichView*>(view.get())) continue;
        const QRectF box(view->x() * sx, view->y() * sy, view->width() * sx, view->height() * sy);
        out.emplace_back(box, std::vector<TBand>());
        double baseline = -1;
        for (const auto& piece : pieces) {
            if (!box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(piece.at) || !ofSmallLetters(piece.text)) continue;
            // The piece's type: its ascent and descent, up from its foot.
            const double top = piece.foot - piece.em * 1.117;
            if (piece.at.y() != baseline) out.back().second.push_back({QString(), top, piece.foot});
            baseline = piece.at.y();
            TBand& band = out.back().second.back();
            band.text += lineText(piece.text);
            band.top = std::min(band.top, top);
            band.bottom = std::max(band.bottom, piece.foot);
        }
    }
    return out;
}

// The lines of small letters of a PDF page in each of the boxes, as
// pdftotext reads them: their words, grouped as pdfLines() groups them,
// and how far up and down their words reach.
std::vector<std::pair<QRectF, std::vector<TBand>>> pdfBands(const std::string& bbox, const std::vector<QRectF>& boxes)
{
    const std::vector<std::pair<QRectF, QString>> words = wordsOnPage(bbox);
    std::vector<std::pair<QRectF, std::vector<TBand>>> out;
    for (const QRectF& box : boxes) {
        std::vector<std::pair<QRectF, QString>> inside;
        for (const auto& word : words)
            if (box.contains(word.first.center()) && ofSmallLetters(word.second)) inside.push_back(word);
        std::stable_sort(inside.begin(), inside.end(), [](const auto& a, const auto& b) { return a.first.center().y() < b.first.center().y(); });
        out.emplace_back(box, std::vector<TBand>());
        double middle = 0;
        for (const auto& [shown, text] : inside) {
            if (out.back().second.empty() || shown.center().y() - middle > shown.height() / 2) {
                out.back().second.push_back({QString(), shown.top(), shown.bottom()});
                middle = shown.center().y();
            }
            TBand& band = out.back().second.back();
            band.text += lineText(text);
            band.top = std::min(band.top, shown.top());
            band.bottom = std::max(band.bottom, shown.bottom());
        }
    }
    return out;
}

// What is wrong with the lines drawn in the boxes: one that overlaps the
// next by more than slack, or reaches below its box's foot by more than it;
// empty when nothing is.
std::string overlapsOf(const std::vector<std::pair<QRectF, std::vector<TBand>>>& boxes, double slack)
{
    std::string out;
    for (const auto& [box, bands] : boxes) {
        for (std::size_t i = 0; i < bands.size(); ++i) {
            const std::string line = fromQ(bands[i].text.left(24)) + "…";
            if (i + 1 < bands.size() && bands[i].bottom > bands[i + 1].top + slack)
                out += "\n  the line " + line + " reaches " + std::to_string(bands[i].bottom - bands[i + 1].top) + " over the next, " +
                       fromQ(bands[i + 1].text.left(24)) + "…";
            if (bands[i].bottom > box.bottom() + slack)
                out += "\n  the line " + line + " reaches " + std::to_string(bands[i].bottom - box.bottom()) + " below its box's foot";
        }
    }
    return out;
}

std::string letters(const std::vector<std::pair<QRectF, std::vector<TBand>>>& boxes, int sheet)
{
    std::string out;
    for (const auto& [box, bands] : boxes)
        for (const TBand& band : bands) out += "\n  sheet " + std::to_string(sheet + 1) + ": " + fromQ(band.text);
    return out;
}

}  // namespace

// A paragraph broken again (its lines set unlike wide by the document's
// layout) whose lines of a small type end in a blank of a large one: each
// line stands in the room it was given, as tall as its letters, as a line of
// the document's layout that ends in such a blank. The preview draws every
// letter of the conclusion, in order, on its sheets, none of its lines over
// the next nor below its box's foot; the saved PDF and the printed page
// show the preview's lines, none over the next nor below the foot. Small
// letters of 6 points with blanks of 72 and of 48, on the resting ECG
// report with and without its card, whose boxes break these paragraphs
// again, and on the stress report, whose box does not.
TEST_F(TReportWholeTest, aLineOfSmallLettersEndingInALargeBlank_standsInItsRoom_onThePreviewThePdfAndPaper)
{
    if (!pdftools::installed()) GTEST_SKIP() << "pdftotext is not installed";
    const struct {
        double small;
        double large;
        unsigned seed;
    } types[] = {{6, 72, 3}, {6, 48, 8}};
    for (const auto& type : types) {
        for (const TReportKind& kind : kReportKinds) {
            SCOPED_TRACE(std::to_string(static_cast<int>(type.small)) + " points, blanks of " + std::to_string(static_cast<int>(type.large)) + ", " +
                         kind.what);
            database->setConfigBool("show/CM5", false);
            TErgoStudy& s = quietStudy();
            const QByteArray rtf = conclusionOfRuns(smallRunsParted(type.small, type.large, type.seed));
            s.demographics["conclusion"] = rtf.toStdString();
            QTextDocument typed;
            ASSERT_TRUE(rtfToTextDocument(rtf.toStdString(), typed));
            const QString whole = smallLettersOf(typed.toPlainText()).repeated(kind.card ? 2 : 1);
            TBuiltReport built = preparedAsideOf(s, kind.ecg, kind.card);
            TfrReport& report = *built.report;

            std::vector<QStringList> preview;
            QString shown;
            for (int p = 0; p < report.preparedPageCount(); ++p) {
                preview.push_back(smallLettersOf(std::vector<QStringList>{previewLines(report.preparedPage(p))}).front());
                shown += preview.back().join(QString());
                const auto bands = previewBands(report.preparedPage(p));
                const std::string wrong = overlapsOf(bands, 0.5);
                EXPECT_TRUE(wrong.empty()) << "on the preview's sheet " << p + 1 << ":" << wrong << letters(bands, p);
            }
            EXPECT_TRUE(shown == whole) << "the preview shows " << shown.size() << " of the conclusion's " << whole.size()
                                        << " letters, or not in order:" << describedLines(preview);

            const std::string pdf = file("rise.pdf");
            exportReportToPdfAside(report, QString::fromStdString(pdf));
            const std::string printed = printedPdf(report);
            ASSERT_FALSE(printed.empty());
            for (const auto& [where, path] : {std::pair{"the saved PDF", pdf}, std::pair{"on paper", printed}}) {
                SCOPED_TRACE(where);
                const std::vector<QStringList> lines = smallLettersOf(pdfLinesOnEach(path, report));
                EXPECT_TRUE(lines == preview) << where << ":" << describedLines(lines) << "\nthe preview:" << describedLines(preview);
                const std::string all = pdftools::read("pdftotext -enc UTF-8 -bbox " + pdftools::quoted(path) + " -", path);
                std::size_t at = all.find("<page ");
                for (int p = 0; p < report.preparedPageCount() && at != std::string::npos; ++p) {
                    const std::size_t next = all.find("<page ", at + 1);
                    const auto bands = pdfBands(all.substr(at, next == std::string::npos ? std::string::npos : next - at),
                                                richBoxes(report.preparedPage(p), TfrPDFExportFilter2::k));
                    const std::string wrong = overlapsOf(bands, 0.5);
                    EXPECT_TRUE(wrong.empty()) << where << ", page " << p + 1 << ":" << wrong << letters(bands, p);
                    at = next;
                }
            }
        }
    }
    EXPECT_TRUE(messages.asked().empty()) << messages.texts().join(" | ").toStdString();
}

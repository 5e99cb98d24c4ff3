// What the study keeps prints whole on the report's pages: patient
// identifiers as long as their fields keep, a long conclusion of the resting
// ECG report on as many sheets as it needs, the patient heading on every
// continuation sheet, and the numbers in the report's own separators. Read
// back from the saved PDF and from the preview's pages.
#include "ReportFormFixture.h"
#include "PreviewText.h"

#include "engine/TErgoProtocol.h"
#include "platform/i18n/Translation.h"
#include "platform/qt/QtNumbers.h"
#include "platform/qt/QtText.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrPreparedPage.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrRichView.h"
#include "reports/forms/TFormEcgReport.h"
#include "reports/forms/TFormErgoReport.h"
#include "reports/pdf/TfrPDFExportFilter2.h"
#include "reports/rtf/RtfTextDocument.h"
#include "study/TXmlFileErgoReportData.h"
#include "support/PdfTools.h"

#include <QRegularExpression>
#include <QTextDocument>

#include <filesystem>
#include <memory>
#include <string>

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
        if (IsSkipped()) return;
        installRtfConverter();
    }
    void TearDown() override
    {
        TfrRichView::setConverter(nullptr);
        TfrRichView::setWriter(nullptr);
        TReportFormFixture::TearDown();
    }
    bool catalogues(const char* language) const
    {
        return std::string(language) == "es" ||
               std::filesystem::exists(i18n::localeFolder() + "/" + language + "/LC_MESSAGES/ErgoReport.mo");
    }
    TErgoStudy& quietStudy()
    {
        TErgoStudy& s = open();
        for (const char* key : kFlags) s.reportData->setOption(key, "false");
        return s;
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
        if (!catalogues(c.language)) continue;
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

QByteArray conclusionOf(const QStringList& lines)
{
    QTextDocument typed;
    typed.setDefaultFont(QFont(QStringLiteral("Arial"), 12));
    typed.setPlainText(lines.join('\n'));
    return QByteArray::fromStdString(textDocumentToRtf(typed));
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
        if (!catalogues(language)) continue;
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

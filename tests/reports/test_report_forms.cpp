// The stress test report of the recorded demo study: built from its
// template, exported as PDF and read back; its options, values and the
// faults it once had.
#include "PreviewText.h"
#include "ReportFormFixture.h"

#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "engine/TErgoResultSet.h"
#include "engine/TValue.h"
#include "engine/TValueArray.h"
#include "platform/base/Errors.h"
#include "platform/qt/QtText.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrObjectRegistry.h"
#include "reports/objects/ReportObjects.h"
#include "reports/engine/TfrRenderer.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrRichView.h"
#include "platform/i18n/Translation.h"
#include "reports/forms/ReportValues.h"
#include "reports/forms/TFormErgoReport.h"
#include "reports/objects/TfrFullDisclosureView.h"
#include "reports/pdf/TfrPDFExportFilter2.h"
#include "reports/rtf/RtfTextDocument.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoEvent.h"
#include "study/TXmlFileErgoEventList.h"
#include "study/TXmlFileErgoReportData.h"
#include "platform/qt/QtNumbers.h"
#include "support/Built.h"
#include "support/qt/UserNumbers.h"

#include <QFont>
#include <QImage>
#include <QRegularExpression>
#include <QTextDocument>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace reportformtest;

namespace {

const char* const kFlags[] = {"printProtocolTable",  "printSTLevelTable",   "printSTSlopeTable", "printProtocolGraphic",
                              "printSTLevelGraphic", "printSTSlopeGraphic", "printAveragedBeats", "printCompleteEvent",
                              "printTwoColumns",     "printFullDisclosure"};

// Writes every key of kFlags as the text "true" or "false". Tests that need a mix call it first
// and then set single options, because the later setOption overrides it.
void setAllFlags(TErgoStudy& study, bool on)
{
    for (const char* key : kFlags) study.reportData->setOption(key, on ? "true" : "false");
}

// Reads a scalar result by name. The named result must be a TValue, because the cast result is
// used without a check.
double value(TErgoStudy& study, const char* name)
{
    return dynamic_cast<TValue*>(study.results->getResult(name))->value;
}

// Reads one stage's entry of an array result. A stage past the array's end reads as 0.0: stage 7
// of a five-value array gives 0, which the stage table check prints as "-".
double perStage(TErgoStudy& study, const std::string& name, int stage)
{
    const auto& values = dynamic_cast<TValueArray*>(study.results->getResult(name.c_str()))->values;
    return stage < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(stage)] : 0.0;
}

// Rounds with llround, so halves go away from zero (154.5 gives "155"), then prints the integer
// with no separators or decimals.
QString whole(double v)
{
    return QString::number(static_cast<long long>(std::llround(v)));
}

// One decimal through formatUserFixed, so the expected text follows the same decimal separator the
// running desktop gives the report.
QString oneDecimal(double v)
{
    return formatUserFixed(v, 1);
}

// Walks the prepared pages in order and returns the text of the first memo view with that name. A
// view with the name that is not a memo is passed over, and the result is empty when no memo
// matches.
QString textOf(TfrReport& report, const QString& name)
{
    for (int s = 0; s < report.preparedPageCount(); ++s)
        for (const auto& view : report.preparedPage(s).objects)
            if (view->name() == name)
                if (auto* memo = dynamic_cast<TfrMemoView*>(view.get())) return memo->text();
    return {};
}

// The words of a line of pdftotext, blanks collapsed.
QStringList rowStarting(const QString& page, const QString& head)
{
    // Only the first line whose trimmed text starts with head is returned, so callers narrow the
    // page first when the same head appears in several tables. The head's own words are split too:
    // "3º Esfuerzo" fills entries 0 and 1.
    for (const QString& line : page.split(QLatin1Char('\n')))
        if (line.trimmed().startsWith(head)) return line.trimmed().split(QRegularExpression(QStringLiteral("\\s+")));
    return {};
}

}  // namespace

// Builds the full report with tables and graphics, but without complete events or two columns. It
// exports the report to PDF, reads each page back as text and compares it with values taken
// straight from the study's results.
TEST_F(TReportFormFixture, demoStudy_pdfShowsTheStudysResults)
{
    TErgoStudy& s = open();
    setAllFlags(s, true);
    // These two options are switched back off after setAllFlags, so the stage table and the ST
    // tables keep the single-column layout the row checks below expect.
    s.reportData->setOption("printCompleteEvent", "false");
    s.reportData->setOption("printTwoColumns", "false");
    TFormErgoReport form;
    form.buildReport(&s);
    const QString pdf = QString::fromStdString(file("report.pdf"));
    exportReportToPdf(*form.report, pdf);
    const QStringList pages = pdfPages(pdf);
    ASSERT_READ_FROM_PDF(pages);
    // Every prepared sheet must come back as exactly one PDF page, so pages[0] and pages[1] below
    // match the first two prepared sheets.
    ASSERT_EQ(pages.size(), form.report->preparedPageCount()) << "every prepared sheet is a PDF page";

    const QString& summary = pages[0];
    // Name and surname are expected joined by a single space.
    EXPECT_TRUE(summary.contains(toQ(s.demographics["patient/name"]) + QLatin1Char(' ') + toQ(s.demographics["patient/surname"])));
    EXPECT_TRUE(summary.contains(QStringLiteral("Protocolo: ") + toQ(s.protocol->getName())));
    EXPECT_TRUE(summary.contains(QStringLiteral("Máx. frec. cardíaca alcanzada: %1 lpm").arg(whole(value(s, "MAX_BPM")))));
    // Predicted maximum and submaximum rates share one line, separated by " / ", each rounded to a
    // whole number.
    EXPECT_TRUE(summary.contains(QStringLiteral("%1 / %2 lpm").arg(whole(value(s, "PREDICTED_MAX_BPM")), whole(value(s, "PREDICTED_SUBMAX_BPM")))));
    EXPECT_TRUE(summary.contains(QStringLiteral("sistólica: ") + whole(value(s, "MAX_SYS_BP"))));
    EXPECT_TRUE(summary.contains(QStringLiteral("diastólica: ") + whole(value(s, "MAX_DIA_BP"))));
    // Each decimal value once, in the separator of the desktop the test runs
    // under: a value formatted twice over read "14,8,14,8" on a Spanish desktop.
    const auto printedAlone = [&](const QString& label, const QString& number) {
        // The lookahead refuses a digit, dot or comma right after the number. With 14,8 expected,
        // "Máx. METS: 14,8" matches but "Máx. METS: 14,8,14,8" does not.
        const QRegularExpression alone(QRegularExpression::escape(label + number) + QStringLiteral("(?![\\d.,])"));
        return alone.match(summary).hasMatch();
    };
    EXPECT_TRUE(printedAlone(QStringLiteral("Máx. METS: "), oneDecimal(value(s, "MAX_METS"))));
    // Three separators between digits, as in "14,8,14,8", flag a value printed twice; this is
    // checked on every page, not only the summary.
    const QRegularExpression runTogether(QStringLiteral("\\d[.,]\\d+[.,]\\d+[.,]\\d"));
    for (const QString& page : pages)
        EXPECT_FALSE(runTogether.match(page).hasMatch()) << runTogether.match(page).captured().toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("Máx. Doble Producto: ") + whole(value(s, "MAX_DP"))));
    EXPECT_TRUE(printedAlone(QStringLiteral("Máx. VO2: "), oneDecimal(value(s, "MAX_VO2"))));
    // The index is recomputed with the same reportvalues helper from the stored text, and compared
    // without its surrounding blanks.
    EXPECT_TRUE(summary.contains(reportvalues::bodyMassIndex(s.demographics["patient/weight"], s.demographics["patient/height"]).trimmed()));

    // The stage table and the ST tables, row by row (a stage row appears once
    // in the stage table and once in each ST table).
    const QString& tables = pages[1];
    // One counter per phase, each raised only on its own phase, so the row names read "1º Reposo",
    // "1º Esfuerzo", "2º Esfuerzo" and so on, as the table numbers them.
    int exercise = 0;
    int rest = 0;
    int recovery = 0;
    for (int i = 0; i < s.protocol->getStageCount(); ++i) {
        const int phase = s.protocol->getStage(i)->getPhase();
        // Any phase other than REST or EXERCISE is named as recovery.
        const QString name = phase == TErgoProtocolStage::REST       ? QStringLiteral("%1º Reposo").arg(++rest)
                             : phase == TErgoProtocolStage::EXERCISE ? QStringLiteral("%1º Esfuerzo").arg(++exercise)
                                                                     : QStringLiteral("%1º Recuperación").arg(++recovery);
        const QStringList row = rowStarting(tables, name);
        // Stops here when a row is missing, since the column checks below would only repeat the
        // failure.
        ASSERT_FALSE(row.isEmpty()) << name.toStdString();
        const double sys = perStage(s, "SYS_BP_PER_STAGE", i);
        const double dia = perStage(s, "DIA_BP_PER_STAGE", i);
        EXPECT_TRUE(row.contains(whole(perStage(s, "BPM_PER_STAGE", i)))) << name.toStdString();
        EXPECT_TRUE(row.contains(oneDecimal(perStage(s, "METS_PER_STAGE", i)))) << name.toStdString();
        // A pressure of zero or below prints as "-": systolic 140 with diastolic 0 gives "140/-".
        const QString pressure = (sys > 0 ? whole(sys) : QStringLiteral("-")) + QLatin1Char('/') + (dia > 0 ? whole(dia) : QStringLiteral("-"));
        EXPECT_TRUE(row.contains(pressure)) << name.toStdString() << " " << pressure.toStdString();
    }
    // ST level of every lead at the last exercise stage, in the level table.
    const int last = s.protocol->getStageCount() - 2;
    QStringList levels;
    // Twelve leads, named from "STLEVEL_PER_STAGE(0)" to "STLEVEL_PER_STAGE(11)".
    for (int lead = 0; lead < 12; ++lead)
        levels << oneDecimal(perStage(s, "STLEVEL_PER_STAGE(" + std::to_string(lead) + ")", last));
    // The search starts at the level table's heading, because the same stage name first appears in
    // the stage table above it.
    const int levelTable = tables.indexOf(QStringLiteral("Nivel ST promedio"));
    const QStringList row = rowStarting(tables.mid(levelTable), QStringLiteral("%1º Esfuerzo").arg(exercise));
    // The two words of the stage name and one more column come before the twelve lead values, so 3
    // + 12 = 15 words at least, and entries 3 to 14 are the leads.
    ASSERT_GE(row.size(), 15);
    EXPECT_EQ(row.mid(3, 12), levels) << "ST level per lead";
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Tendencias")));
    // All pages are joined, because this graph title is accepted on any page.
    EXPECT_TRUE(pages.join(QString()).contains(QStringLiteral("Tendencia nivel ST (mm)")));

    // One strip per event shown in the report, each with its description.
    int shown = 0;
    for (int e = 0; e < s.events->count(); ++e) {
        if (!s.events->getEvent(e)->showReport) continue;
        ++shown;
        // The description may sit on any page, so it is searched in all of them joined.
        EXPECT_TRUE(pages.join(QString()).contains(toQ(s.events->getEvent(e)->getDescription())));
    }
    // The event description memo is empty exactly when no event is marked for the report; textOf
    // reads the first such memo.
    EXPECT_EQ(textOf(*form.report, QStringLiteral("MemoEventDescription")).isEmpty(), shown == 0);
    // The compressed ECG is expected on the final page, after the event strips.
    EXPECT_TRUE(pages.last().contains(QStringLiteral("ECG comprimido")));
}

// With every option off, the report keeps one summary sheet plus one sheet per event marked for
// the report.
TEST_F(TReportFormFixture, allOptionsOff_summaryAndEventStripsOnly)
{
    TErgoStudy& s = open();
    setAllFlags(s, false);
    TFormErgoReport form;
    form.buildReport(&s);
    EXPECT_EQ(form.report->pageCount(), 2) << "pages 0 and 5 remain";
    int shown = 0;
    // Counts the events marked for the report, which must equal the prepared sheets beyond the
    // summary.
    for (int e = 0; e < s.events->count(); ++e) shown += s.events->getEvent(e)->showReport ? 1 : 0;
    EXPECT_EQ(form.report->preparedPageCount(), 1 + shown);
}

// Fixed points of eventBandHeight: printing 0 leads gives the same 902 as printing all 13, and two
// columns halve it to 451. Six leads give 451, and four leads give 300 with either 13 or 12
// channels.
TEST(ErgoReportArithmetic, eventBandFollowsPrintedLeads)
{
    struct TCase {
        int channels, printed;
        bool twoColumns;
        int height;
    } cases[] = {{13, 13, false, 902}, {13, 6, false, 451}, {13, 4, false, 300}, {13, 13, true, 451}, {13, 0, false, 902}, {12, 3, false, 300}};
    for (const TCase& c : cases)
        EXPECT_EQ(TFormErgoReport::eventBandHeight(c.channels, c.printed, c.twoColumns, 2970, 36, 36), c.height)
            << c.channels << "/" << c.printed << (c.twoColumns ? " two columns" : "");
}

// Options are read and the template adapted without a full build, so only the layout of the
// conclusion area is checked. readOptions runs before adaptTemplate, as the build needs it.
TEST_F(TReportFormFixture, conclusionBox_keepsOneLineWithManyRiskFactorsAndTheSignature)
{
    TErgoStudy& s = open();
    database->setConfig("institution/printSign", "1");
    // Twelve identical risk factors, with the signature printed, is the most crowded case this
    // test places in the conclusion area.
    s.riskFactors.assign(12, RiskFactorData{"Tabaquismo", 0, ""});
    TFormErgoReport form;
    form.study = &s;
    form.readOptions();
    form.adaptTemplate();
    const TfrView* rich = form.report->findObject(QStringLiteral("RichTextConclusion"));
    const TfrView* box = form.report->findObject(QStringLiteral("Memo88"));
    EXPECT_GE(rich->height(), 18) << "one line of text";
    // The bottom of the surrounding box must stay below the bottom of the rich text.
    EXPECT_GT(box->y() + box->height(), rich->y() + rich->height()) << "the box still holds the text";
    // Two fixed results of conclusionGrowth that the layout above depends on: 110 for the first
    // arguments, -40 for the second.
    EXPECT_EQ(TFormErgoReport::conclusionGrowth(0, false), 110);
    EXPECT_EQ(TFormErgoReport::conclusionGrowth(5, true), -40);
}

// A heart rate stored so large that a hundred times it is beyond any
// number: each percentage of the predicted rates is a figure, or "-" where
// the share itself is beyond any number, as the tables view says them.
TEST_F(TReportFormFixture, values_percentagesOfAHugeHeartRateAreFiguresOrADash)
{
    TErgoStudy& s = open();
    TFormErgoReport form;
    form.study = &s;
    // Asks the report's value callback for a name and returns what it fills in as text.
    auto get = [&](const char* name) {
        QVariant v;
        form.report1GetValue(QLatin1String(name), v);
        return v.toString();
    };
    // Worked shares: 162 of 158 is about 1.025, printed "103", and 162 of 134 is about 1.209,
    // printed "121". Then 1e307 of 1e307 prints "100", while 1e307 / 0.05 = 2e308 is past the
    // largest double and prints "-". The largest double divided by 1e-300, or by 0, also prints
    // "-".
    const struct {
        double maxBpm, predicted, submax;
        const char* maxShare;
        const char* submaxShare;
    } cases[] = {
        {162, 158, 134, "103", "121"},
        {1e307, 1e307, 0.05, "100", "-"},
        {std::numeric_limits<double>::max(), 1e-300, 0, "-", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxBpm);
        // The results are written in place before each read, so the callback sees each case's
        // numbers.
        dynamic_cast<TValue*>(s.results->getResult("MAX_BPM"))->value = c.maxBpm;
        dynamic_cast<TValue*>(s.results->getResult("PREDICTED_MAX_BPM"))->value = c.predicted;
        dynamic_cast<TValue*>(s.results->getResult("PREDICTED_SUBMAX_BPM"))->value = c.submax;
        EXPECT_EQ(get("PREDICTED_MAX_BPM_PERCENT"), c.maxShare);
        EXPECT_EQ(get("PREDICTED_SUBMAX_BPM_PERCENT"), c.submaxShare);
        // The rate itself prints through formatUserFixed with no decimals, even at the largest
        // double.
        EXPECT_EQ(get("MAX_BPM"), formatUserFixed(c.maxBpm, 0));
    }
}

TEST_F(TReportFormFixture, values_userValuesDatesAndMissingDemographics)
{
    TErgoStudy& s = open();
    // A stored user value replaces the computed one: the maximum rate reads back as "155".
    s.reportData->setUserData("MAX_BPM", "155");
    s.reportData->setUserData("MAX_DP", "100% %s %n");
    // REPORT_NAME does not take this stored user text; it reads back a different fixed text,
    // checked below.
    s.reportData->setUserData("REPORT_NAME", "otro");
    // A city of only blanks prints as "---", the same as a key that is missing.
    s.demographics["patient/city"] = "   ";
    TFormErgoReport form;
    form.study = &s;
    auto get = [&](const char* name) {
        QVariant v;
        form.report1GetValue(QLatin1String(name), v);
        return v.toString();
    };
    EXPECT_EQ(get("MAX_BPM"), "155");
    EXPECT_EQ(get("MAX_DP"), "100% %s %n") << "the operator's text is printed as typed";
    EXPECT_EQ(get("REPORT_NAME"), "Orvanta Zurizarozu");
    EXPECT_EQ(get("demo/patient/city"), "---");
    EXPECT_EQ(get("demo/noSuchKey"), "---");
    // After the lookup of an unknown key, that key is present in the demographics map.
    EXPECT_TRUE(s.demographics.count("noSuchKey"));
    std::snprintf(s.studyDateTime, sizeof s.studyDateTime, "%s", "20261345000000");
    EXPECT_EQ(get("studyDateTime"), "???");
    QVariant untouched(QStringLiteral("x"));
    // Page numbers are left to the report, so the callback leaves the variant's "x" as it was.
    form.report1GetValue(QStringLiteral("PAGE#"), untouched);
    EXPECT_EQ(untouched.toString(), "x");
}

// Worked values: 70 / 1.75² = 70 / 3.0625 ≈ 22.86, 72.5 / 1.70² ≈ 25.09 and 95 / 2.10² ≈ 21.54.
// Expected texts go through userNumber, so they follow the separator the running desktop uses.
TEST(ReportValues, bodyMassIndex_printsDashesWhenItCannotBeComputedOrTheUnitIsNotItsOwn)
{
    struct TCase {
        const char* weight;
        const char* height;
        const char* text;
    } cases[] = {{"70", "1.75", "22.86"}, {"70", "1,75", "22.86"}, {"80", "0", "---"}, {"80", "", "---"},
                 {"0", "1.70", "---"},    {"abc", "1.7", "---"},   {"80", "-0", "---"},  {"80", "-1.7", "---"},
                 // Either separator, whichever desktop stored it, and blanks
                 // around the number.
                 {"72,5", "1,70", "25.09"}, {"72.5", "1.70", "25.09"}, {" 70 ", " 1.75 ", "22.86"},
                 {"72 kg", "1.70", "---"},
                 // Stored in another unit than kilograms and metres: no index
                 // that would read as a result.
                 {"70", "168", "---"},    {"70000", "1.68", "---"}, {"70", "0.17", "---"}, {"95", "2.10", "21.54"}};
    for (const TCase& c : cases)
        EXPECT_EQ(reportvalues::bodyMassIndex(c.weight, c.height).trimmed(), userNumber(c.text)) << c.weight << " / " << c.height;
}

TEST(ReportValues, bloodPressure_oneFormForEverySource)
{
    EXPECT_EQ(reportvalues::bloodPressure("130", "85"), "PA: 130/85");
    // Blanks around a value are dropped, and a missing value prints as "-".
    EXPECT_EQ(reportvalues::bloodPressure(" 120 ", ""), "PA: 120/-");
    EXPECT_EQ(reportvalues::bloodPressure("", ""), "PA: -/-");
    // The label is a text of the report like any other: an English page
    // carries no Spanish abbreviation.
    i18n::setLanguage("en");
    EXPECT_EQ(reportvalues::bloodPressure("130", "85"), "BP: 130/85");
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

TEST_F(TReportFormFixture, eventAfterTheLastStage_printsTheLastStagesWorkload)
{
    TErgoStudy& s = open();
    double end = 0;
    // The end of the protocol is the sum of all stage durations.
    for (int i = 0; i < s.protocol->getStageCount(); ++i) end += s.protocol->getStage(i)->getDuration();
    // The late event sits 30 past the protocol's end and the early one at -5. The indexes count
    // minus two and count minus one rely on addEvent appending each new event last.
    TErgoEvent* late = s.events->addEvent();
    late->position = end + 30;
    late->setDescription("Tardío");
    TErgoEvent* early = s.events->addEvent();
    early->position = -5;
    TFormErgoReport form;
    form.study = &s;
    // Units are set by hand, since this test builds no report; "%%" in the format writes a single
    // "%".
    std::snprintf(form.speedUnits, sizeof form.speedUnits, "km/h");
    std::snprintf(form.inclineUnits, sizeof form.inclineUnits, "%%");
    auto get = [&](int event, const char* name) {
        form.eventIndex = event;
        QVariant v;
        form.report1GetValue(QLatin1String(name), v);
        return v.toString();
    };
    const TErgoProtocolStage* lastStage = s.protocol->getStage(s.protocol->getStageCount() - 1);
    // An event after the last stage takes the last stage's speed and incline, each through
    // formatUserFixed with the arguments 1 and 3.
    EXPECT_EQ(get(s.events->count() - 2, "eventWorkLoad"),
              formatUserFixed(lastStage->getParameter("speed", "km/h"), 1, 3) + " km/h - " + formatUserFixed(lastStage->getParameter("incline", "%"), 1, 3) + "%");
    EXPECT_EQ(get(s.events->count() - 1, "eventWorkLoad"), QString()) << "a negative time has no stage";
    EXPECT_EQ(get(s.events->count() - 1, "eventPasPad"), QString());
    EXPECT_EQ(get(0, "eventPasPad").left(4), QStringLiteral("PA: ")) << "the first event's pressure in the one form";
}

// A test on a protocol an earlier build stored with loads up to the largest
// a double holds prints a figure for each, in kgm/min (six times 1e308 W is
// past what a double holds) as in watts: the stage table and the event
// strips once read "INF".
TEST_F(TReportFormFixture, loadsStoredPastWhatTheirUnitHolds_printAFigureInEitherUnit)
{
    TErgoStudy& s = open();
    setAllFlags(s, true);
    s.reportData->setOption("printCompleteEvent", "false");
    s.reportData->setOption("printTwoColumns", "false");
    s.reportData->setOption("printFullDisclosure", "false");
    s.protocol->setType(TErgoProtocol::ERGOMETER);
    // The three loads are handed out in turn over the exercise stages, so stage by stage they
    // cycle 1e308, largest double, -1e308.
    const double loads[] = {1e308, std::numeric_limits<double>::max(), -1e308};
    int exercise = 0;
    for (int i = 0; i < s.protocol->getStageCount(); ++i) {
        TErgoProtocolStage* stage = s.protocol->getStage(i);
        if (stage->getPhase() == TErgoProtocolStage::EXERCISE)
            stage->setParameter("workload", loads[exercise++ % std::size(loads)], "watts");
    }
    // Every one of the three loads must reach at least one stage.
    ASSERT_GE(exercise, static_cast<int>(std::size(loads)));
    // Word boundaries keep this from matching inside ordinary words; the match ignores case.
    const QRegularExpression noFigure(QStringLiteral("\\b(inf|nan)\\b"), QRegularExpression::CaseInsensitiveOption);
    for (const char* unit : {"kgm/min", "watts"}) {
        SCOPED_TRACE(unit);
        // The working unit is set before each build, so each pass prints the same stored watts
        // converted to its own unit.
        database->setConfig("workingUnits/ergometerWorkload", unit);
        TFormErgoReport form;
        form.buildReport(&s);
        for (int e = 0; e < s.events->count(); ++e) {
            form.eventIndex = e;
            QVariant v;
            form.report1GetValue(QStringLiteral("eventWorkLoad"), v);
            EXPECT_FALSE(noFigure.match(v.toString()).hasMatch()) << e << ": " << v.toString().toStdString();
        }
        // One file per unit, "loads-w.pdf" or "loads-k.pdf", chosen by the unit's first letter.
        const QString pdf = QString::fromStdString(file(std::string("loads-") + (unit[0] == 'w' ? "w" : "k") + ".pdf"));
        exportReportToPdf(*form.report, pdf);
        const QStringList pages = pdfPages(pdf);
        ASSERT_READ_FROM_PDF(pages);
        // Pages are joined with form feeds, so a match cannot span two pages.
        const QString text = pages.join(QLatin1Char('\f'));
        EXPECT_FALSE(noFigure.match(text).hasMatch()) << noFigure.match(text).captured().toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(unit))) << "the loads' unit is printed";
    }
}

TEST_F(TReportFormFixture, pictures_missingFilesWarnOncePerBuild)
{
    TErgoStudy& s = open();
    setAllFlags(s, true);
    // Both picture paths name files that do not exist, and the signature is switched on so its
    // picture is also looked for.
    database->setConfig("institution/logo", "/no/such/logo.png");
    database->setConfig("institution/sign", "/no/such/sign.png");
    database->setConfig("institution/printSign", "1");
    TFormErgoReport form;
    form.buildReport(&s);
    // Both missing files are reported together in one message for the build.
    ASSERT_EQ(messages.asked().size(), 1u) << "one message for the whole build";
    EXPECT_TRUE(messages.asked()[0].text.contains(QStringLiteral("logo de la institución: /no/such/logo.png")));
    EXPECT_TRUE(messages.asked()[0].text.contains(QStringLiteral("rúbrica: /no/such/sign.png")));
    exportReportToPdf(*form.report, QString::fromStdString(file("pictures.pdf")));
    // Exporting adds no message, so the pictures are read only while building.
    EXPECT_EQ(messages.asked().size(), 1u) << "exporting reads no file again";
    for (int p = 0; p < form.report->preparedPageCount(); ++p)
        for (const auto& view : form.report->preparedPage(p).objects)
            if (view->name() == QLatin1String("PictureLogo") || view->name() == QLatin1String("PictureSign")) {
                // Every logo or signature view on every prepared sheet must be hidden.
                EXPECT_FALSE(view->isVisible()) << "an unreadable picture is left out";
            }
}

TEST_F(TReportFormFixture, options_fullDisclosureKeysReadWithDefaultsAndClamped)
{
    TErgoStudy& s = open();
    struct TCase {
        const char* minutes;
        const char* channel;
        const char* factor;
        int lines;
        int expectedChannel;
        double expectedFactor;
    } cases[] = {{"10", "3", "1.5", 40, 3, 1.5},  {"10min", "-1", "0", 40, 0, 2.5}, {"5", "abc", "x", 30, 0, 2.5},
                 {"", "40", "2,5", 30, 12, 2.5}, {"15", "12", "3.0", 30, 12, 3.0}};
    for (const TCase& c : cases) {
        s.reportData->setOption("fullDisclosureMinutesPerPage", c.minutes);
        s.reportData->setOption("fullDisclosurePrintChannelIndex", c.channel);
        s.reportData->setOption("fullDisclosureHeightFactor", c.factor);
        TFormErgoReport form;
        form.study = &s;
        form.readOptions();
        EXPECT_EQ(form.fullDisclosureLines, c.lines) << c.minutes;
        EXPECT_EQ(form.fullDisclosureChannel, c.expectedChannel) << c.channel;
        EXPECT_DOUBLE_EQ(form.fullDisclosureHeightFactor, c.expectedFactor) << c.factor;
    }
}

TEST_F(TReportFormFixture, fullDisclosure_recordingEndingMidPage_drawsNothingPastItsEnd)
{
    // The demo recording is shorter than two pages of ten minutes: the
    // second page holds its last seconds and nothing after them.
    TErgoStudy& s = open();
    // Only the full disclosure is printed, at ten minutes per page.
    setAllFlags(s, false);
    s.reportData->setOption("printFullDisclosure", "true");
    s.reportData->setOption("fullDisclosureMinutesPerPage", "10");
    TFormErgoReport form;
    form.buildReport(&s);
    std::vector<std::pair<int, TfrFullDisclosureView*>> pages;
    for (int p = 0; p < form.report->preparedPageCount(); ++p)
        for (const auto& view : form.report->preparedPage(p).objects)
            if (auto* d = dynamic_cast<TfrFullDisclosureView*>(view.get())) pages.emplace_back(p, d);
    const double duration = s.signal->getDuration();
    // Ten minutes is 600 seconds, so the number of pages is the duration over 600, rounded up,
    // with no empty trailing page.
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(std::ceil(duration / 600))) << "no page that would hold nothing";
    auto [sheet, last] = pages.back();
    // Each line holds 15 seconds, and 40 lines fill a 600-second page. If 150 seconds remain after
    // the last page's start, 150 / 15 gives 10 lines.
    const int recordedLines = static_cast<int>(std::ceil((duration - last->startTime) / 15));
    EXPECT_EQ(last->recordedLines(), recordedLines);

    // On the printed sheet: below the last recorded line the box stays white.
    const double dpi = 100;
    const QImage image = frrender::renderSheet(form.report->preparedPage(sheet), dpi);
    // One scale from the sheet's width is used for both axes to map the view's box to pixels.
    const double pxPerUnit = image.width() / form.report->preparedPage(sheet).widthUnits();
    const QRect box(int(last->x() * pxPerUnit), int(last->y() * pxPerUnit), int(last->width() * pxPerUnit),
                    int(last->height() * pxPerUnit));
    // The blank check starts half a line below the last recorded line. With 10 recorded lines it
    // starts at 10.5 / 40 of the box height from its top.
    const int firstEmpty = box.top() + int(std::ceil(box.height() * (recordedLines + 0.5) / 40.0));
    int marked = 0;
    // Two pixels are kept off each side, so the box's own border is not counted.
    for (int y = firstEmpty; y < box.bottom() - 2; ++y)
        for (int x = box.left() + 2; x < box.right() - 2; ++x) marked += image.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_EQ(marked, 0) << "no trace or label past the recording's end";
}

TEST_F(TReportFormFixture, reportLanguage_fixedTextsTranslatedAndTheApplicationLanguageBack)
{
    TErgoStudy& s = open();
    setAllFlags(s, false);
    // Only the report language is set to English, while the application itself runs in Spanish.
    database->setConfig("language/report", "en");
    TFormErgoReport form;
    form.buildReport(&s);
    // After the build, both the language and the text domain are back to the application's own.
    EXPECT_EQ(i18n::language(), "es");
    EXPECT_EQ(i18n::textDomain(), i18n::kDomainDefault);
    ASSERT_BUILT(built::catalogue("en", "ErgoReport"));
    bool english = false;
    // Only the first prepared sheet is searched for the English heading.
    for (const auto& view : form.report->preparedPage(0).objects)
        if (auto* memo = dynamic_cast<TfrMemoView*>(view.get()))
            if (memo->text() == QLatin1String("Results")) english = true;
    EXPECT_TRUE(english);
}

TEST_F(TReportFormFixture, failingObject_leavesBuildWithTheLanguageRestored)
{
    TErgoStudy& s = open();
    database->setConfig("language/report", "en");
    // Any signal view the build creates now throws, so the build is left by an exception partway
    // through.
    frRegisterObject("TfrSignalView", []() -> std::unique_ptr<TfrView> { throw ETextError("sin objeto"); });
    TFormErgoReport form;
    EXPECT_THROW(form.buildReport(&s), ETextError);
    // Puts the regular object factories back, so the replacement does not reach later builds.
    registerReportObjects();
    EXPECT_EQ(i18n::language(), "es");
}

// A conclusion of sixty lines prints whole in the stress test report, in
// either template and with the signature printed or not: every line once,
// in order, in the preview's pages and in the saved PDF.
TEST_F(TReportFormFixture, longConclusion_everyLineInThePreviewAndInThePdf)
{
    installRtfConverter();
    QStringList lines;
    // Numbers are padded to two digits, "Línea 01" to "Línea 60", so each line reads back as one
    // fixed text.
    for (int i = 1; i <= 60; ++i) lines << QStringLiteral("Línea %1 de la conclusión del estudio").arg(i, 2, 10, QLatin1Char('0'));
    // Typed at 12 points: sixty lines are more than a sheet holds.
    QTextDocument typed;
    typed.setDefaultFont(QFont(QStringLiteral("Arial"), 12));
    typed.setPlainText(lines.join('\n'));
    // A plain 250 by 80 picture is saved as the signature file, so the signed cases have a picture
    // to print.
    QImage signature(250, 80, QImage::Format_RGB32);
    signature.fill(Qt::darkBlue);
    ASSERT_TRUE(signature.save(QString::fromStdString(file("firma.png"))));
    database->setConfig("institution/sign", file("firma.png").c_str());
    struct Case {
        bool cm5;
        bool sign;
    };
    // All four pairs of template (13 or 12 leads) and signature printed or not.
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        database->setConfigBool("show/CM5", c.cm5);
        database->setConfig("institution/printSign", c.sign ? "1" : "0");
        TErgoStudy& s = open();
        setAllFlags(s, false);
        // The conclusion is stored as RTF made from the typed document, as the converter installed
        // above reads it.
        s.demographics["conclusion"] = textDocumentToRtf(typed);
        TFormErgoReport form;
        form.buildReport(&s);
        const std::string what = std::string(c.cm5 ? "13 leads" : "12 leads") + (c.sign ? ", signed" : "");
        // The lines holding "Línea" in the preview must equal the sixty lines, each once and in
        // order.
        EXPECT_EQ(previewtext::linesHolding(previewtext::previewPages(*form.report), QStringLiteral("Línea")), lines) << what;

        const QString pdf = QString::fromStdString(file("conclusion.pdf"));
        exportReportToPdf(*form.report, pdf);
        const QStringList pages = pdfPages(pdf);
        ASSERT_READ_FROM_PDF(pages);
        EXPECT_EQ(pages.size(), form.report->preparedPageCount());
        EXPECT_EQ(previewtext::linesHolding(pages, QStringLiteral("Línea")), lines) << what;
    }
    // Removes the converter and writer installed for this test, so the static state does not carry
    // into others.
    TfrRichView::setConverter(nullptr);
    TfrRichView::setWriter(nullptr);
}

// Characters the standard PDF fonts lack, in the indication and the
// conclusion, read back from the saved PDF as typed.
TEST_F(TReportFormFixture, pdf_readsBackSignsOutsideWinAnsiInTheIndicationAndTheConclusion)
{
    installRtfConverter();
    TErgoStudy& s = open();
    setAllFlags(s, false);
    // Signs beyond the standard PDF fonts, in the plain indication text.
    s.demographics["indication"] = "ST ≥ 1 mm, Ω µ €";
    QTextDocument typed;
    typed.setPlainText(QStringLiteral("Descenso ST ≥ 1 mm en V5\nImpedancia 50 Ω, 3 µV, 120 €\nST ≤ 0,5 mm"));
    s.demographics["conclusion"] = textDocumentToRtf(typed);
    TFormErgoReport form;
    form.buildReport(&s);
    const QString pdf = QString::fromStdString(file("signos.pdf"));
    exportReportToPdf(*form.report, pdf);
    const QStringList pages = pdfPages(pdf);
    ASSERT_READ_FROM_PDF(pages);
    // The indication and the three conclusion lines are all expected on the first page.
    for (const char* typedText : {"ST ≥ 1 mm, Ω µ €", "Descenso ST ≥ 1 mm en V5", "Impedancia 50 Ω, 3 µV, 120 €", "ST ≤ 0,5 mm"})
        EXPECT_TRUE(pages[0].contains(QString::fromUtf8(typedText))) << typedText << "\n" << pages[0].toStdString();
    // Clears the static converter and writer set by installRtfConverter.
    TfrRichView::setConverter(nullptr);
    TfrRichView::setWriter(nullptr);
}

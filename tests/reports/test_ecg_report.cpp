// The resting ECG report, built over the recorded demo study read as an ECG
// study: its pages read back from the PDF, the measurements, the blood
// pressure and the faults it once had.
#include "ObjectFixtures.h"
#include "support/Built.h"
#include "ReportFormFixture.h"

#include "engine/TErgoProtocol.h"
#include "engine/TErgoResultSet.h"
#include "engine/TValueArray.h"
#include "platform/i18n/Translation.h"
#include "platform/qt/QtNumbers.h"
#include "platform/qt/QtText.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrRenderer.h"
#include "reports/engine/TfrShapeView.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrTextLayout.h"
#include "reports/forms/TFormEcgReport.h"
#include "reports/objects/TfrEcgView.h"
#include "reports/pdf/TfrPDFExportFilter2.h"
#include "signal/TBeat.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoEvent.h"
#include "study/TXmlFileErgoEventList.h"
#include "study/TXmlFileErgoReportData.h"
#include "support/PdfTools.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace reportformtest;

namespace {

// Fixture for the resting ECG report; its helpers find printed views by name by walking every
// prepared page in order, so each must be called after prepareReport.
class TEcgReportTest : public TReportFormFixture {
protected:
    // Opens the fixture's demo study and sets its protocol type to ECG before returning it, so
    // every form built from it reads the study as an ECG study.
    TErgoStudy& ecgStudy()
    {
        TErgoStudy& s = open();
        s.protocol->setType(TErgoProtocol::ECG);
        return s;
    }
    // Asks the form for a named value through the same reportGetValue call the report makes; a
    // value the form leaves unset comes back as an empty string.
    QString valueOf(TFormEcgReport& form, const char* name)
    {
        QVariant v;
        form.reportGetValue(QLatin1String(name), v);
        return v.toString();
    }
    // Returns the text of the first visible memo with this name, page by page; hidden views and
    // views that are not memos are passed over, and an empty string means none was printed.
    QString printed(TfrReport& report, const QString& name)
    {
        for (int p = 0; p < report.preparedPageCount(); ++p)
            for (const auto& view : report.preparedPage(p).objects)
                if (view->name() == name && view->isVisible())
                    if (auto* memo = dynamic_cast<TfrMemoView*>(view.get())) return memo->text();
        return {};
    }
    // Unlike printed, this ignores visibility and stops at the first view with the name: it
    // returns null when no view has the name or when that first view is not an ECG view.
    TfrEcgView* printedStrip(TfrReport& report, const QString& name)
    {
        for (int p = 0; p < report.preparedPageCount(); ++p)
            for (const auto& view : report.preparedPage(p).objects)
                if (view->name() == name) return dynamic_cast<TfrEcgView*>(view.get());
        return nullptr;
    }
};

// First stage's value of a named result array, or 0 when the array holds no stages; the result
// must be a TValueArray.
double firstStage(TErgoStudy& s, const char* name)
{
    const auto& values = dynamic_cast<TValueArray*>(s.results->getResult(name))->values;
    return values.empty() ? 0 : values[0];
}

}  // namespace

// Builds, prepares and saves the report as a PDF, then reads the text back page by page: the first
// page and the card page.
TEST_F(TEcgReportTest, demoStudy_pdfShowsPatientMeasurementsAndCard)
{
    TErgoStudy& s = ecgStudy();
    TFormEcgReport form;
    form.buildReport(&s);
    form.report->prepareReport();
    const QString pdf = QString::fromStdString(file("ecg.pdf"));
    exportReportToPdf(*form.report, pdf);
    const QStringList pages = pdfPages(pdf);
    ASSERT_READ_FROM_PDF(pages);
    ASSERT_EQ(pages.size(), 2) << "the page and the card";
    // The patient line joins name and surname from the study's demographics with one space, as the
    // form prints it.
    const QString patient = QStringLiteral("Paciente: ") + toQ(s.demographics["patient/name"]) + QLatin1Char(' ') + toQ(s.demographics["patient/surname"]);
    // The expected pressure uses the first stage's systolic and diastolic values, formatted by
    // QString::arg, as in "PA: 130/85".
    const QString pressure = QStringLiteral("PA: %1/%2").arg(firstStage(s, "SYS_BP_PER_STAGE")).arg(firstStage(s, "DIA_BP_PER_STAGE"));
    for (const QString& page : pages) {
        EXPECT_TRUE(page.contains(patient));
        EXPECT_TRUE(page.contains(pressure)) << "one blood-pressure form on both pages";
        EXPECT_TRUE(page.contains(QStringLiteral("Int.QRS: ")));
    }
    // PR is printed in whole milliseconds: a mean of 0.1584 s gives 158.4, rounded to "Int.PR: 158
    // mSeg"; with no PR measured the line shows dashes.
    const QString pr = form.prMeasure.count > 0 ? QStringLiteral("Int.PR: %1 mSeg").arg(std::round(form.prMeasure.mean() * 1000))
                                                : QStringLiteral("Int.PR: ---");
    EXPECT_TRUE(pages[0].contains(pr));
    // The QT line is only checked once the demo study has given at least one QT.
    ASSERT_GT(form.qtMeasure.count, 0);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Int.QT/QTc: %1 / %2 mSeg")
                                      .arg(std::round(form.qtMeasure.mean() * 1000))
                                      .arg(std::round(form.qtcMeasure.mean() * 1000))));
    // With no filter or language setting changed, the first page names the 50 Hz filter with the
    // baseline filter on, in Spanish.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Filtro: 50 Hz- con línea de base")));
    // The card page states its own speed and gain; 6 mm/mV is 15 mm/s times the 0.4 s of paper per
    // mV checked further down.
    EXPECT_TRUE(pages[1].contains(QStringLiteral("15 mm/seg - 6 mm/mV")));
}

// The filter line names the filters as the filter dialog does, in the
// report's language: never the setting's stored key, in any language.
TEST_F(TEcgReportTest, filterLine_namesTheFilterInTheReportsLanguage)
{
    // One report language, the stored noise and baseline settings, and the filter line the first
    // page must then print.
    struct TCase {
        const char* language;
        const char* noise;
        const char* baseline;
        const char* line;
    };
    // Each row pairs a language with a noise key and a baseline choice; the expected text is the
    // filter dialog's wording, never the key itself such as "notch60hz".
    const TCase cases[] = {
        {"es", "notch60hz", "yes", "Filtro: 60 Hz- con línea de base"},
        {"es", "no", "no", "Filtro: No- sin línea de base"},
        {"en", "notch50hz", "yes", "Filter: 50 Hz- with baseline filter"},
        {"en", "lowpass35hz", "no", "Filter: < 35 Hz- without baseline filter"},
        {"it", "notch60hz", "yes", "Filtro: 60 Hz- con filtro linea di base"},
        {"pt", "no", "yes", "Filtro: Não- com filtro de linha de base"},
        {"pt", "lowpass35hz", "yes", "Filtro: < 35 Hz- com filtro de linha de base"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.noise);
        // Spanish needs no catalogue; every other language needs its ErgoReport catalogue built,
        // or the case stops here.
        if (std::string(c.language) != "es") ASSERT_BUILT(built::catalogue(c.language, "ErgoReport"));
        // The settings are written before the study is opened and the form built, so the form
        // reads them when it builds.
        database->setConfig("language/report", c.language);
        database->setConfig("filter/noise", c.noise);
        database->setConfig("filter/baseline", c.baseline);
        TErgoStudy& s = ecgStudy();
        TFormEcgReport form;
        form.buildReport(&s);
        form.prepareReport();  // in the report's language, as the report view prepares it
        // Every case writes the same PDF path, so the file always holds the current case's pages.
        const QString pdf = QString::fromStdString(file("filter.pdf"));
        exportReportToPdf(*form.report, pdf);
        const QStringList pages = pdfPages(pdf);
        ASSERT_READ_FROM_PDF(pages);
        // The whole first page is printed when the line is missing, to show what was printed
        // instead.
        EXPECT_TRUE(pages[0].contains(QString::fromUtf8(c.line))) << pages[0].toStdString();
    }
}

// The rhythm strip is centred on the main strip's seconds. From the
// recording's start it reaches some 8.5 s before it: no line is drawn there,
// since a flat line would read as asystole. And it prints the main strip's
// heart rate: one moment of the page reads one value, not 70 over one strip
// and 71 over the other.
TEST_F(TEcgReportTest, rhythmStrip_drawsNoLineBeforeTheRecording_andPrintsTheMainStripsRate)
{
    TErgoStudy& s = ecgStudy();
    // Two strip starts: at the recording's first second, where the rhythm strip reaches before the
    // recording, and 12 s in, where it lies wholly inside it.
    for (double start : {0.0, 12.0}) {
        SCOPED_TRACE(start);
        TFormEcgReport form;
        // The start must be set before buildReport, which places both strips from it.
        form.stripStartTime = start;
        form.buildReport(&s);
        form.report->prepareReport();
        TfrEcgView* strip = printedStrip(*form.report, QStringLiteral("EcgStripGraphic"));
        TfrEcgView* rhythm = printedStrip(*form.report, QStringLiteral("EcgReferenceGraphic"));
        ASSERT_NE(strip, nullptr);
        ASSERT_NE(rhythm, nullptr);
        ASSERT_GT(strip->heartRate(), 0);
        // Both rates are compared as printed, in whole beats per minute, so 70.2 and 70.4 both
        // read "70 bpm" and pass.
        EXPECT_EQ(formatUserPicture("0 'bpm'", rhythm->heartRate()), formatUserPicture("0 'bpm'", strip->heartRate()));

        // A clone of the prepared rhythm view is drawn, at its size converted from report units to
        // millimetres.
        std::unique_ptr<TfrView> copy = rhythm->clone();
        const QImage image = fixture::draw(*copy, rhythm->width() / kReportUnitsPerMm,
                                           rhythm->height() / kReportUnitsPerMm, 4);
        // Pixel column where the recording begins: startTime is negative when the strip starts
        // before it, so with an image 1000 px wide, a 10 s view and a start of -8.5 s, the column
        // is 1000 * 8.5 / 10 = 850.
        const int recordingFrom = static_cast<int>(image.width() * -rhythm->startTime / rhythm->viewTime);
        // A stretch of the first seconds, right of the lead's name.
        const QRect first(image.width() / 10, 0, image.width() / 10, image.height());
        if (start == 0) {
            // The stretch must end before the recording's column, so zero dark pixels means no
            // line was drawn there rather than a stretch of trace that happens to be faint.
            ASSERT_GT(recordingFrom, first.right());
            EXPECT_EQ(fixture::countDark(image, first), 0) << "a line before the recording";
        } else {
            // Twelve seconds in, the same stretch lies over recorded signal and must carry ink.
            EXPECT_GT(fixture::countDark(image, first), 0) << "the recording is drawn";
        }
    }
}

// The grey band that marks the main strip's seconds on the rhythm strip
// lies under the strip: the saved PDF's page shows it where the trace is
// not, as the preview's sheet does. Both are drawn at 72 dpi and the
// band's pixels in its own grey counted. The strip's trace, laid over the
// band, keeps its darkness when a reader draws the page coarser than the
// picture (a screen at 72 dpi against the picture's own 300 dpi).
TEST_F(TEcgReportTest, rhythmStripBand_showsUnderTheStrip_inThePdfAsInThePreview)
{
    // The run's output is empty when pdftoppm cannot be started, and the test is skipped rather
    // than failed.
    if (pdftools::run("pdftoppm -v 2>&1").empty()) GTEST_SKIP() << "pdftoppm is not installed";
    TErgoStudy& s = ecgStudy();
    TFormEcgReport form;
    form.buildReport(&s);
    form.report->prepareReport();
    const std::string pdf = file("ecg-band.pdf");
    exportReportToPdf(*form.report, QString::fromStdString(pdf));
    // Draws only the PDF's first page at the given resolution into one PNG named by its dpi, and
    // loads it; a failed draw gives a null image.
    const auto pageAt = [&](int dpi) {
        const std::string prefix = file("ecg-band-" + std::to_string(dpi));
        pdftools::run("pdftoppm -png -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile " + pdftools::quoted(pdf) + " " +
                      pdftools::quoted(prefix));
        return QImage(QString::fromStdString(prefix + ".png"));
    };
    // At 72 dpi one pixel is one PDF point, so report rectangles scaled by k land directly on
    // pixels.
    const QImage page = pageAt(72);
    ASSERT_FALSE(page.isNull()) << "the PDF's first page drawn";

    // The preview is drawn from the first prepared sheet onto a white image of the same pixel size
    // as the PDF's page, so the two can be compared pixel by pixel.
    TfrPreparedPage& sheet = form.report->preparedPage(0);
    QImage preview(page.size(), QImage::Format_RGB32);
    preview.fill(Qt::white);
    {
        QPainter painter(&preview);
        frrender::drawSheet(painter, sheet, QRectF(QPointF(0, 0), QSizeF(page.size())), false);
    }
    // The band is the shape view with a fill colour, taking the last one found on the sheet; the
    // strip is found by its name.
    const TfrView* band = nullptr;
    const TfrView* strip = nullptr;
    for (const auto& view : sheet.objects) {
        if (dynamic_cast<const TfrShapeView*>(view.get()) && view->fillColor() != frColorNone) band = view.get();
        if (view->name() == QLatin1String("EcgReferenceGraphic")) strip = view.get();
    }
    ASSERT_NE(band, nullptr) << "the shaded band";
    ASSERT_NE(strip, nullptr) << "the rhythm strip";
    // The fill colour keeps red in its low byte and blue in bits 16 to 23: 0x102030 unpacks to red
    // 0x30, green 0x20, blue 0x10.
    const QColor grey(band->fillColor() & 0xFF, (band->fillColor() >> 8) & 0xFF, (band->fillColor() >> 16) & 0xFF);
    // k turns report units into PDF points, which are pixels at 72 dpi.
    const double k = TfrPDFExportFilter2::k;
    // Two pixels in from its edges, which either drawing may round.
    const QRect area = QRectF(band->x() * k, band->y() * k, band->width() * k, band->height() * k).toAlignedRect().adjusted(2, 2, -2, -2);
    // Share of the area's pixels whose grey level lies within 12 of the band's own grey; pixels
    // under the trace do not count as shaded.
    auto greyShare = [&](const QImage& image) {
        int shaded = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) shaded += std::abs(qGray(image.pixel(x, y)) - qGray(grey.rgb())) <= 12;
        return static_cast<double>(shaded) / (area.width() * area.height());
    };
    const double shown = greyShare(preview);
    // More than half the band must show its grey in the preview, so the PDF is compared against a
    // band that is really drawn.
    ASSERT_GT(shown, 0.5) << "the preview shows the band";
    // The PDF's share may differ from the preview's by up to 0.15, room for antialiasing and the
    // trace's ink.
    EXPECT_NEAR(greyShare(page), shown, 0.15) << "the PDF shows the band as the preview does";

    // The strip's ink per square point, beside the band where the sheet is
    // white, at the reader's resolution and at the picture's.
    const QRectF beside((band->x() + band->width()) * k + 4, strip->y() * k + 2,
                        (strip->x() + strip->width() - band->x() - band->width()) * k - 8, strip->height() * k - 4);
    // At least an inch of strip beside the band, so the ink is summed over a fair length of trace.
    ASSERT_GT(beside.width(), 72) << "the strip runs on past the band";
    // Sums each pixel's darkness from 0 for white to 1 for black inside the region scaled to the
    // image's dpi and clipped to the image, then divides by pixels per point squared: at 300 dpi
    // the scale is about 4.17, about 17.4 pixels to a square point.
    const auto inkPerPoint = [&](const QImage& image, double dpi) {
        const double scale = dpi / 72;
        const QRect pixels = QRectF(beside.topLeft() * scale, beside.size() * scale).toAlignedRect() & image.rect();
        double ink = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x) ink += (255 - qGray(image.pixel(x, y))) / 255.0;
        return ink / (scale * scale);
    };
    const QImage fine = pageAt(300);
    ASSERT_FALSE(fine.isNull()) << "the PDF's first page drawn at 300 dpi";
    const double atPicture = inkPerPoint(fine, 300);
    ASSERT_GT(atPicture, 0) << "the strip draws a trace";
    // The coarse drawing's ink per square point must stay within 0.85 to 1.25 of the fine one's,
    // so the trace neither fades nor thickens on a 72 dpi reader.
    const double ratio = inkPerPoint(page, 72) / atPicture;
    EXPECT_GT(ratio, 0.85) << "the strip at 72 dpi fades beside its 300 dpi self";
    EXPECT_LT(ratio, 1.25) << "the strip at 72 dpi darkens beside its 300 dpi self";
}

TEST_F(TEcgReportTest, withoutEvents_descriptionIsEmptyAndTheReportPrepares)
{
    // Events are removed from the front until the list is empty.
    TErgoStudy& s = ecgStudy();
    while (s.events->count() > 0) s.events->removeEvent(0);
    TFormEcgReport form;
    form.buildReport(&s);
    EXPECT_EQ(valueOf(form, "ecgDescription"), QString());
    EXPECT_NO_THROW(form.report->prepareReport());
    // An empty event list still gives both pages, the page and the card.
    EXPECT_EQ(form.report->preparedPageCount(), 2);
}

TEST_F(TEcgReportTest, cardLegend_saysTheSpeedAndGainTheExcerptIsDrawnAt)
{
    TErgoStudy& s = ecgStudy();
    TFormEcgReport form;
    form.buildReport(&s);
    form.report->prepareReport();
    TfrEcgView* card = printedStrip(*form.report, QStringLiteral("EcgCardGraphic"));
    ASSERT_NE(card, nullptr);
    // Two columns share the width: the paper speed is the column's
    // millimetres over its seconds; the strip puts 1 mV at 0.4 s of paper.
    const double mmPerSecond = card->width() / kReportUnitsPerMm / 2 / card->viewTime;
    const QString legend = printed(*form.report, QStringLiteral("Memo22"));
    EXPECT_EQ(legend, QStringLiteral("%1 mm/seg - %2 mm/mV").arg(std::round(mmPerSecond)).arg(std::round(mmPerSecond * 0.4)));
    TfrEcgView* strip = printedStrip(*form.report, QStringLiteral("EcgStripGraphic"));
    ASSERT_NE(strip, nullptr);
    // The main strip is laid out at exactly 25 mm/s, which with the same 0.4 s per mV gives its
    // printed 10 mm/mV.
    EXPECT_NEAR(strip->width() / kReportUnitsPerMm / 2 / strip->viewTime, 25.0, 1e-9);
    EXPECT_EQ(printed(*form.report, QStringLiteral("memoSignalReference")), QStringLiteral("25 mm/seg - 10 mm/mV"));
}

TEST_F(TEcgReportTest, mainStrip_printsLeadsOverColumnsRows_andLeavesCM5Off)
{
    struct TCase {
        std::vector<int> selected;  // channels whose printLead option is on
        // Rows the main strip needs for the selected leads over two columns.
        int rows;
        // Lead names that show on the strip, in channel order.
        std::vector<std::string> printed;
    };
    // The twelve standard leads, channels 0 to 11.
    const std::vector<std::string> standard = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    // Thirteen leads fill six rows of two and the thirteenth is left off; three leads take one row
    // of two, so channel 6 is left off; with none selected the strip still prepares.
    const TCase cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 6, standard},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 6, standard},
        {{0, 1, 6}, 1, {"I", "II"}},
        {{0}, 1, {"I"}},
        {{}, 1, {}},
    };
    for (const TCase& c : cases) {
        TErgoStudy& s = ecgStudy();
        // All sixteen channels' options are written in every case, so no choice from an earlier
        // case carries over.
        for (int i = 0; i < 16; ++i)
            s.reportData->setOption("printLead(" + std::to_string(i) + ")",
                                    std::find(c.selected.begin(), c.selected.end(), i) != c.selected.end() ? "true" : "false");
        TFormEcgReport form;
        form.buildReport(&s);
        ASSERT_NO_THROW(form.report->prepareReport()) << c.selected.size() << " leads";
        TfrEcgView* strip = printedStrip(*form.report, QStringLiteral("EcgStripGraphic"));
        ASSERT_NE(strip, nullptr);
        // The strip carries exactly one lead per selected channel.
        ASSERT_EQ(strip->leadCount, static_cast<int>(c.selected.size()));
        EXPECT_EQ(TfrEcgView::rowsFor(strip->leadCount, 2), c.rows) << c.selected.size() << " leads";
        std::vector<std::string> printed;
        for (int i = 0; i < strip->leadCount; ++i)
            if (TfrEcgView::leadShows(i, strip->leadCount, 2)) printed.push_back(strip->leadNames[i]);
        EXPECT_EQ(printed, c.printed) << c.selected.size() << " leads";
        // The page still draws: no division by zero with one lead or none.
        const QImage page = frrender::renderSheet(form.report->preparedPage(0), 50);
        EXPECT_FALSE(page.isNull());
    }
}

TEST_F(TEcgReportTest, meanQTc_countsOnlyBeatsWithAPositiveRR)
{
    TFormEcgReport form;
    // addQT takes a QT and an RR in seconds: every QT is counted, but a QTc only when the RR is
    // above 0, so two of these four give one.
    form.addQT(0.40, 1.0);
    form.addQT(0.36, 0.81);
    form.addQT(0.44, 0.0);
    form.addQT(0.42, -0.2);
    EXPECT_EQ(form.qtMeasure.count, 4) << "every QT counts";
    EXPECT_EQ(form.qtcMeasure.count, 2);
    // Both kept beats give 0.40, in line with QT over the square root of RR: 0.40 / 1.0 and 0.36 /
    // 0.9.
    EXPECT_DOUBLE_EQ(form.qtcMeasure.mean(), 0.40);

    // Over the demo study every measured beat of the window adds its QT.
    TErgoStudy& s = ecgStudy();
    TFormEcgReport measured;
    measured.study = &s;
    // Measures over the demo study's signal, called with its duration and 0.
    measured.measureIntervals(s.signal->getDuration(), 0);
    EXPECT_GT(measured.qtMeasure.count, 0);
    // Beats without a positive RR add a QT but no QTc, so the QTc count can only be lower or
    // equal.
    EXPECT_LE(measured.qtcMeasure.count, measured.qtMeasure.count);
}

TEST_F(TEcgReportTest, measurementLines_userValuesHiddenAndFixedTexts)
{
    TErgoStudy& s = ecgStudy();
    TFormEcgReport form;
    form.study = &s;
    // Options must be read before values are asked for; they decide whether measurements print.
    form.readOptions();
    EXPECT_EQ(valueOf(form, "PR_INTERVAL"), "Int.PR: ---") << "nothing measured";
    EXPECT_EQ(valueOf(form, "ST_SLOPE"), "Pend. ST: ---");
    // 0.1584 s prints as round(158.4) = 158 milliseconds.
    form.prMeasure.add(0.1584);
    EXPECT_EQ(valueOf(form, "PR_INTERVAL"), "Int.PR: 158 mSeg");
    // Text the operator typed replaces the measured value; the percent signs and "%1" must print
    // as typed, not be filled in as a format.
    s.reportData->setUserData("QT_INTERVAL", "410 %s %1");
    s.reportData->setUserData("SYS_BP_PER_STAGE", "130");
    s.reportData->setUserData("DIA_BP_PER_STAGE", "85");
    EXPECT_EQ(valueOf(form, "QT_INTERVAL"), "Int.QT/QTc: 410 %s %1 mSeg") << "the operator's text is an argument, not a format";
    EXPECT_EQ(valueOf(form, "bloodPressure"), "PA: 130/85");
    // Hiding is read with the options, so readOptions runs again; the QT and pressure lines then
    // come back empty.
    s.reportData->setOption("HideECGMeasurement", "TRUE");
    form.readOptions();
    EXPECT_EQ(valueOf(form, "QT_INTERVAL"), QString());
    EXPECT_EQ(valueOf(form, "bloodPressure"), QString());
}

// The card's captions have boxes cut to the Spanish words; in English
// "Weight" (for "Peso") is wider than its box and must print whole.
TEST_F(TEcgReportTest, englishCaptions_fitTheirBoxes)
{
    TErgoStudy& s = ecgStudy();
    // The language is set before the form is built, so the captions are translated when it builds.
    database->setConfig("language/report", "en");
    TFormEcgReport form;
    form.buildReport(&s);
    form.report->prepareReport();
    ASSERT_BUILT(built::catalogue("en", "ErgoReport"));
    QStringList captions;
    for (int p = 0; p < form.report->preparedPageCount(); ++p)
        for (const auto& view : form.report->preparedPage(p).objects) {
            auto* memo = dynamic_cast<TfrMemoView*>(view.get());
            // Only visible one-line memos whose text holds no '[' are checked as captions.
            if (!memo || !view->isVisible() || memo->lines().size() != 1 || memo->text().contains(QLatin1Char('[')))
                continue;
            captions << memo->text();
            // The caption's one line, measured in its own font, must fit the memo's width less the
            // gap on both sides.
            EXPECT_LE(frtext::textWidth(memo->font(), memo->lines().front()), memo->width() - 2 * TfrMemoView::kGapX)
                << memo->text().toStdString();
        }
    // "Weight" must be among the checked captions, so the case the test is about was really
    // measured.
    EXPECT_TRUE(captions.contains(QStringLiteral("Weight"))) << captions.join(QLatin1Char('|')).toStdString();
}

TEST_F(TEcgReportTest, bodyMassIndexWithoutHeight_printsDashes)
{
    TErgoStudy& s = ecgStudy();
    s.demographics["patient/weight"] = "80";
    // A height of 0 leaves the body mass index with no value, so dashes print instead.
    s.demographics["patient/height"] = "0";
    TFormEcgReport form;
    form.study = &s;
    EXPECT_EQ(valueOf(form, "patientImc"), "---");
}


// A row of patient data prints its captions in one size: a translation wider
// than its Spanish box ("Weight") moves the row along instead of printing
// smaller than its neighbours, and no box runs into the next.
TEST_F(TEcgReportTest, captionRows_keepOneSizeAndTheirOrder)
{
    ASSERT_BUILT(built::catalogue("en", "ErgoReport"));
    TErgoStudy& s = ecgStudy();
    database->setConfig("language/report", "en");
    TFormEcgReport form;
    form.buildReport(&s);
    form.report->prepareReport();
    struct TRow {
        std::vector<const char*> names;
        int limit;
    };
    // Each row lists its memos from left to right and the rightmost edge, in report units, that
    // the row may reach.
    const TRow rows[] = {{{"Memo12", "Memo17", "Memo237", "Memo238"}, 860},
                         {{"Memo11", "Memo15", "Memo13", "Memo18", "Memo14", "Memo19"}, 860},
                         {{"Memo9", "Memo36", "Memo34", "Memo37", "Memo35", "Memo38"}, 370}};
    for (const TRow& row : rows) {
        std::vector<TfrMemoView*> memos;
        for (const char* name : row.names)
            for (int p = 0; p < form.report->preparedPageCount(); ++p)
                for (const auto& view : form.report->preparedPage(p).objects)
                    if (view->name() == QLatin1String(name))
                        if (auto* memo = dynamic_cast<TfrMemoView*>(view.get())) memos.push_back(memo);
        ASSERT_EQ(memos.size(), row.names.size()) << row.names.front();
        for (std::size_t i = 0; i < memos.size(); ++i) {
            const TfrMemoView& m = *memos[i];
            // Every memo keeps the first one's font size, so a long translation is not printed
            // smaller than its neighbours.
            EXPECT_DOUBLE_EQ(m.font().size, memos.front()->font().size) << m.text().toStdString();
            if (!m.text().contains(QLatin1Char('['))) {
                EXPECT_LE(frtext::textWidth(m.font(), m.lines().front()), m.width() - 2 * TfrMemoView::kGapX) << m.text().toStdString();
            }
            if (i > 0) {
                // Each memo starts at or after the end of the one before: order is kept and no box
                // overlaps the next.
                EXPECT_GE(m.x(), memos[i - 1]->x() + memos[i - 1]->width()) << m.text().toStdString();
            }
        }
        // Moving the row along may not push its last memo past the row's limit.
        EXPECT_LE(memos.back()->x() + memos.back()->width(), row.limit) << row.names.front();
    }
}

// A signature is written on a line: that line (red here) prints above the
// doctor's name at the foot of the signature's box, never through it.
TEST_F(TEcgReportTest, signatureLine_printsAboveTheDoctorsName)
{
    TErgoStudy& s = ecgStudy();
    // The doctor's name holds an accented letter given as UTF-8 bytes.
    s.demographics["doctorName"] = "Dr. Echeverr\xc3\xad" "a";
    // A white 500 by 160 picture with a 6 px red line at y = 136, near its foot, stands for a
    // signature written on a line.
    QImage signature(500, 160, QImage::Format_RGB32);
    signature.fill(Qt::white);
    {
        QPainter p(&signature);
        p.setPen(QPen(Qt::red, 6));
        p.drawLine(20, 136, 480, 136);
    }
    const std::string path = file("sign.png");
    ASSERT_TRUE(signature.save(QString::fromStdString(path)));
    // The picture's path and the print flag are set before the form is built, so the signature is
    // placed.
    database->setConfig("institution/sign", path.c_str());
    database->setConfig("institution/printSign", "1");
    TFormEcgReport form;
    form.buildReport(&s);
    form.report->prepareReport();
    TfrPreparedPage& page = form.report->preparedPage(0);
    const TfrView* name = nullptr;
    for (const auto& view : page.objects)
        if (view->name() == QLatin1String("Memo24")) name = view.get();
    ASSERT_NE(name, nullptr);
    const QImage sheet = frrender::renderSheet(page, 150);
    // Scales from report units to the rendered sheet's pixels, used to map the name's box onto the
    // image.
    const double sx = frrender::scaleX(page, QRectF(sheet.rect()));
    const double sy = frrender::scaleY(page, QRectF(sheet.rect()));
    // Strong red with little green or blue: only the signature's line matches, not black text or
    // grey.
    auto red = [&](int x, int y) {
        const QColor c = sheet.pixelColor(x, y);
        return c.red() > 200 && c.green() < 80 && c.blue() < 80;
    };
    int onName = 0, anywhere = 0;
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x) {
            if (!red(x, y)) continue;
            ++anywhere;
            // Counts the red pixels falling inside the doctor's name box; the line must print
            // somewhere yet none on the name.
            onName += x >= name->x() * sx && x < (name->x() + name->width()) * sx && y >= name->y() * sy &&
                      y < (name->y() + name->height()) * sy;
        }
    EXPECT_GT(anywhere, 0) << "the signature prints";
    EXPECT_EQ(onName, 0);
}

// How a prepared report lays its bands out on sheets.
#include "platform/qt/QtDates.h"
#include "reports/PreviewText.h"
#include "reports/ReportFixtures.h"

#include "platform/base/Errors.h"
#include "reports/engine/TfrObjectRegistry.h"
#include "reports/engine/TfrRichView.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace reportfixtures;
using Strings = std::vector<std::string>;

namespace {

// Page geometry of the fixtures: top margin 36; the body ends at
// trunc(2970 / 2.79255 - 36) = 1027 less the footer.
constexpr int kTop = 36;

}  // namespace

// Each case hides at most one band, and the rest stack from the top margin in design-y order with
// no gaps. With none hidden: Title (20) at 36, Header (30) at 56, Early (40) at 86, Late (60) at
// 126, Last at 186. Hiding Early moves Late up to 56 + 30 = 86. Each memo has a zero offset in its
// band, so its y is its band's top.
TEST(ReportLayout, bandsPrintInDesignOrderAndHiddenBandsTakeNoRoom)
{
    struct Case {
        const char* hidden;
        Strings expected;
    };
    const Case cases[] = {
        {"", {"0:Title@36", "0:Header@56", "0:Early@86", "0:Late@126", "0:Last@186"}},
        {"Early", {"0:Title@36", "0:Header@56", "0:Late@86", "0:Last@146"}},
        {"Header", {"0:Title@36", "0:Early@56", "0:Late@96", "0:Last@156"}},
        {"Title", {"0:Header@36", "0:Early@66", "0:Late@106", "0:Last@166"}},
    };
    for (const Case& c : cases) {
        TfrReport report;
        // Design gaps between bands and their order in the file do not count:
        // only their design y orders them.
        report.loadFromJson(page({band("Late", "masterData", 300, 60), band("Title", "reportTitle", 10, 20),
                                  band("Early", "masterData", 100, 40), band("Header", "masterHeader", 60, 30),
                                  band("Last", "masterData", 800, 10)},
                                 {memo("Late", 80, 300, 100, 20, "l"), memo("Title", 80, 10, 100, 20, "t"),
                                  memo("Early", 80, 100, 100, 20, "e"), memo("Header", 80, 60, 100, 20, "h"),
                                  memo("Last", 80, 800, 100, 10, "x")}));
        // An empty name means the case hides nothing, so no lookup is made.
        if (*c.hidden) report.findObject(c.hidden)->setVisible(false);
        report.prepareReport();
        // placements() yields "sheet:name@y" strings. Streaming the hidden name tells the cases
        // apart when one fails.
        EXPECT_EQ(placements(report), c.expected) << "hidden: " << c.hidden;
    }
}

// Top sits 0 below its band's design y (500) and Inner sits 30 below it (530), so on the sheet
// they land at 36 and 36 + 30 = 66. Only y moves.
TEST(ReportLayout, objectsKeepTheirOffsetInTheirBand)
{
    TfrReport report;
    report.loadFromJson(page({band("Data", "masterData", 500, 80)},
                             {memo("Top", 80, 500, 100, 20, "a"), memo("Inner", 300, 530, 100, 20, "b")}));
    report.prepareReport();
    EXPECT_EQ(placements(report), (Strings{"0:Top@36", "0:Inner@66"}));
    EXPECT_EQ(report.preparedPage(0).objects[1]->x(), 300) << "x is the same as in the design";
}

// Grow is 30 high at 100. Text sits 4 into it, Box covers all of it from offset 0, and Both
// stretch. Fixed does not stretch, and Next is the band placed right after Grow.
TEST(ReportLayout, stretchingBandGrowsWithItsTextAndStretchesItsObjects)
{
    struct Case {
        int lines;
        bool bandStretches;
    };
    // One line should fit the design height. Six lines grow a stretching band. The last case uses
    // the same six lines in a band that may not stretch, so the band keeps 30.
    const Case cases[] = {{1, true}, {6, true}, {6, false}};
    for (const Case& c : cases) {
        QStringList text;
        for (int i = 0; i < c.lines; ++i) text << QStringLiteral("linea %1").arg(i);
        TfrReport report;
        report.loadFromJson(page({band("Grow", "masterData", 100, 30, QStringLiteral(R"("stretch": %1)").arg(c.bandStretches ? "true" : "false")),
                                  band("Next", "masterData", 200, 20)},
                                 {memo("Text", 80, 104, 200, 20, {}, QStringLiteral(R"("stretch": true)")),
                                  memo("Box", 76, 100, 300, 30, {}, QStringLiteral(R"("stretch": true)")),
                                  memo("Fixed", 400, 100, 100, 30, "f"), memo("Next", 80, 200, 100, 20, "n")}));
        auto* memoText = static_cast<TfrMemoView*>(report.findObject("Text"));
        memoText->setText(text.join('\n'));
        // The height is measured on the template memo after its text is set, so the expected band
        // height uses the same measure as the engine.
        const int needed = memoText->neededHeight();
        report.prepareReport();

        // The 4 is Text's offset in its band (104 - 100). The band grows only when that offset
        // plus the text's needed height passes the design height of 30.
        const int bandHeight = c.bandStretches ? std::max(30, 4 + needed) : 30;
        const auto& objects = report.preparedPage(0).objects;
        ASSERT_EQ(objects.size(), 4u);
        // objects[3] is Next's memo. It starts where the grown band ends, at 36 plus the band
        // height.
        EXPECT_EQ(objects[3]->y(), kTop + bandHeight) << c.lines << " lines: the next band follows the grown one";
        const bool grew = bandHeight > 30;
        // objects[1] is Box. It spans the band from offset 0, so stretching brings its height to
        // the band's full grown height.
        EXPECT_EQ(objects[1]->height(), grew ? bandHeight : 30) << "a stretching object reaches the grown band's bottom";
        EXPECT_EQ(objects[2]->height(), 30) << "an object that does not stretch keeps its size";
    }
}

TEST(ReportLayout, bandThatDoesNotFitStartsANewSheetWithItsHeaders)
{
    // Body from 36 + 40 (page header) to 1027 - 28 (footer) = 999: nine rows
    // of 100 fit on a sheet.
    struct Case {
        int rows;
        int sheets;
        Strings footers;
    };
    // Nine rows end at 76 + 900 = 976, which is within 999. A tenth row would end at 1076, so ten
    // rows spill one row, and 19 rows split 9 + 9 + 1 over three sheets. With no rows, the sheet
    // still prints with its footer.
    const Case cases[] = {
        {0, 1, {"Hoja 1"}},
        {9, 1, {"Hoja 1"}},
        {10, 2, {"Hoja 1", "Hoja 2"}},
        {19, 3, {"Hoja 1", "Hoja 2", "Hoja 3"}},
    };
    for (const Case& c : cases) {
        TCountingDataset rows("rows", c.rows);
        TfrReport report;
        report.addDataset(&rows);
        report.loadFromJson(page({band("PageHeader", "pageHeader", 20, 40), band("ColumnTitles", "masterHeader", 70, 0, R"("repeat": true)"),
                                  band("Row", "masterData", 80, 100, R"("dataset": "rows")"), band("Footer", "pageFooter", 1000, 28)},
                                 {memo("Head", 80, 20, 100, 20, "Cabecera"), memo("Row", 80, 80, 100, 20, "[row]"),
                                  memo("Foot", 600, 1000, 100, 20, "Hoja [PAGE#]")}));
        // The value handler answers [row] with the dataset's cursor, so each Row memo shows its
        // record index.
        report.setOnGetValue([&](const QString& name, QVariant& value) {
            if (name == "row") value = rows.cursor;
        });
        report.prepareReport();
        ASSERT_EQ(report.preparedPageCount(), c.sheets) << c.rows << " rows";
        Strings footers;
        for (const QString& t : textsOf(report, "Foot")) footers.push_back(t.toStdString());
        EXPECT_EQ(footers, c.footers);
        // Head is the page header's memo, and it appears once per sheet.
        EXPECT_EQ(textsOf(report, "Head").size(), c.sheets) << "the page header prints on every sheet";
        if (c.rows == 10) {
            // On the second sheet the header takes 36..76 and the tenth record (cursor 9) follows
            // at 76. The footer stands at 1027 - 28 = 999. ColumnTitles is 0 high and has no memo,
            // so it adds no entry or room.
            const Strings second = {"1:Head@36=Cabecera", "1:Row@76=9", "1:Foot@999=Hoja 2"};
            Strings got;
            for (const std::string& p : placements(report, true))
                if (p.rfind("1:", 0) == 0) got.push_back(p);
            EXPECT_EQ(got, second);
        }
    }
}

// Titles (40) plus rows of 100 fit nine rows on the first sheet (76 + 900 = 976; a tenth would end
// at 1076 > 1027). The other three rows go onto a second sheet in both runs, so only the start of
// that sheet differs.
TEST(ReportLayout, repeatingMasterHeaderPrintsAgainOnEverySheetItsDataContinues)
{
    for (bool repeat : {true, false}) {
        TCountingDataset rows("rows", 12);
        TfrReport report;
        report.addDataset(&rows);
        report.loadFromJson(page({band("Titles", "masterHeader", 60, 40, QStringLiteral(R"("repeat": %1)").arg(repeat ? "true" : "false")),
                                  band("Row", "masterData", 100, 100, R"("dataset": "rows")")},
                                 {memo("Titles", 80, 60, 100, 20, "Etapa"), memo("Row", 80, 100, 100, 20, "r")}));
        report.prepareReport();
        ASSERT_EQ(report.preparedPageCount(), 2);
        const Strings withHeader = {"1:Titles@36", "1:Row@76"};
        const Strings withoutHeader = {"1:Row@36"};
        Strings second;
        for (const std::string& p : placements(report))
            if (p.rfind("1:", 0) == 0 && second.size() < (repeat ? 2u : 1u)) second.push_back(p);
        EXPECT_EQ(second, repeat ? withHeader : withoutHeader);
    }
}

// Titles stands before Row, whose dataset has no records. Neither of them prints, and After, on a
// one-record dataset, takes the top of the sheet at 36.
TEST(ReportLayout, masterHeaderPrintsOnlyBeforeDataThatHasRecords)
{
    TCountingDataset none("none", 0);
    TCountingDataset one("one", 1);
    TfrReport report;
    report.addDataset(&none);
    report.addDataset(&one);
    report.loadFromJson(page({band("Titles", "masterHeader", 60, 40), band("Row", "masterData", 100, 20, R"("dataset": "none")"),
                              band("After", "masterData", 200, 20, R"("dataset": "one")")},
                             {memo("Titles", 80, 60, 100, 20, "t"), memo("Row", 80, 100, 100, 20, "r"), memo("After", 80, 200, 100, 20, "a")}));
    report.prepareReport();
    EXPECT_EQ(placements(report), (Strings{"0:After@36"}));
}

// A block is a band with a dataset followed by the bands without one. The whole block prints once
// per record of the first band's dataset.
TEST(ReportLayout, dataBandsWithoutDatasetPrintInTheBlockOfTheBandBefore)
{
    struct Case {
        const char* secondDataset;
        const char* thirdDataset;
        Strings order;
    };
    // In the first case every band prints once per record of two. In the second, A prints alone
    // twice, then B and C alternate for each of three's records. C shows empty because the handler
    // does not answer c there.
    const Case cases[] = {
        // A (2 records), B without, C with its own: one block A B C per record of A.
        {"", "three", {"A=0", "B=0", "C=0", "A=1", "B=1", "C=1"}},
        // B has a dataset of its own: A iterates by itself, and C (without
        // one) joins the block of B.
        {"three", "", {"A=0", "A=1", "B=0", "C=", "B=1", "C=", "B=2", "C="}},
    };
    for (const Case& c : cases) {
        TCountingDataset two("two", 2);
        TCountingDataset three("three", 3);
        TfrReport report;
        report.addDataset(&two);
        report.addDataset(&three);
        // This builds the dataset property, or nothing for a band that has no dataset.
        auto ds = [](const char* name) { return *name ? QStringLiteral(R"("dataset": "%1")").arg(name) : QString(); };
        report.loadFromJson(page({band("A", "masterData", 100, 20, ds("two")), band("B", "masterData", 200, 20, ds(c.secondDataset)),
                                  band("C", "masterData", 300, 20, ds(c.thirdDataset))},
                                 {memo("A", 80, 100, 100, 20, "[two]"), memo("B", 80, 200, 100, 20, "[b]"), memo("C", 80, 300, 100, 20, "[c]")}));
        report.setOnGetValue([&](const QString& name, QVariant& value) {
            if (name == "two") value = two.cursor;
            // B shows three's cursor when it has its own dataset; otherwise it runs in A's block
            // and shows two's cursor.
            if (name == "b") value = *c.secondDataset ? three.cursor : two.cursor;
            if (name == "c" && *c.thirdDataset) value = two.cursor;
        });
        report.prepareReport();
        Strings order;
        for (const auto& view : report.preparedPage(0).objects)
            order.push_back(view->name().toStdString() + "=" + static_cast<TfrMemoView*>(view.get())->text().toStdString());
        EXPECT_EQ(order, c.order);
        // firsts must stay 0 here: C names three but only prints inside A's block.
        if (!*c.secondDataset) {
            EXPECT_EQ(three.firsts, 0) << "a band in a block is not iterated by itself";
        }
    }
}

TEST(ReportLayout, crossTabColumnsContinueOnFurtherSheetsFromTheLeftMargin)
{
    // Cross data column at x 132, 76 wide; right margin at 752 - 36 = 716:
    // 7 columns on the first sheet, 8 on each sheet after it (from x 72).
    struct Case {
        int columns;
        std::vector<int> perSheet;
    };
    // On the first sheet, 132 + 7 * 76 = 664 fits within 716, but an eighth column would end at
    // 740. On later sheets, 72 + 8 * 76 = 680 fits and a ninth would end at 756. So 8 columns go
    // to 7 + 1, and 20 go to 7 + 8 + 5.
    const Case cases[] = {{3, {3}}, {7, {7}}, {8, {7, 1}}, {20, {7, 8, 5}}};
    for (const Case& c : cases) {
        // stages supplies the cross columns and leads supplies the two data rows. The handler maps
        // [stage] and [lead] to their cursors.
        TCountingDataset stages("stages", c.columns);
        TCountingDataset leads("leads", 2);
        TfrReport report;
        report.addDataset(&stages);
        report.addDataset(&leads);
        report.loadFromJson(page({band("LeadColumn", "crossHeader", 0, 0, R"("x": 72, "width": 40)"),
                                  band("StageColumn", "crossData", 0, 0, R"("x": 132, "width": 76, "dataset": "stages")"),
                                  band("Titles", "masterHeader", 88, 40, R"("repeat": true)"),
                                  band("Leads", "masterData", 148, 112, R"("dataset": "leads")")},
                                 {memo("StageName", 132, 100, 72, 24, "[stage]"), memo("LeadName", 72, 148, 36, 108, "[lead]"),
                                  memo("Beat", 132, 148, 72, 108, "[lead]/[stage]")}));
        report.setOnGetValue([&](const QString& name, QVariant& value) {
            if (name == "stage") value = stages.cursor;
            if (name == "lead") value = leads.cursor;
        });
        report.prepareReport();
        ASSERT_EQ(report.preparedPageCount(), static_cast<int>(c.perSheet.size())) << c.columns << " columns";
        // firstStage counts the columns already printed on earlier sheets, so each sheet's
        // expected run of stages starts after them.
        int firstStage = 0;
        for (int s = 0; s < report.preparedPageCount(); ++s) {
            QStringList titles;
            QStringList beats;
            int leadNames = 0;
            int firstX = -1;
            for (const auto& view : report.preparedPage(s).objects) {
                const QString text = static_cast<TfrMemoView*>(view.get())->text();
                if (view->name() == "StageName") {
                    titles << text;
                    if (firstX < 0) firstX = view->x();
                }
                if (view->name() == "Beat") beats << text;
                if (view->name() == "LeadName") ++leadNames;
            }
            QStringList expectedTitles;
            QStringList expectedBeats;
            // Beats are expected lead by lead, each with the sheet's run of stages, which is the
            // order the objects come in on the prepared page.
            for (int lead = 0; lead < 2; ++lead)
                for (int k = 0; k < c.perSheet[s]; ++k) expectedBeats << QStringLiteral("%1/%2").arg(lead).arg(firstStage + k);
            for (int k = 0; k < c.perSheet[s]; ++k) expectedTitles << QString::number(firstStage + k);
            EXPECT_EQ(titles, expectedTitles) << "sheet " << s;
            EXPECT_EQ(beats, expectedBeats) << "sheet " << s;
            // Later sheets start their columns at the left margin, where the lead column stood on
            // the first sheet.
            EXPECT_EQ(firstX, s == 0 ? 132 : 72) << "sheet " << s;
            EXPECT_EQ(leadNames, s == 0 ? 2 : 0) << "the lead column prints with the first columns only";
            firstStage += c.perSheet[s];
        }
    }
}

TEST(ReportLayout, objectsOutsideBandsPrintOnceOnTheFirstSheetOfTheirPage)
{
    TCountingDataset rows("rows", 12);
    TfrReport report;
    report.addDataset(&rows);
    report.loadFromJson(page({band("Row", "masterData", 100, 100, R"("dataset": "rows")")},
                             {memo("Row", 80, 100, 100, 20, "r"), memo("Sign", 460, 948, 250, 80, "firma", R"("band": "")")}));
    // The signature lies below every band: it belongs to none.
    ASSERT_EQ(report.findObject("Sign")->band(), nullptr);
    // Twelve rows of 100 need two sheets. The unbound signature must still print only once, at its
    // design y, on sheet 0.
    report.prepareReport();
    ASSERT_EQ(report.preparedPageCount(), 2);
    const Strings signs = [&] {
        Strings out;
        for (const std::string& p : placements(report))
            if (p.find("Sign") != std::string::npos) out.push_back(p);
        return out;
    }();
    EXPECT_EQ(signs, (Strings{"0:Sign@948"}));
}

// With no bands, visible objects keep their design y.
TEST(ReportLayout, pageWithoutBandsPrintsAsOneSheetAtTheDesignPlaces)
{
    TfrReport report;
    report.loadFromJson(page({}, {memo("A", 20, 20, 100, 20, "a"), memo("B", 20, 900, 100, 20, "b"),
                                  memo("Hidden", 20, 600, 100, 20, "[x]", R"("visible": false)")},
                             R"("orientation": "landscape")"));
    int entered = 0;
    report.setOnEnterRect([&](TfrView&) { ++entered; });
    report.prepareReport();
    EXPECT_EQ(placements(report), (Strings{"0:A@20", "0:B@900"}));
    // The enter-rect handler is called for all three objects, the hidden one too, though that one
    // is not placed.
    EXPECT_EQ(entered, 3) << "hidden objects are handed to the handler too";
    // Landscape swaps the portrait sheet, which is 2970 high, into 2970 wide by 2100 high.
    EXPECT_EQ(report.preparedPage(0).paperWidth, 2970);
    EXPECT_EQ(report.preparedPage(0).paperHeight, 2100);
}

TEST(ReportLayout, engineVariablesFillInWhatTheValueHandlerLeavesUntouched)
{
    // The first template page gives two sheets: nine rows of 100 fit above the footer at 999, and
    // three go onto the next sheet. The second page adds one sheet of its own.
    TCountingDataset rows("rows", 12);
    TfrReport report;
    report.addDataset(&rows);
    report.loadFromJson(
        QStringLiteral(R"({"pages": [
            {"margins": [72, 36, 36, 36], "bands": [%1, %2], "objects": [%3, %4]},
            {"margins": [72, 36, 36, 36], "bands": [%2], "objects": [%4]}]})")
            .arg(band("Row", "masterData", 100, 100, R"("dataset": "rows")"), band("Footer", "pageFooter", 1000, 28),
                 memo("Row", 80, 100, 300, 20, "[known] [unknown] [ DATE ]"), memo("Foot", 600, 1000, 100, 20, "Hoja [PAGE#]"))
            .toUtf8());
    // A fixed print time keeps [ DATE ] reproducible. The spaces inside the brackets do not stop
    // it from being recognised.
    report.setPrintTime(QDateTime(QDate(2026, 3, 9), QTime(10, 30)));
    report.setOnGetValue([](const QString& name, QVariant& value) {
        if (name == "known") value = QStringLiteral("valor");
    });
    // The handler answers only known. unknown gets no value from the handler or the engine, so it
    // prints nothing, and the blank after it is dropped.
    report.prepareReport();
    ASSERT_EQ(report.preparedPageCount(), 3);
    EXPECT_EQ(textsOf(report, "Foot"), (QStringList{"Hoja 1", "Hoja 2", "Hoja 3"})) << "pages count across the report";
    // A field with nothing to say takes one blank around it along.
    EXPECT_EQ(textsOf(report, "Row").front(), "valor " + formatShortDate(QDate(2026, 3, 9)));

    // A handler that answers DATE itself wins over the engine.
    report.setOnGetValue([](const QString& name, QVariant& value) {
        if (name == "DATE") value = QStringLiteral("hoy");
    });
    // Now known and unknown both print nothing, and their blanks go with them, leaving only the
    // handler's DATE.
    report.prepareReport();
    EXPECT_EQ(textsOf(report, "Row").front(), "hoy");
}

TEST(ReportLayout, valuesWithLineFeedsBecomeLinesAndBracketsInValuesStay)
{
    TfrReport report;
    report.loadFromJson(page({}, {memo("Address", 20, 20, 300, 40, "[institution/data]")}));
    // The handler gives the same value for every name. If the bracketed text in the value were
    // expanded again, it would turn into that value once more instead of staying literal.
    report.setOnGetValue([](const QString&, QVariant& value) { value = QStringLiteral("Calle 1\n[no es variable]"); });
    report.prepareReport();
    const auto* memo = static_cast<TfrMemoView*>(report.preparedPage(0).objects[0].get());
    EXPECT_EQ(memo->lines(), (QStringList{"Calle 1", "[no es variable]"}));
}

// The handler changes the copy about to be placed. Shown becomes visible and takes offset 0 (36),
// Hidden is dropped, and Conclusion keeps its offset of 30 (66).
TEST(ReportLayout, enterRectHandlerFillsTheCopyThatPrints)
{
    TfrReport report;
    report.loadFromJson(page({band("Data", "masterData", 100, 50)},
                             {memo("Shown", 80, 100, 100, 20, "a", R"("visible": false)"), memo("Hidden", 80, 120, 100, 20, "b"),
                              {R"({"class": "TfrRichView", "name": "Conclusion", "x": 80, "y": 130, "w": 300, "h": 18, "text": "[x]"})"}}));
    report.setOnEnterRect([](TfrView& view) {
        if (view.name() == "Shown") view.setVisible(true);
        if (view.name() == "Hidden") view.setVisible(false);
        if (auto* rich = dynamic_cast<TfrRichView*>(&view)) {
            rich->setExpandVariables(false);
            rich->loadRichText("[tal cual]");
        }
    });
    report.setOnGetValue([](const QString&, QVariant& value) { value = QStringLiteral("X"); });
    report.prepareReport();
    EXPECT_EQ(placements(report), (Strings{"0:Shown@36", "0:Conclusion@66"}));
    // The rich text keeps its literal brackets even though the value handler would answer x,
    // because the handler switched expansion off on the copy.
    EXPECT_EQ(static_cast<TfrRichView*>(report.preparedPage(0).objects[1].get())->richText(), "[tal cual]");
    EXPECT_FALSE(report.findObject("Shown")->isVisible()) << "the template itself is left as designed";

    // Preparing again starts from scratch.
    report.prepareReport();
    // A second run yields the same single sheet and placements, so sheets from the first run are
    // not kept.
    EXPECT_EQ(report.preparedPageCount(), 1);
    EXPECT_EQ(placements(report), (Strings{"0:Shown@36", "0:Conclusion@66"}));
}

TEST(ReportLayout, aDatasetThatNeverEndsFailsInsteadOfPreparingForever)
{
    TfrUserDataset endless("endless");
    // The dataset never reports its end. Preparing must throw ETextError and leave no prepared
    // sheets.
    endless.onCheckEOF = [](bool& eof) { eof = false; };
    TfrReport report;
    report.addDataset(&endless);
    report.loadFromJson(page({band("Row", "masterData", 100, 0, R"("dataset": "endless")")}, {}));
    EXPECT_THROW(report.prepareReport(), ETextError);
    EXPECT_EQ(report.preparedPageCount(), 0);
}

// Fifteen memos stand 100 apart in a band 1500 high, which no sheet can hold whole.
TEST(ReportLayout, bandThatMayBreakSplitsBetweenItsObjectsWhenTallerThanASheet)
{
    QStringList objects;
    for (int i = 0; i < 15; ++i) objects << memo(QStringLiteral("Line%1").arg(i), 80, 100 + 100 * i, 100, 20, "x");
    for (bool canBreak : {true, false}) {
        TfrReport report;
        report.loadFromJson(page({band("Long", "masterData", 100, 1500, QStringLiteral(R"("canBreak": %1)").arg(canBreak ? "true" : "false"))}, objects));
        report.prepareReport();
        if (canBreak) {
            // Memo i ends at 36 + 100 i + 20, which stays within 1027 up to i = 9 (956), so the
            // first sheet holds ten memos.
            ASSERT_EQ(report.preparedPageCount(), 2);
            // 36 + 100 i + 20 <= 1027 holds for i up to 9.
            EXPECT_EQ(report.preparedPage(0).objects.size(), 10u);
            EXPECT_EQ(report.preparedPage(1).objects.front()->y(), kTop) << "the rest starts at the top of the next sheet";
        } else {
            EXPECT_EQ(report.preparedPageCount(), 1) << "a band that may not break prints whole";
        }
    }
}

// findObject ignores case, and pageOf reports the template page index of the object.
TEST(ReportTemplate, findObjectIgnoresCaseAndPagesCanBeDeletedAndObjectsAdded)
{
    TfrReport report;
    report.loadFromJson(QStringLiteral(R"({"title": "T", "pages": [{"objects": [%1]}, {"objects": [%2]}, {"objects": [%3]}]})")
                            .arg(memo("MemoEcgStrip", 0, 0, 10, 10, "a"), memo("Second", 0, 0, 10, 10, "b"), memo("Third", 0, 0, 10, 10, "c"))
                            .toUtf8());
    EXPECT_EQ(report.findObject("memoEcgStrip"), report.findObject("MEMOECGSTRIP"));
    ASSERT_NE(report.findObject("memoecgstrip"), nullptr);
    EXPECT_EQ(report.findObject("nada"), nullptr);
    EXPECT_EQ(report.pageOf(report.findObject("third")), 2);

    // Deleting page 1 takes Second with it. An index past the end changes nothing, so two pages
    // remain.
    report.deletePage(1);
    report.deletePage(7);  // out of range: nothing
    EXPECT_EQ(report.pageCount(), 2);
    EXPECT_EQ(report.findObject("Second"), nullptr);

    // frCreateObject builds a view from its type and class name. The added shape prints last on
    // page 0's band-less sheet.
    auto view = frCreateObject(TfrView::kTypeAddIn, "TfrShapeView");
    view->setName("Added");
    report.page(0)->addObject(std::move(view));
    report.prepareReport();
    EXPECT_EQ(report.preparedPage(0).objects.back()->name(), "Added");
}

TEST(ReportTemplate, faultyTemplatesFailWithTheirReason)
{
    struct Case {
        const char* json;
        bool classNotFound;
    };
    // Only the unknown class is expected to raise EClassNotFound. An unknown band type, a link to
    // a missing band, a zero paper width, truncated JSON and a top-level array must each raise
    // ETextError.
    const Case cases[] = {
        {R"({"pages": [{"objects": [{"class": "TfrNoSuchView"}]}]})", true},
        {R"({"pages": [{"bands": [{"type": "sideways"}]}]})", false},
        {R"({"pages": [{"objects": [{"band": "none"}]}]})", false},
        {R"({"pages": [{"paper": {"width": 0}}]})", false},
        {R"({"pages": [)", false},
        {R"([1, 2])", false},
    };
    for (const Case& c : cases) {
        TfrReport report;
        try {
            report.loadFromJson(c.json);
            ADD_FAILURE() << c.json << " loaded";
        } catch (const EClassNotFound&) {
            EXPECT_TRUE(c.classNotFound) << c.json;
        } catch (const ETextError&) {
            EXPECT_FALSE(c.classNotFound) << c.json;
        }
    }
    TfrReport report;
    EXPECT_THROW(report.loadFromFile(":/no/such/template.json"), ETextError);
}

TEST(ReportLayout, enterRectHandlerSeesTheObjectWhereItWillPrintOnTheSheet)
{
    // A box that reaches down to a fixed line of the sheet, whatever band
    // rows came before it.
    TCountingDataset rows("rows", 3);
    // Three rows of 50 fill 36..186. Box's band follows, and its memo sits 5 into that band.
    TCountingDataset one("one", 1);
    TfrReport report;
    report.addDataset(&rows);
    report.addDataset(&one);
    report.loadFromJson(page({band("Row", "masterData", 100, 50, R"("dataset": "rows")"),
                              band("Box", "masterData", 300, 20, R"("dataset": "one")")},
                             {memo("Row", 80, 100, 100, 20, "r"), memo("Box", 80, 305, 600, 20, "")}));
    std::vector<int> seen;
    report.setOnEnterRect([&](TfrView& view) {
        if (view.name() != "Box") return;
        // The handler sees the copy already at its sheet y (191). It sets the height so the bottom
        // lands at 1014: 1014 - 191 = 823.
        seen.push_back(view.y());
        view.setHeight(1014 - view.y());
    });
    report.prepareReport();
    // Three rows of 50 from 36, then the box 5 units into its band.
    EXPECT_EQ(seen, (std::vector<int>{36 + 150 + 5}));
    const auto& box = report.preparedPage(0).objects.back();
    EXPECT_EQ(box->y(), 191);
    EXPECT_EQ(box->y() + box->height(), 1014);
}

namespace {

// An add-in that prints whatever its handler gave it.
class TStripView : public TfrView {
public:
    // start is -1 until the enter-rect handler sets it.
    int start = -1;
    QString className() const override { return QStringLiteral("TStripView"); }
    void assign(const TfrView& source) override
    {
        TfrView::assign(source);
        // assign copies start along with the base state, so a copy made from a TStripView carries
        // the handler's value. The cast assumes the source is a TStripView.
        start = static_cast<const TStripView&>(source).start;
    }
};

}  // namespace

TEST(ReportLayout, placeholderMemoReplacedByAnAddInPrintsTheAddInOncePerRecord)
{
    // Registering the class lets frCreateObject build a TStripView from its name.
    frRegisterObject("TStripView", [] { return std::make_unique<TStripView>(); });
    TCountingDataset events("events", 4);
    TfrReport report;
    report.addDataset(&events);
    report.loadFromJson(page({band("Strips", "masterData", 68, 300, R"("dataset": "events")")},
                             {memo("memoEventStrip", 56, 104, 676, 260, "", R"("frame": {"sides": "TLBR", "width": 2, "color": 255})")}));
    // What a report form does with a placeholder: hide it, put a drawn
    // object of its band, bounds and frame on the page.
    TfrView* placeholder = report.findObject("MEMOEVENTSTRIP");
    // The hidden placeholder stays in the template. The strip takes its band, bounds and frame, so
    // it prints once per record in the placeholder's place.
    placeholder->setVisible(false);
    auto strip = frCreateObject(TfrView::kTypeAddIn, "TStripView");
    strip->setName("EventStripGraphic");
    strip->setBand(placeholder->band());
    strip->setBounds(placeholder->x(), placeholder->y(), placeholder->width(), placeholder->height());
    strip->setFrame(placeholder->frame());
    report.page(report.pageOf(placeholder))->addObject(std::move(strip));

    report.setOnEnterRect([&](TfrView& view) {
        // start is 10 times the record index, so each record leaves its own mark: 0, 10, 20, 30.
        if (view.name() == "EventStripGraphic") static_cast<TStripView&>(view).start = events.cursor * 10;
    });
    report.prepareReport();
    // Bands of 300 from 36 fit three per sheet (936). The fourth would end at 1236, which is past
    // 1027.
    ASSERT_EQ(report.preparedPageCount(), 2) << "four bands of 300 do not fit on one sheet";
    std::vector<int> starts;
    for (int s = 0; s < report.preparedPageCount(); ++s)
        for (const auto& view : report.preparedPage(s).objects) {
            EXPECT_EQ(view->name(), "EventStripGraphic") << "the hidden placeholder does not print";
            EXPECT_EQ(view->frame(), placeholder->frame());
            starts.push_back(static_cast<TStripView&>(*view).start);
        }
    EXPECT_EQ(starts, (std::vector<int>{0, 10, 20, 30}));
}

// Rich sits 10 into a stretching band 40 high. Six expanded lines must push After below 76, to 36
// + 10 + the rich text's needed height.
TEST(ReportLayout, richTextGrowsItsStretchingBandAndExpandsVariablesUnlessToldNot)
{
    for (bool expand : {true, false}) {
        TfrReport report;
        report.loadFromJson(page({band("Conclusion", "masterData", 600, 40, R"("stretch": true)"), band("After", "masterData", 700, 20)},
                                 {QStringLiteral(R"({"class": "TfrRichView", "name": "Rich", "x": 85, "y": 610, "w": 300, "h": 18,
                                     "stretch": true, "expandVariables": %1, "text": "[first]"})").arg(expand ? "true" : "false"),
                                  memo("After", 80, 700, 100, 20, "a")}));
        report.setOnGetValue([](const QString& name, QVariant& value) {
            if (name == "first") value = QStringLiteral("uno\ndos\ntres\ncuatro\ncinco\nseis");
        });
        report.prepareReport();
        const auto& objects = report.preparedPage(0).objects;
        ASSERT_EQ(objects.size(), 2u);
        const auto& rich = static_cast<const TfrRichView&>(*objects[0]);
        if (expand) {
            EXPECT_TRUE(rich.richText().startsWith("uno"));
            EXPECT_GT(objects[1]->y(), kTop + 40) << "six lines need more than the design height";
            EXPECT_EQ(objects[1]->y(), kTop + 10 + rich.neededHeight());
        } else {
            // With expansion off, the text is left as typed, the band keeps 40, and After stays at
            // 36 + 40.
            EXPECT_EQ(rich.richText(), "[first]") << "printed as typed";
            EXPECT_EQ(objects[1]->y(), kTop + 40);
        }
    }
}

// A conclusion of eighty lines in its framed box: it starts where its band
// stands and goes on on the next sheets, every line shown once and in order
// in the preview; each sheet's part of it stays inside a closed box, above
// the footer and above a signature that stands on the first sheet.
TEST(ReportLayout, growingTextInABandThatMayBreakGoesOnOnTheNextSheetsWhole)
{
    QStringList lines;
    // Two-digit numbers give each line a distinct, ordered text, for example "Linea 01 de la
    // conclusion".
    for (int i = 1; i <= 80; ++i) lines << QStringLiteral("Linea %1 de la conclusion").arg(i, 2, 10, QLatin1Char('0'));
    // The signature at y 900 lies in no band, so it prints only on the first sheet, and the text
    // there must end above it.
    for (bool signature : {false, true}) {
        QStringList objects{memo("Data", 80, 100, 100, 20, "datos"),
                            memo("Box", 76, 505, 600, 50, {}, R"("stretch": true, "frame": {"sides": "TLR", "width": 1})"),
                            memo("Title", 80, 510, 100, 16, "Conclusiones"),
                            QStringLiteral(R"({"class": "TfrRichView", "name": "Text", "x": 85, "y": 530, "w": 580, "h": 18,
                                "stretch": true, "expandVariables": false, "text": ""})"),
                            memo("Foot", 600, 1000, 100, 20, "Hoja [PAGE#]")};
        if (signature) objects << memo("Sign", 460, 900, 250, 80, "Firma");
        TfrReport report;
        // Data fills 36..436, so Conclusion starts at 436 and its Text, 30 into it, starts at 466.
        report.loadFromJson(page({band("Data", "masterData", 100, 400),
                                  band("Conclusion", "masterData", 500, 60, R"("stretch": true, "canBreak": true)"),
                                  band("Footer", "pageFooter", 1000, 28)},
                                 objects));
        // Expansion is off, so the eighty lines load as they are.
        static_cast<TfrRichView*>(report.findObject("Text"))->loadRichText(lines.join('\n').toUtf8());
        report.prepareReport();
        ASSERT_GE(report.preparedPageCount(), 2) << "signature " << signature;

        QStringList shown;
        for (int s = 0; s < report.preparedPageCount(); ++s)
            for (const QString& text : previewtext::shownTexts(report.preparedPage(s)))
                if (text.startsWith(QLatin1String("Linea"))) shown << text.trimmed();
        // All sheets' shown lines, taken together, must equal the eighty lines once each and in
        // order: none lost at a break and none repeated.
        EXPECT_EQ(shown, lines) << "signature " << signature;

        // 1027 is the bottom margin, the footer 28 above it.
        const int footer = 1027 - 28;
        for (int s = 0; s < report.preparedPageCount(); ++s) {
            const TfrView* box = nullptr;
            const TfrView* text = nullptr;
            for (const auto& view : report.preparedPage(s).objects) {
                if (view->name() == "Box") box = view.get();
                if (view->name() == "Text") text = view.get();
            }
            ASSERT_TRUE(box && text) << "sheet " << s;
            if (s == 0) EXPECT_EQ(text->y(), kTop + 400 + 30) << "the text starts where its band stands";
            else EXPECT_EQ(box->y(), kTop) << "it goes on at the top of the next sheet";
            // The text part on a sheet ends above the footer at 999, or above the signature at 900
            // on the first sheet when one is present.
            EXPECT_LE(text->y() + text->height(), signature && s == 0 ? 900 : footer) << "sheet " << s;
            EXPECT_LE(box->y(), text->y());
            EXPECT_GE(box->y() + box->height(), text->y() + text->height()) << "the box holds its part of the text";
            EXPECT_LE(box->y() + box->height(), footer);
            // Box is designed with sides TLR, but each sheet's part is expected to be closed on
            // every side.
            EXPECT_EQ(box->frame().sides, frsAll) << "the box closes on every sheet";
        }
    }
}

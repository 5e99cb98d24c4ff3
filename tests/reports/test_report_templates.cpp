// The report templates against their design tables: pages, bands with
// their datasets, and the objects that carry a name, a text, a font or a
// frame the report forms and the reader rely on.
#include "reports/engine/TfrBand.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrPage.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrTextLayout.h"
#include "reports/forms/ReportForms.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// One row of a template's expected design for one object, looked up by name. Position and size are
// always checked. The text column decides whether the object is also checked as a memo: nullptr
// skips it, while an empty string still requires a memo whose text is empty.
struct TObjectRow {
    const char* templ;
    const char* name;
    int x, y, w, h;
    const char* text;  // nullptr: not a memo (or text not checked)
    double size;       // 0: not checked
    // Only read when size is above zero, so rows with size 0 carry false as filler.
    bool bold;
    // Compared as a whole bit set against the view's frame sides, so 0 demands that no side is
    // framed; it does not mean unchecked.
    int frame;  // TfrFrameSide bits
};

// Shorthands for the frame column: all four sides, all but the bottom, all but the top, and left
// and right only.
constexpr int TLBR = frsAll;
constexpr int TLR = frsTop | frsLeft | frsRight;
constexpr int LBR = frsLeft | frsBottom | frsRight;
constexpr int LR = frsLeft | frsRight;

// The same name may stand in several templates with different bounds, for example Memo88 in ergo13
// and ergo12. Each row loads its own template, so rows do not depend on one another.
const TObjectRow kObjects[] = {
    {"ergo13", "Memo33", 75, 49, 636, 124, "", 0, false, TLBR},
    {"ergo13", "PictureLogo", 87, 61, 100, 100, nullptr, 0, false, 0},
    {"ergo13", "MemoInstitutionName", 195, 61, 504, 28, "[institution/name]", 18, true, 0},
    {"ergo13", "MemoDepartment", 195, 97, 504, 20, "[institution/department]", 12, false, 0},
    {"ergo13", "MemoOtherData", 195, 129, 504, 32, "[institution/data]", 10, false, 0},
    {"ergo13", "Memo227", 78, 393, 636, 45, "", 0, false, TLBR},
    {"ergo13", "Memo73", 77, 484, 636, 116, "", 0, false, TLBR},
    {"ergo13", "Memo88", 77, 615, 636, 53, "", 0, false, TLR},
    {"ergo13", "RichTextConclusion", 85, 646, 620, 18, nullptr, 0, false, 0},
    {"ergo13", "Memo230", 77, 647, 636, 27, "", 0, false, LBR},
    {"ergo13", "PictureSign", 460, 948, 250, 80, nullptr, 0, false, 0},
    {"ergo13", "memoBPMTrend", 104, 632, 284, 132, "", 0, false, 0},
    {"ergo13", "memoMETSTrend", 430, 633, 284, 132, "", 0, false, 0},
    {"ergo13", "memoBPTrend", 104, 768, 284, 132, "", 0, false, 0},
    {"ergo13", "memoDPTrend", 428, 768, 284, 132, "", 0, false, 0},
    {"ergo13", "MemoSTTrend0", 116, 108, 272, 100, "", 0, false, 0},
    {"ergo13", "MemoSTTrend6", 440, 108, 272, 100, "", 0, false, 0},
    {"ergo13", "MemoSTTrend12", 116, 732, 272, 100, "", 0, false, 0},
    {"ergo13", "MemoSTSlopeTrend11", 440, 628, 272, 100, "", 0, false, 0},
    {"ergo13", "memoBeatAverage", 132, 148, 72, 108, "", 0, false, TLBR},
    {"ergo13", "memoEventStrip", 56, 104, 676, 808, "", 0, false, TLBR},
    {"ergo13", "MemoFullDisclosure", 72, 104, 644, 828, "", 0, false, TLBR},
    {"ergo12", "Memo88", 77, 587, 636, 328, "", 0, false, TLBR},
    {"ergo12", "RichTextConclusion", 85, 619, 620, 289, nullptr, 0, false, 0},
    {"ergo12", "PictureSign", 475, 948, 250, 80, nullptr, 0, false, 0},
    {"ergo12", "MemoSTTrend0", 116, 115, 274, 125, "", 0, false, 0},
    {"ergo12", "MemoSTTrend11", 442, 765, 274, 125, "", 0, false, 0},
    {"ergo12", "MemoSTSlopeTrend6", 435, 115, 269, 126, "", 0, false, 0},
    {"ergo12", "memoEventStrip", 56, 128, 676, 388, "", 0, false, TLBR},
    {"ecg", "Memo33", 20, 20, 1022, 77, "", 0, false, TLBR},
    {"ecg", "MemoInstitutionName", 121, 22, 404, 23, "[institution/name]", 16, true, 0},
    {"ecg", "Memo125", 535, 52, 320, 14, "Paciente: [demo/patient/name] [demo/patient/surname]", 9, true, 0},
    {"ecg", "Memo130", 865, 24, 171, 11, "[ecgDescription]", 8, true, 0},
    {"ecg", "Memo5", 866, 40, 140, 9, "[PR_INTERVAL]", 7, false, 0},
    {"ecg", "Memo16", 866, 81, 140, 9, "[bloodPressure]", 7, false, 0},
    {"ecg", "MemoEcgStrip", 20, 98, 1022, 518, "", 0, false, LR},
    {"ecg", "memoSignalReference", 928, 606, 112, 10, "25 mm/seg - 10 mm/mV", 7, false, 0},
    {"ecg", "MemoECGReference", 20, 617, 1022, 36, "", 0, false, TLBR},
    {"ecg", "Shape1", 400, 618, 256, 34, nullptr, 0, false, TLBR},
    {"ecg", "Memo3", 20, 653, 1022, 83, "Conclusiones", 8, true, TLBR},
    {"ecg", "PictureSign", 786, 655, 250, 80, nullptr, 0, false, 0},
    {"ecg", "Memo24", 805, 718, 200, 16, "[demo/doctorName]", 9, false, 0},
    {"ecg", "Memo7", 25, 20, 345, 256, "", 0, false, TLBR},
    {"ecg", "Memo21", 181, 159, 140, 9, "[bloodPressure]", 7, false, 0},
    {"ecg", "MemoEcgCard", 370, 20, 345, 256, "", 0, false, TLBR},
    {"ecg", "Memo22", 601, 265, 112, 10, "15 mm/seg - 6 mm/mV", 7, false, 0},
};

// A band's expected vertical place and height, and the name of the dataset it iterates. An empty
// dataset is compared as an empty string, so such a band must name none.
struct TBandRow {
    const char* templ;
    const char* name;
    int y, height;
    const char* dataset;
};

const TBandRow kBands[] = {
    {"ergo13", "ReportTitle1", 34, 140, ""},
    {"ergo13", "MasterData1", 213, 169, "dataSummary"},
    {"ergo13", "DatosMaestros3", 446, 158, "dataSummary"},
    {"ergo13", "DatosMaestros4", 606, 72, ""},
    {"ergo13", "bandStageTableGenericDetail", 144, 16, "dataStageTable"},
    {"ergo13", "bandStageTableTreadmillDetail", 236, 16, "dataStageTable"},
    {"ergo13", "bandStageTableErgometerHeader", 276, 44, ""},
    {"ergo13", "bandSTSlopeTableDetail", 536, 16, "dataStageTable"},
    {"ergo13", "bandGraphics", 592, 316, "dataSummary"},
    {"ergo13", "bandSTGraphic", 68, 776, "dataSummary"},
    {"ergo13", "DatosMaestros2", 148, 112, "dataLeadTable"},
    {"ergo13", "DatosMaestros5", 68, 848, "dataEventStrips"},
    {"ergo13", "DatosMaestros6", 68, 868, "dataFullDisclosureSegments"},
    {"ergo12", "ReportTitle1", 2, 140, ""},
    {"ergo12", "DatosMaestros4", 581, 104, ""},
    {"ergo12", "DatosMaestros5", 96, 428, "dataEventStrips"},
};

// The caller owns the returned report.
std::unique_ptr<TfrReport> load(const char* name)
{
    return reportforms::loadTemplate(name);
}

}  // namespace

// Bounds are compared as QRect(x, y, w, h). For Memo33 in ergo13, that is left 75 and top 49, with
// right 75+636-1 = 710 and bottom 49+124-1 = 172.
TEST(ReportTemplates, objectsStandWhereTheDesignPutsThem)
{
    for (const TObjectRow& row : kObjects) {
        auto report = load(row.templ);
        const TfrView* view = report->findObject(QLatin1String(row.name));
        // Ends the test at the first missing object, since every line below dereferences the view.
        ASSERT_NE(view, nullptr) << row.templ << " " << row.name;
        EXPECT_EQ(view->name(), QLatin1String(row.name)) << "names keep their case";
        EXPECT_EQ(view->bounds(), QRect(row.x, row.y, row.w, row.h)) << row.templ << " " << row.name;
        EXPECT_EQ(view->frame().sides, row.frame) << row.templ << " " << row.name;
        // Rows without text stop here, after position, size and frame.
        if (!row.text) continue;
        // The cast yields null for any object that is not a memo, and the assertion then ends the
        // test.
        const auto* memo = dynamic_cast<const TfrMemoView*>(view);
        ASSERT_NE(memo, nullptr) << row.name;
        EXPECT_EQ(memo->text(), QString::fromUtf8(row.text)) << row.templ << " " << row.name;
        // Font checks run only for rows that give a size, and each of those rows expects Arial.
        if (row.size > 0) {
            EXPECT_EQ(memo->font().size, row.size) << row.name;
            EXPECT_EQ(memo->font().bold, row.bold) << row.name;
            EXPECT_EQ(memo->font().name, "Arial") << row.name;
        }
    }
}

// Only the band's vertical place and height are checked, together with the dataset name it
// iterates.
TEST(ReportTemplates, bandsIterateTheirDatasets)
{
    for (const TBandRow& row : kBands) {
        auto report = load(row.templ);
        const auto* band = dynamic_cast<const TfrBand*>(report->findObject(QLatin1String(row.name)));
        ASSERT_NE(band, nullptr) << row.templ << " " << row.name;
        EXPECT_EQ(band->y(), row.y) << row.name;
        EXPECT_EQ(band->height(), row.height) << row.name;
        EXPECT_EQ(band->dataset(), QLatin1String(row.dataset)) << row.name;
    }
}

// Checks page counts, page orientation and margins. It then checks the object names that must
// exist in each template, and those that only one of the ergo templates holds.
TEST(ReportTemplates, pagesAndTheNamesTheFormsLookUp)
{
    auto ergo13 = load("ergo13");
    auto ergo12 = load("ergo12");
    auto ecg = load("ecg");
    EXPECT_EQ(ergo13->pageCount(), 7);
    EXPECT_EQ(ergo12->pageCount(), 7);
    // An assertion rather than an expectation, because the next line reads page(1).
    ASSERT_EQ(ecg->pageCount(), 2);
    EXPECT_TRUE(ecg->page(0)->landscape);
    EXPECT_FALSE(ecg->page(1)->landscape);
    EXPECT_EQ(ergo13->page(5)->margins.left, 54);
    EXPECT_EQ(ergo13->page(5)->margins.right, 18);
    EXPECT_TRUE(ergo13->page(0)->ignoresMargins);
    for (TfrReport* report : {ergo13.get(), ergo12.get()}) {
        for (const char* name : {"bandStageTableGenericHeader", "bandStageTableGenericDetail", "bandStageTableTreadmillHeader",
                                 "bandStageTableTreadmillDetail", "bandStageTableErgometerHeader", "bandStageTableErgometerDetail",
                                 "bandSTTableHeader", "bandSTTableDetail", "bandSTSlopeTableHeader", "bandSTSlopeTableDetail",
                                 "bandGraphics", "memoBPMTrend", "memoBPTrend", "memoMETSTrend", "memoDPTrend", "memoBeatAverage",
                                 "Memo88", "RichTextConclusion", "DatosMaestros5", "memoEventStrip", "MemoFullDisclosure",
                                 "PictureLogo", "PictureSign"})
            EXPECT_NE(report->findObject(QLatin1String(name)), nullptr) << name;
        // Indices 0 to 11 in both ergo templates; for i = 11 the names are MemoSTTrend11 and
        // MemoSTSlopeTrend11. Index 12 is checked apart below, because only ergo13 has it.
        for (int i = 0; i < 12; ++i) {
            EXPECT_NE(report->findObject(QStringLiteral("MemoSTTrend%1").arg(i)), nullptr);
            EXPECT_NE(report->findObject(QStringLiteral("MemoSTSlopeTrend%1").arg(i)), nullptr);
        }
    }
    EXPECT_NE(ergo13->findObject(QStringLiteral("MemoSTTrend12")), nullptr);
    EXPECT_NE(ergo13->findObject(QStringLiteral("Memo230")), nullptr);
    EXPECT_EQ(ergo12->findObject(QStringLiteral("MemoSTTrend12")), nullptr) << "twelve leads: no CM5 chart";
    EXPECT_EQ(ergo12->findObject(QStringLiteral("MemoSTSlopeTrend12")), nullptr);
    EXPECT_EQ(ergo12->findObject(QStringLiteral("Memo230")), nullptr);
    EXPECT_EQ(ergo12->findObject(QStringLiteral("[STLEVEL_PER_STAGE(12)]")), nullptr);
    // memoEcgStrip and memoEcgReference differ only in case from MemoEcgStrip and MemoECGReference
    // in kObjects. Both spellings are expected to be found in ecg.
    for (const char* name : {"memoEcgStrip", "memoEcgReference", "memoEcgCard", "PictureLogo", "CardLogo", "PictureSign",
                             "RichTextConclusion", "CardTextConclusion"})
        EXPECT_NE(ecg->findObject(QLatin1String(name)), nullptr) << name;
}

// The rules between a table's column titles reach its first row: every
// vertical rule of a title band runs to the band's bottom, where the rows
// start.
TEST(ReportTemplates, tableTitleRulesRunToTheFirstRow)
{
    for (const char* templ : {"ergo13", "ergo12"}) {
        auto report = load(templ);
        for (const char* name : {"bandStageTableGenericHeader", "bandStageTableTreadmillHeader", "bandStageTableErgometerHeader",
                                 "bandSTTableHeader", "bandSTSlopeTableHeader"}) {
            const auto* band = dynamic_cast<const TfrBand*>(report->findObject(QLatin1String(name)));
            ASSERT_NE(band, nullptr) << templ << " " << name;
            int rules = 0;
            // Only the second page's objects are scanned, so each title band is expected there. A
            // band placed on another page counts no rules and fails the check below.
            for (const auto& view : report->page(1)->objects()) {
                // A vertical rule is taken as a line object of zero width attached to this very
                // band.
                if (view->band() != band || view->objectType() != TfrView::kTypeLine || view->width() != 0) continue;
                ++rules;
                // Example: bandStageTableErgometerHeader in ergo13 starts at 276 and is 44 high.
                // Each of its rules must therefore end at 276 + 44 = 320.
                EXPECT_EQ(view->y() + view->height(), band->y() + band->height()) << templ << " " << view->name().toStdString();
            }
            // Keeps a band with no rules from passing without any check.
            EXPECT_GT(rules, 0) << templ << " " << name;
        }
    }
}

// A stage's name over its column of averaged beats reads whole in every
// language: left-top, broken into lines that fit the box.
TEST(ReportTemplates, stageNamesOverTheAveragedBeatsWrapInsideTheirBox)
{
    for (const char* templ : {"ergo13", "ergo12"}) {
        for (const char* stage : {"1º Recuperación", "1º Recuperação", "1º Recupero", "Recovery 1", "Esfuerzo 10"}) {
            // Reloaded for each stage name, because the setText below replaces "[stageName]". The
            // search that follows looks for that exact text, so a report reused from the previous
            // stage would no longer yield a caption.
            auto report = load(templ);
            TfrMemoView* caption = nullptr;
            // If more than one memo on this page holds "[stageName]", the last one met is the one
            // tested.
            for (const auto& view : report->page(4)->objects()) {
                auto* memo = dynamic_cast<TfrMemoView*>(view.get());
                if (memo && memo->text() == QLatin1String("[stageName]")) caption = memo;
            }
            ASSERT_NE(caption, nullptr) << templ;
            caption->setText(QString::fromUtf8(stage));
            const std::vector<TfrTextLine> lines = caption->layout();
            // Glyphs may reach into the box's rule, half a unit inside its edge.
            const frtext::TMetrics m = frtext::metrics(caption->font());
            QStringList read;
            for (const TfrTextLine& line : lines) {
                EXPECT_GE(line.x, 0) << templ << " " << stage;
                EXPECT_LE(line.x + line.width, caption->width()) << templ << " " << stage;
                EXPECT_GE(line.y, 0) << templ << " " << stage;
                // The half-unit allowance applies at the bottom only. Left, right and top must
                // stay strictly inside the box.
                EXPECT_LE(line.y + m.ascent + m.descent, caption->height() + 0.5) << templ << " " << stage;
                read << line.text;
            }
            // Rejoining the lines with single blanks gives back the stage name only if every break
            // fell on a blank and dropped just that blank. "Recovery 1" split as "Recovery" and
            // "1" rejoins unchanged, whereas a break inside "Recuperación" would add a blank.
            EXPECT_EQ(read.join(QLatin1Char(' ')).toStdString(), stage) << templ << ": broken between words only";
        }
    }
}

// The stage table view and the stage summary editor: rows and cells against
// the study's per-stage results, ramp and stage captions, the maxima panel,
// a stage edited through the editor and saved, and the editor's checks.
#include "ReviewFixture.h"

#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "engine/TErgoResultSet.h"
#include "engine/TValue.h"
#include "engine/TValueArray.h"
#include "review/StageTables.h"
#include "review/TFormSummaryEdit.h"
#include "review/TFrameTableView.h"
#include "signal/TRawFileSignal.h"
#include "platform/base/FloatFormat.h"
#include "platform/i18n/Translation.h"
#include "platform/qt/QtNumbers.h"
#include "support/Built.h"
#include "support/KillAtChange.h"
#include "support/ShownRounding.h"
#include "support/qt/DesktopLocale.h"
#include "support/qt/UserNumbers.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace stagetables;

namespace {

TValueArray* array(TErgoStudy* study, const std::string& name)
{
    return static_cast<TValueArray*>(study->results->getResult(name.c_str()));
}

double single(TErgoStudy* study, const char* name)
{
    return static_cast<TValue*>(study->results->getResult(name))->value;
}

QString cell(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString("<none>");
}

int column(QTableWidget* table, const QString& caption)
{
    for (int c = 0; c < table->columnCount(); ++c)
        if (table->horizontalHeaderItem(c)->text() == caption) return c;
    return -1;
}

TErgoProtocol protocolOf(int mode, std::initializer_list<std::pair<int, bool>> stages)
{
    TErgoProtocol p;
    p.setMode(mode);
    for (const auto& [phase, visible] : stages) {
        TErgoProtocolStage* s = p.insertStage(p.getStageCount());
        s->setPhase(phase);
        s->setStageVisible(visible);
        s->setDuration(60);
    }
    return p;
}

}  // namespace

TEST(StageRows, captionsCountPerPhaseAndRampListsOnlyVisibleStages)
{
    using S = TErgoProtocolStage;
    const TErgoProtocol staged =
        protocolOf(TErgoProtocol::STAGE, {{S::REST, true}, {S::REST, false}, {S::EXERCISE, true}, {S::RECOVERY, true}});
    std::vector<TStageRow> rows = stageRows(staged);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].caption, QString::fromUtf8("1º Reposo"));
    EXPECT_EQ(rows[1].caption, QString::fromUtf8("2º Reposo"));
    EXPECT_EQ(rows[2].caption, QString::fromUtf8("1º Esfuerzo"));
    EXPECT_EQ(rows[3].caption, QString::fromUtf8("1º Recuperación"));

    const TErgoProtocol ramp = protocolOf(
        TErgoProtocol::RAMP, {{S::REST, true}, {S::EXERCISE, false}, {S::EXERCISE, false}, {S::EXERCISE, true}});
    rows = stageRows(ramp);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].stage, 3);
    EXPECT_EQ(rows[1].caption, "Esfuerzo");
}

TEST(StageTexts, cellsAndMaximaReadAsTheTablesShowThem)
{
    EXPECT_EQ(pressureText(120.9, 80.2), "121/80");
    EXPECT_EQ(pressureText(120, 0), "");
    EXPECT_EQ(pressureText(0, 80), "");
    EXPECT_EQ(durationText(4500), "75:00");
    EXPECT_EQ(durationText(59.9), "00:59");
    EXPECT_EQ(metsText(0), "");
    EXPECT_EQ(bpmText(0), "0");
    EXPECT_EQ(doubleProductText(-1), "");
    EXPECT_EQ(stText(0), userNumber("0.0"));
    EXPECT_EQ(shownLeads(13, false).size(), 12u);
    EXPECT_EQ(shownLeads(13, true).back(), 12);

    TErgoResultSet results;
    setValue(results, "MAX_BPM", 150);
    EXPECT_EQ(maximaTexts(results).maxBpm, " 150");
    setValue(results, "PREDICTED_MAX_BPM", 180);
    setValue(results, "PREDICTED_SUBMAX_BPM", 153);
    const TMaximaTexts t = maximaTexts(results);
    EXPECT_EQ(t.maxBpm, " 150  (83%/98%)");
    EXPECT_EQ(t.predicted, " 180 / 153");
    EXPECT_EQ(t.maxSys, " -");
}

// A stage's start and duration keep their whole minutes past the hour, and a
// percentage of the predicted rate is a figure or "-", whatever is stored.
TEST(StageTexts, timesPastAnHourAndSharesOfHugeRatesStayFigures)
{
    const std::pair<double, const char*> times[] = {
        {3599, "59:59"},       {4200, "70:00"},         {86400, "1440:00"}, {3e9, "50000000:00"},
        {1e12, "16666666666:40"}, {-90, "00:00"},
    };
    for (const auto& [seconds, shown] : times) EXPECT_EQ(durationText(seconds), shown) << seconds;

    const struct {
        double value, of;
        const char* shown;
    } shares[] = {
        {150, 180, "83"},  {1e307, 1e307, "100"},      {1e307, 0.05, "-"},
        {150, 0, "-"},     {150, -1, "-"},             {std::numeric_limits<double>::max(), 1e-300, "-"},
    };
    for (const auto& c : shares) EXPECT_EQ(percentText(c.value, c.of), c.shown) << c.value << " of " << c.of;

    TErgoResultSet results;
    setValue(results, "MAX_BPM", 1e307);
    setValue(results, "PREDICTED_MAX_BPM", 1e307);
    setValue(results, "PREDICTED_SUBMAX_BPM", 0.05);
    EXPECT_EQ(maximaTexts(results).maxBpm, " " + formatUserFixed(1e307, 0) + "  (100%/-)");
}

TEST(StageTexts, aStoredValueReadsAsTheReportPrintsIt)
{
    for (const TShownRounding& c : kShownRounding) {
        SCOPED_TRACE(c.printed);
        const QString page = formatUserPicture(pictureOf(c.decimals), c.value);
        if (c.decimals == 0) {
            EXPECT_EQ(bpmText(c.value), page);
            TErgoResultSet results;
            setValue(results, "MAX_DP", c.value);
            setValue(results, "MAX_SYS_BP", c.value);
            if (c.value > 0) {
                EXPECT_EQ(doubleProductText(c.value), page);
                EXPECT_EQ(pressureText(c.value, c.value), page + "/" + page);
                EXPECT_EQ(maximaTexts(results).maxDp, " " + page);
                EXPECT_EQ(maximaTexts(results).maxSys, " " + page);
            }
        } else if (c.decimals == 1) {
            EXPECT_EQ(stText(c.value), page);
            EXPECT_EQ(parameterText(c.value, "km/h"), page + " km/h");
            if (c.value > 0) {
                EXPECT_EQ(metsText(c.value), page);
            }
        }
    }
}

TEST(StageTexts, writingBeyondAnArrayGrowsItAndMaximaFollowDown)
{
    TErgoResultSet results;
    setPerStage(results, "BPM_PER_STAGE", 0, 90);
    setPerStage(results, "BPM_PER_STAGE", 1, 150);
    setPerStage(results, "BPM_PER_STAGE", 4, 120);
    EXPECT_EQ(perStage(results, "BPM_PER_STAGE", 3), 0);
    EXPECT_EQ(perStage(results, "BPM_PER_STAGE", 9), 0);
    recomputeMaximum(results, "BPM_PER_STAGE", "MAX_BPM");
    EXPECT_EQ(value(results, "MAX_BPM"), 150);
    setPerStage(results, "BPM_PER_STAGE", 1, 100);
    recomputeMaximum(results, "BPM_PER_STAGE", "MAX_BPM");
    EXPECT_EQ(value(results, "MAX_BPM"), 120);
    for (int s = 0; s < 5; ++s) setPerStage(results, "BPM_PER_STAGE", s, -3);
    recomputeMaximum(results, "BPM_PER_STAGE", "MAX_BPM");
    EXPECT_EQ(value(results, "MAX_BPM"), 0);
}

class StageTableView : public reviewtest::TReviewFixture {
protected:
    void SetUp() override
    {
        TReviewFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ErgoDatabase->setConfig("workingUnits/treadmillSpeed", "km/h");
        ErgoDatabase->setConfig("workingUnits/treadmillIncline", "%");
        build();
    }
    void TearDown() override
    {
        view.reset();
        delete FormSummaryEdit;
        FormSummaryEdit = nullptr;
        TReviewFixture::TearDown();
    }
    void build()
    {
        view = std::make_unique<TFrameTableView>(nullptr, study->protocol, study);
        view->resize(1000, 500);
        view->show();
        view->showGeneralTable();
    }
    void selectRow(int row) { view->lvGeneral->selectRow(row); }
    // As the next start opens the study.
    void reopenInFreshDatabase()
    {
        view.reset();
        startAgain();
    }

    std::unique_ptr<TFrameTableView> view;
};

TEST_F(StageTableView, rowsShowTheStudysResultsOfEachStage)
{
    QTableWidget* table = view->lvGeneral;
    const int stages = study->protocol->getStageCount();
    ASSERT_GT(stages, 3);
    ASSERT_EQ(table->rowCount(), stages);
    EXPECT_TRUE(table->isVisible());
    EXPECT_FALSE(view->lvSTLevel->isVisible());
    const int bpm = column(table, "FC (ppm)");
    const int bp = column(table, "PAS/PAD (mmHg)");
    const int speed = column(table, "Velocidad");
    ASSERT_GE(speed, 0);
    int pressures = 0;
    for (int s = 0; s < stages; ++s) {
        EXPECT_EQ(cell(table, s, bpm), QString::asprintf("%.0f", perStage(*study->results, "BPM_PER_STAGE", s)));
        const double sys = perStage(*study->results, "SYS_BP_PER_STAGE", s);
        const double dia = perStage(*study->results, "DIA_BP_PER_STAGE", s);
        EXPECT_EQ(cell(table, s, bp), pressureText(sys, dia));
        if (sys > 0 && dia > 0) ++pressures;
        EXPECT_EQ(cell(table, s, speed),
                  formatUserFixed(study->protocol->getStage(s)->getParameter("speed", "km/h"), 1) + " km/h");
    }
    EXPECT_GT(pressures, 0) << "the demo study records pressures";
    EXPECT_EQ(cell(table, 0, 0), QString::fromUtf8("1º Reposo"));
    EXPECT_EQ(table->item(0, 0)->background().color(), QColor(204, 204, 204));

    // ST level: one column per lead after the caption and heart rate.
    view->btSTLevel->click();
    EXPECT_TRUE(view->lvSTLevel->isVisible());
    const int leads = static_cast<int>(shownLeads(study->signal->getChannelCount(), view->showCM5).size());
    EXPECT_EQ(view->lvSTLevel->columnCount(), 2 + leads);
    EXPECT_EQ(cell(view->lvSTLevel, 2, 2), stText(perStage(*study->results, stLevelName(0), 2)));
    EXPECT_EQ(view->lbMaxBPM->text().left(4), QString::asprintf(" %.0f", single(study, "MAX_BPM")).left(4));
}

TEST_F(StageTableView, selectingARowReportsTheStageStartInDays)
{
    QSignalSpy spy(view.get(), &TFrameStudyView::selectTime);
    selectRow(2);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(view->selectedTime, study->protocol->getStageStartTime(2) / 86400.0);
    // A refresh rebuilds the rows without raising the hook.
    view->refresh();
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(StageTableView, editWithoutASelectedStageOnlyAsks)
{
    view->ActionEdit->trigger();
    EXPECT_EQ(messages.texts(), QStringList{"Seleccione una etapa"});
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(StageTableView, stageEditIsWrittenBackSavedAndMaximaFollow)
{
    const int s = 3;
    const double oldMax = single(study, "MAX_BPM");
    selectRow(s);
    dialogs.expect([](QDialog& d) {
        d.findChild<QLineEdit*>("edDuration")->setText("02:30");
        d.findChild<QLineEdit*>("edSpeed")->setText("6.5");
        d.findChild<QLineEdit*>("edBPM")->setText("211");
        d.findChild<QLineEdit*>("edSysBP")->setText("150");
        d.findChild<QLineEdit*>("edComment")->setText("Disnea");
        auto* grid = d.findChild<QTableWidget*>("gridST");
        grid->item(0, 1)->setText("-1.5");
        return TScriptedDialogs::acceptThroughDialog(d);
    });
    // Double-click on the row runs the same edit as the button.
    view->ActionEdit->trigger();
    ASSERT_EQ(dialogs.shown(), QStringList{"FormSummaryEdit"});
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(single(study, "MAX_BPM"), 211);
    EXPECT_EQ(cell(view->lvGeneral, s, column(view->lvGeneral, "FC (ppm)")), "211");
    EXPECT_EQ(view->lvGeneral->selectedRanges().size(), 0) << "the rows were rebuilt";

    view.reset();
    reopen();
    EXPECT_EQ(study->protocol->getStage(s)->getDuration(), 150);
    EXPECT_NEAR(study->protocol->getStage(s)->getParameter("speed", "km/h"), 6.5, 1e-9);
    EXPECT_STREQ(study->protocol->getStage(s)->getComment(), "Disnea");
    EXPECT_EQ(array(study, "BPM_PER_STAGE")->values[s], 211);
    EXPECT_EQ(array(study, "DP_PER_STAGE")->values[s], 211 * 150);
    EXPECT_EQ(array(study, stLevelName(1))->values[s], -1.5);
    EXPECT_EQ(single(study, "MAX_BPM"), 211);

    // Lowering the only maximal value lowers the maximum to the next one.
    build();
    selectRow(s);
    dialogs.expect([](QDialog& d) {
        d.findChild<QLineEdit*>("edBPM")->setText("60");
        return TScriptedDialogs::acceptThroughDialog(d);
    });
    view->ActionEdit->trigger();
    EXPECT_LE(single(study, "MAX_BPM"), oldMax);
    EXPECT_EQ(array(study, "BPM_PER_STAGE")->values[s], 60);
}

// A test on a protocol an earlier build stored with loads up to the largest
// a double holds: the stage table and the stage's summary editor show a
// figure in kgm/min too (six times 1e308 W is past what a double holds;
// they once read "INF"), and the editor accepted without a change leaves
// the stage's load as stored.
TEST_F(StageTableView, aLoadStoredPastWhatItsUnitHolds_showsAFigureInEitherUnit)
{
    const double largest = std::numeric_limits<double>::max();
    const double loads[] = {1e308, largest, -1e308};
    view.reset();
    study->protocol->setType(TErgoProtocol::ERGOMETER);
    std::vector<int> loaded;
    for (int s = 0; s < study->protocol->getStageCount(); ++s) {
        TErgoProtocolStage* stage = study->protocol->getStage(s);
        if (stage->getPhase() != TErgoProtocolStage::EXERCISE) continue;
        stage->setParameter("workload", loads[loaded.size() % std::size(loads)], "watts");
        loaded.push_back(s);
    }
    ASSERT_GE(loaded.size(), std::size(loads));
    ErgoDatabase->saveStudy(study);
    const QRegularExpression noFigure(QStringLiteral("inf|nan"), QRegularExpression::CaseInsensitiveOption);
    for (const char* unit : {"kgm/min", "watts"}) {
        SCOPED_TRACE(unit);
        ErgoDatabase->setConfig("workingUnits/ergometerWorkload", unit);
        reopenInFreshDatabase();
        build();
        QTableWidget* table = view->lvGeneral;
        const int workload = column(table, "Carga de trabajo");
        ASSERT_GE(workload, 0);
        for (int s = 0; s < table->rowCount(); ++s) {
            const QString shown = cell(table, s, workload);
            EXPECT_FALSE(noFigure.match(shown).hasMatch()) << s << ": " << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QStringLiteral(" ") + unit)) << s << ": " << shown.toStdString();
        }
        for (int s : loaded) {
            selectRow(s);
            QString field;
            dialogs.expect([&](QDialog& d) {
                field = d.findChild<QLineEdit*>("edWorkload")->text();
                return TScriptedDialogs::acceptThroughDialog(d);
            });
            view->ActionEdit->trigger();
            EXPECT_FALSE(field.isEmpty()) << s;
            EXPECT_FALSE(noFigure.match(field).hasMatch()) << s << ": " << field.toStdString();
        }
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
        view.reset();
        reopen();
        for (size_t k = 0; k < loaded.size(); ++k)
            EXPECT_EQ(study->protocol->getStage(loaded[k])->getParameter("workload", "watts"),
                      loads[k % std::size(loads)]);
    }
}

// A stage edit the list of studies refuses whose study file cannot be put
// back (a failing disk): the study file keeps the stage and its results, as
// the next opening shows them, so the view keeps them too and says so.
TEST_F(StageTableView, aStageEditTheStudyFileKeeps_staysAsTheNextOpeningShowsIt)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    const int s = 3;
    // A conclusion the study holds and its list lacks (one the session
    // screen kept in the study when its save was refused): the stage's save
    // writes the list of studies too.
    study->demographics["conclusion"] = "Isquemia inducible";
    selectRow(s);
    const std::vector<std::string> told = toldByFailingChild(
        {{TFailedCall::Rename, 1, 1, EIO, "STUDIES"}, {TFailedCall::Rename, 2, 2, EIO, ".study"}}, [] {},
        [&] {
            dialogs.expect([](QDialog& d) {
                d.findChild<QLineEdit*>("edBPM")->setText("211");
                d.findChild<QLineEdit*>("edComment")->setText("Disnea");
                return TScriptedDialogs::acceptThroughDialog(d);
            });
            view->ActionEdit->trigger();
            return std::vector<std::string>{messages.texts().join("|").toStdString(),
                                            study->protocol->getStage(s)->getComment(),
                                            std::to_string(array(study, "BPM_PER_STAGE")->values[s]),
                                            cell(view->lvGeneral, s, column(view->lvGeneral, "FC (ppm)")).toStdString()};
        });
    ASSERT_EQ(told.size(), 4u);
    EXPECT_EQ(told[0], keptInTheStudyFileText());
    EXPECT_EQ(told[1], "Disnea");
    EXPECT_EQ(std::stod(told[2]), 211);
    EXPECT_EQ(told[3], "211");
    // The next start opens the study with them.
    reopenInFreshDatabase();
    EXPECT_STREQ(study->protocol->getStage(s)->getComment(), "Disnea");
    EXPECT_EQ(array(study, "BPM_PER_STAGE")->values[s], 211);
}

// A short view, as a small screen or the study window's lower pane leaves
// it, keeps every control of the maxima column whole: "Editar etapa" as high
// as its text needs (not 13 pixels that cut its "p" and "g"), each maximum
// and each page button; the column scrolls instead, in every language.
TEST_F(StageTableView, aShortViewKeepsTheEditButtonAndTheMaximaWhole)
{
    ASSERT_BUILT(built::catalogue("pt"));
    // A pane of the height the window leaves it, as a study window's lower
    // pane is: its layout gives the view that height, however much the view
    // would ask for.
    QWidget pane;
    auto* layout = new QVBoxLayout(&pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view.get());
    pane.show();
    struct TGiveBack {
        QWidget* view;
        ~TGiveBack() { view->setParent(nullptr); }
    } giveBack{view.get()};
    for (const char* language : {"es", "pt", "it", "en"}) {
        i18n::setLanguage(language);
        view->retranslate();
        for (const int height : {500, 300, 160}) {
            SCOPED_TRACE(std::string(language) + " at " + std::to_string(height) + " px");
            pane.setFixedSize(800, height);
            QApplication::processEvents();
            ASSERT_EQ(view->height(), height);
            std::vector<QWidget*> controls{view->Button1, view->btGeneral, view->btSTSlope, view->btSTLevel};
            for (QLabel* value : view->pnEdit->findChildren<QLabel*>()) controls.push_back(value);
            for (QWidget* control : controls) {
                EXPECT_GE(control->height(), control->minimumSizeHint().height()) << control->objectName().toStdString();
            }
            EXPECT_GE(view->Button1->height(), view->Button1->sizeHint().height());
            EXPECT_GE(view->Button1->width(), view->Button1->sizeHint().width()) << view->Button1->text().toStdString();
        }
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

TEST_F(StageTableView, hiddenMaximaPanelStillEditsAndCancelChangesNothing)
{
    view->pnEdit->hide();
    const double before = perStage(*study->results, "BPM_PER_STAGE", 1);
    selectRow(1);
    dialogs.expect([](QDialog& d) {
        d.findChild<QLineEdit*>("edBPM")->setText("199");
        return int(QDialog::Rejected);
    });
    const QPoint at = view->lvGeneral->visualItemRect(view->lvGeneral->item(1, 0)).center();
    QTest::mouseClick(view->lvGeneral->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->lvGeneral->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(dialogs.shown(), QStringList{"FormSummaryEdit"});
    EXPECT_EQ(perStage(*study->results, "BPM_PER_STAGE", 1), before);
}

// Stage values with fractions, as pressures typed at the session screen and
// averaged ST measurements leave them: every field the editor shows reads
// them rounded ("%.0f" of 120.5 is "121"), so a field read back from its
// text would change what the operator never touched.
class StageEditKeepsValues : public StageTableView {
protected:
    static constexpr int kStage = 3;

    struct TSnapshot {
        std::map<std::string, std::vector<double>> arrays;
        std::map<std::string, double> maxima;
        double duration = 0, speed = 0, incline = 0;
        std::string comment;
    };

    void storeFractions()
    {
        TErgoResultSet& results = *study->results;
        setPerStage(results, "METS_PER_STAGE", kStage, 5.25);
        setPerStage(results, "DP_PER_STAGE", kStage, 10436.5);
        setPerStage(results, "BPM_PER_STAGE", kStage, 86.4);
        setPerStage(results, "SYS_BP_PER_STAGE", kStage, 120.5);
        setPerStage(results, "DIA_BP_PER_STAGE", kStage, 80.4);
        setPerStage(results, stLevelName(0), kStage, -0.04);
        setPerStage(results, stSlopeName(1), kStage, 1.26);
        setPerStage(results, stLevelName(2), kStage, 0.45);
        // A stage beyond a short array's end: its entry reads 0.
        array(study, stSlopeName(5))->values.resize(kStage);
        TErgoProtocolStage* stage = study->protocol->getStage(kStage);
        stage->setDuration(90.5);
        stage->setParameter("speed", 2.25, "km/h");
        stage->setParameter("incline", 10.04, "%");
        stage->setComment("Disnea leve");
    }
    TSnapshot snapshot() const
    {
        TSnapshot s;
        std::vector<std::string> names = {"METS_PER_STAGE", "DP_PER_STAGE", "BPM_PER_STAGE", "SYS_BP_PER_STAGE",
                                          "DIA_BP_PER_STAGE"};
        for (int lead = 0; lead < study->signal->getChannelCount(); ++lead) {
            names.push_back(stLevelName(lead));
            names.push_back(stSlopeName(lead));
        }
        for (const std::string& name : names) s.arrays[name] = array(study, name)->values;
        for (const char* name : {"MAX_METS", "MAX_DP", "MAX_BPM", "MAX_SYS_BP", "MAX_DIA_BP"})
            s.maxima[name] = single(study, name);
        const TErgoProtocolStage* stage = study->protocol->getStage(kStage);
        s.duration = stage->getDuration();
        s.speed = stage->getParameter("speed", "km/h");
        s.incline = stage->getParameter("incline", "%");
        s.comment = stage->getComment();
        return s;
    }
    // Array by array, so a failure names the value that moved; the maxima of
    // the arrays named in `recomputed` follow their edit and are not compared.
    static void expectSame(const TSnapshot& actual, const TSnapshot& expected,
                           const std::vector<std::string>& recomputed = {})
    {
        for (const auto& [name, values] : expected.arrays) EXPECT_EQ(actual.arrays.at(name), values) << name;
        for (const auto& [name, value] : expected.maxima) {
            const std::string array = name.substr(4) + "_PER_STAGE";
            if (std::find(recomputed.begin(), recomputed.end(), array) == recomputed.end()) {
                EXPECT_EQ(actual.maxima.at(name), value) << name;
            }
        }
        EXPECT_EQ(actual.duration, expected.duration);
        EXPECT_EQ(actual.speed, expected.speed);
        EXPECT_EQ(actual.incline, expected.incline);
        EXPECT_EQ(actual.comment, expected.comment);
    }
    std::string studyFile() const { return readFileBytes((*database)->studyPath(studyId, ".study")); }
    void editStage(std::function<void(QDialog&)> edit)
    {
        build();
        selectRow(kStage);
        const qsizetype shown = dialogs.shown().size();
        const qsizetype told = messages.texts().size();
        dialogs.expect([edit](QDialog& d) {
            edit(d);
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        view->ActionEdit->trigger();
        EXPECT_EQ(dialogs.shown().size(), shown + 1);
        EXPECT_EQ(messages.texts().size(), told) << messages.texts().join("|").toStdString();
    }
};

TEST_F(StageEditKeepsValues, okWithoutAnEditRewritesNothing)
{
    storeFractions();
    ErgoDatabase->saveStudy(study);
    reopenInFreshDatabase();
    // Miles per hour: a speed read in them and written back would not come
    // back to the same kilometres per hour.
    ErgoDatabase->setConfig("workingUnits/treadmillSpeed", "mph");
    const TSnapshot stored = snapshot();
    ASSERT_EQ(stored.arrays.at("DP_PER_STAGE")[kStage], 10436.5);
    ASSERT_EQ(stored.arrays.at(stLevelName(0))[kStage], -0.04);
    const std::string storedFile = studyFile();

    editStage([](QDialog&) {});
    expectSame(snapshot(), stored);

    reopenInFreshDatabase();
    EXPECT_TRUE(studyFile() == storedFile) << "the study file was written with other values";
    expectSame(snapshot(), stored);
}

TEST_F(StageEditKeepsValues, anEditedFieldIsStoredAsTypedAndOnlyIt)
{
    // The double product follows a typed heart rate or systolic pressure
    // from the texts the dialog shows: 86 and 121 for 86.4 and 120.5.
    struct TChange {
        const char* result;
        double value;
    };
    struct TCase {
        const char* field;  // a line edit, or "level:<lead>" / "slope:<lead>" of the ST grid
        const char* typed;  // with a point, typed with the user's separator
        std::vector<TChange> changes;
    };
    const TCase cases[] = {
        {"edSysBP", "121.5", {{"SYS_BP_PER_STAGE", 121.5}, {"DP_PER_STAGE", 10449}}},
        {"edBPM", "90", {{"BPM_PER_STAGE", 90}, {"DP_PER_STAGE", 10890}}},
        {"edDP", "10500", {{"DP_PER_STAGE", 10500}}},
        {"edDiaBP", "79.5", {{"DIA_BP_PER_STAGE", 79.5}}},
        {"edMETS", "6.25", {{"METS_PER_STAGE", 6.25}}},
        {"edMETS", "", {{"METS_PER_STAGE", 0}}},
        {"level:0", "-0.05", {{"STLEVEL_PER_STAGE(0)", -0.05}}},
        {"slope:1", "1.5", {{"STSLOPE_PER_STAGE(1)", 1.5}}},
        {"edDuration", "01:45", {}},
        {"edSpeed", "6.5", {}},
    };
    for (const TCase& c : cases) {
        const QString typed = userNumber(c.typed);
        SCOPED_TRACE(std::string(c.field) + " '" + typed.toStdString() + "'");
        storeFractions();
        TSnapshot expected = snapshot();
        for (const TChange& change : c.changes) expected.arrays[change.result][kStage] = change.value;
        if (std::string(c.field) == "edDuration") expected.duration = 105;
        if (std::string(c.field) == "edSpeed") expected.speed = 6.5;
        const QString field = c.field;
        editStage([&](QDialog& d) {
            if (field.contains(':')) {
                const int lead = field.section(':', 1).toInt();
                d.findChild<QTableWidget*>("gridST")->item(field.startsWith("level") ? 0 : 1, lead)->setText(typed);
            } else {
                d.findChild<QLineEdit*>(field)->setText(typed);
            }
        });
        std::vector<std::string> recomputed;
        for (const TChange& change : c.changes) recomputed.push_back(change.result);
        expectSame(snapshot(), expected, recomputed);
    }
}

// A level or slope the stage has no value of shows "---"; a value typed in
// one of the two cells is stored, the other stays without a value (it is
// not stored as 0.0), at the next start as well.
TEST_F(StageEditKeepsValues, aValueTypedWhereTheStageHadNoneLeavesTheOtherUnset)
{
    const int lead = 4;
    struct TCase {
        int row;  // of the ST grid: 0 level, 1 slope
        const char* typed;
        double value;
    };
    for (const TCase& c : {TCase{0, "-1.2", -1.2}, TCase{1, "0", 0.0}}) {
        SCOPED_TRACE(c.row == 0 ? "level typed" : "slope typed");
        for (const std::string& name : {stLevelName(lead), stSlopeName(lead)}) {
            array(study, name)->values.resize(kStage);
        }
        ErgoDatabase->saveStudy(study);
        reopenInFreshDatabase();
        const TSnapshot stored = snapshot();
        QStringList shown;
        editStage([&](QDialog& d) {
            auto* grid = d.findChild<QTableWidget*>("gridST");
            shown = {grid->item(0, lead)->text(), grid->item(1, lead)->text()};
            grid->item(c.row, lead)->setText(userNumber(c.typed));
        });
        EXPECT_EQ(shown, (QStringList{"---", "---"}));
        reopenInFreshDatabase();
        TSnapshot expected = stored;
        const std::string typedName = c.row == 0 ? stLevelName(lead) : stSlopeName(lead);
        expected.arrays[typedName].push_back(c.value);
        expectSame(snapshot(), expected);
        const std::string untypedName = c.row == 0 ? stSlopeName(lead) : stLevelName(lead);
        EXPECT_FALSE(hasPerStage(*study->results, untypedName, kStage)) << untypedName << " was given a value";
    }
}

// A lead whose ST arrays end stages before the one edited (a study whose
// arrays are shorter than its stages): the stages between have no value and
// show "---". A value typed in the later stage would give them 0.0 in the
// study file, which marks a stage without a value only by ending before it;
// so the value is taken back with a word, the rest of the edit is kept, and
// after a reopen those stages are still without a value. Where no stage is
// skipped (the array ends just before the stage) the typed value is kept.
TEST_F(StageEditKeepsValues, aValueTypedAfterStagesWithoutOneIsTakenBackAndTheyStayUnset)
{
    const int skipping = 4;  // aVL: values for stage 0 only
    const int next = 5;      // aVF: values up to the stage before
    struct TLanguage {
        const char* name;
        const char* level;
        const char* slope;
    };
    const TLanguage languages[] = {
        {"es", "La derivación aVL no tiene nivel ST en una etapa anterior: ingréselo primero allí. Esta etapa queda "
               "sin nivel ST.",
         "La derivación aVL no tiene pendiente ST en una etapa anterior: ingrésela primero allí. Esta etapa queda "
         "sin pendiente ST."},
        {"en", "Lead aVL has no ST level in an earlier stage: enter it there first. This stage is left without an ST "
               "level.",
         "Lead aVL has no ST slope in an earlier stage: enter it there first. This stage is left without an ST "
         "slope."},
    };
    for (const TLanguage& language : languages) {
        SCOPED_TRACE(language.name);
        i18n::setLanguage(language.name);
        for (const std::string& name : {stLevelName(skipping), stSlopeName(skipping)}) array(study, name)->values.resize(1);
        for (const std::string& name : {stLevelName(next), stSlopeName(next)}) array(study, name)->values.resize(kStage);
        ErgoDatabase->saveStudy(study);
        reopenInFreshDatabase();
        const TSnapshot stored = snapshot();
        build();
        selectRow(kStage);
        QStringList told;
        QStringList shownAfter;
        dialogs.expect([&](QDialog& d) {
            auto* grid = d.findChild<QTableWidget*>("gridST");
            EXPECT_EQ(grid->horizontalHeaderItem(skipping)->text(), "aVL");
            EXPECT_EQ(cell(grid, 0, skipping), "---");
            grid->item(0, skipping)->setText(userNumber("1.5"));
            grid->item(1, skipping)->setText(userNumber("0.5"));
            grid->item(0, next)->setText(userNumber("-0.5"));
            d.findChild<QLineEdit*>("edComment")->setText("Disnea");
            for (int refusal = 0; refusal < 2; ++refusal) {
                EXPECT_EQ(TScriptedDialogs::acceptThroughDialog(d), QDialog::Rejected);
                told << (messages.texts().isEmpty() ? QString() : messages.texts().last());
            }
            shownAfter = {cell(grid, 0, skipping), cell(grid, 1, skipping), cell(grid, 0, next)};
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        view->ActionEdit->trigger();
        EXPECT_EQ(told, (QStringList{QString::fromUtf8(language.level), QString::fromUtf8(language.slope)}));
        EXPECT_EQ(shownAfter, (QStringList{"---", "---", userNumber("-0.5")}));

        reopenInFreshDatabase();
        TSnapshot expected = stored;
        expected.arrays[stLevelName(next)].push_back(-0.5);
        expected.comment = "Disnea";
        expectSame(snapshot(), expected);
        for (int s = 1; s <= kStage; ++s) {
            EXPECT_FALSE(hasPerStage(*study->results, stLevelName(skipping), s)) << s;
            EXPECT_FALSE(hasPerStage(*study->results, stSlopeName(skipping), s)) << s;
        }
        // Shown so at the next edit.
        build();
        selectRow(2);
        dialogs.expect([&](QDialog& d) {
            auto* grid = d.findChild<QTableWidget*>("gridST");
            shownAfter = {cell(grid, 0, skipping), cell(grid, 1, skipping)};
            return int(QDialog::Rejected);
        });
        view->ActionEdit->trigger();
        EXPECT_EQ(shownAfter, (QStringList{"---", "---"}));
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

TEST(SummaryEditor, durationsAndNumbersReadAsTheFieldsExpect)
{
    struct TCase {
        const char* text;
        std::optional<double> seconds;
    };
    const TCase durations[] = {{"00:00", std::nullopt}, {"01:60", std::nullopt}, {"99:59", 5999},
                               {" 5:07", 307},         {"75:00", 4500},         {"ab", std::nullopt},
                               {"1440:00", 86400},     {"1439:59", 86399},      {"1440:01", std::nullopt},
                               {"9999:59", std::nullopt}, {"99999999999999999999:00", std::nullopt}};
    for (const TCase& c : durations) EXPECT_EQ(TFormSummaryEdit::parseDuration(c.text), c.seconds) << c.text;
    EXPECT_EQ(TFormSummaryEdit::durationText(4500), "75:00");
    // By the desktop's rules, where a group separator is one, or with the
    // point the fields show; a text read as two different numbers, or as
    // none, is refused.
    struct TReal {
        const char* desktop;
        const char* text;
        std::optional<double> value;
    };
    const TReal reals[] = {
        {"en_US.UTF-8", " 6.5 ", 6.5},         {"en_US.UTF-8", "14,400", 14400},     {"en_US.UTF-8", "1,234.5", 1234.5},
        {"en_US.UTF-8", "121,5", std::nullopt}, {"en_US.UTF-8", "14,4", std::nullopt}, {"en_US.UTF-8", "-2", -2},
        {"en_US.UTF-8", "+3", 3},              {"en_US.UTF-8", "", std::nullopt},    {"en_US.UTF-8", "x1", std::nullopt},
        {"en_US.UTF-8", "6.5km", std::nullopt}, {"en_US.UTF-8", "inf", std::nullopt}, {"en_US.UTF-8", "1.2,5", std::nullopt},
        {"C.UTF-8", "14,400", 14400},          {"C.UTF-8", "121,5", std::nullopt},    {"C.UTF-8", "6.5", 6.5},
        {"es_ES.UTF-8", "121,5", 121.5},       {"es_ES.UTF-8", " 6.5 ", 6.5},         {"es_ES.UTF-8", "-0,6", -0.6},
        {"es_ES.UTF-8", "14400", 14400},       {"es_ES.UTF-8", "14.400", std::nullopt}, {"es_ES.UTF-8", "1.2,5", std::nullopt},
        {"es_ES.UTF-8", "nan", std::nullopt},
        // A number that starts with a zero is never grouped: its group
        // separator is a decimal one, which these desktops do not write...
        {"en_US.UTF-8", "0,125", std::nullopt}, {"en_US.UTF-8", "-0,125", std::nullopt},
        {"C.UTF-8", "0,125", std::nullopt},     {"en_US.UTF-8", "0.125", 0.125},
        // ... and this one does.
        {"es_ES.UTF-8", "0,125", 0.125},        {"es_ES.UTF-8", "0.125", 0.125},
    };
    for (const TReal& c : reals) {
        TDesktopLocale desktop(c.desktop);
        ASSERT_TRUE(desktop.active()) << c.desktop;
        EXPECT_EQ(TFormSummaryEdit::parseReal(c.text), c.value) << c.desktop << " " << c.text;
    }
    // Which refusals come from the desktop's group separator alone: the
    // text reads as one number with it taken for a decimal one.
    struct TAmbiguous {
        const char* desktop;
        const char* text;
        std::optional<char> separator;
    };
    const TAmbiguous ambiguous[] = {
        {"en_US.UTF-8", "0,125", ','},         {"en_US.UTF-8", " -0,125 ", ','},     {"en_US.UTF-8", "14,4", ','},
        {"C.UTF-8", "121,5", ','},             {"es_ES.UTF-8", "14.400", '.'},       {"en_US.UTF-8", "14,400", std::nullopt},
        {"en_US.UTF-8", "1,2,3", std::nullopt}, {"en_US.UTF-8", "0,1x", std::nullopt}, {"en_US.UTF-8", "x", std::nullopt},
        {"es_ES.UTF-8", "0,125", std::nullopt}, {"es_ES.UTF-8", "1.234,5", std::nullopt},
    };
    for (const TAmbiguous& c : ambiguous) {
        TDesktopLocale desktop(c.desktop);
        ASSERT_TRUE(desktop.active()) << c.desktop;
        EXPECT_EQ(ambiguousSeparator(c.text), c.separator) << c.desktop << " " << c.text;
    }
}

class SummaryEditorForm : public reviewtest::TReviewFixture {
protected:
    void show(int type)
    {
        form.protocolType = type;
        form.duration = 4500;
        form.speed = 5;
        form.incline = 12;
        form.workload = 100;
        form.heartRate = 0;
        form.systolicPressure = 0;
        form.doubleProduct = 0;
        form.signal = study->signal;
        form.show();
    }
    QLineEdit* field(const char* name) { return form.findChild<QLineEdit*>(name); }
    // Accepts through the dialog's own OK; the message it showed, if any.
    QString accept()
    {
        const qsizetype before = messages.texts().size();
        form.setResult(QDialog::Rejected);
        form.accept();
        return messages.texts().size() > before ? messages.texts().last() : QString();
    }
    TFormSummaryEdit form;
};

TEST_F(SummaryEditorForm, entriesAreCheckedInOrderAndStored)
{
    show(TErgoProtocol::TREADMILL);
    EXPECT_EQ(field("edDuration")->text(), "75:00");
    EXPECT_EQ(field("edSpeed")->text(), userNumber("5.0"));
    EXPECT_EQ(field("edWorkload")->text(), "");
    EXPECT_FALSE(field("edWorkload")->isEnabled());
    auto* grid = form.findChild<QTableWidget*>("gridST");
    EXPECT_EQ(grid->columnCount(), study->signal->getChannelCount());
    // The last lead is in view whole, however short the row captions are.
    QApplication::processEvents();
    const int last = grid->columnCount() - 1;
    EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last), grid->viewport()->width());

    field("edBPM")->setText("72");
    field("edSysBP")->setText("120");
    EXPECT_EQ(field("edDP")->text(), "8640");
    field("edSysBP")->clear();
    EXPECT_EQ(field("edDP")->text(), "");

    struct TCase {
        const char* field;
        const char* text;
        const char* message;
    };
    const TCase refusals[] = {
        {"edSpeed", "", "Debe ingresar un valor válido para la velocidad"},
        {"edIncline", "-1", "Debe ingresar un valor válido para la inclinación"},
        {"edMETS", "-0.5", "Debe ingresar un valor válido para los METS"},
        {"edDiaBP", "abc", "Debe ingresar un valor válido para la presión arterial diastólica"},
        {"edDuration", "00:00", "Debe ingresar un valor válido para la duración"},
    };
    for (const TCase& c : refusals) {
        const QString old = field(c.field)->text();
        field(c.field)->setText(c.text);
        EXPECT_EQ(accept(), QString::fromUtf8(c.message)) << c.field;
        EXPECT_EQ(form.result(), QDialog::Rejected);
        field(c.field)->setText(old);
    }
    grid->item(1, 2)->setText("");
    EXPECT_EQ(accept(), QString::fromUtf8("Debe ingresar un valor válido para la pendiente ST"));
    EXPECT_EQ(grid->currentColumn(), 2);
    grid->item(1, 2)->setText("-12.5");

    // Blank optional values are 0; negative ST values are fine.
    field("edMETS")->clear();
    EXPECT_EQ(accept(), "");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.mets, 0);
    EXPECT_EQ(form.heartRate, 72);
    EXPECT_EQ(form.duration, 4500);
    EXPECT_EQ(form.stSlope[2], -12.5);
}

// Each entry takes up to its limit and refuses beyond it in its own words,
// so that no slip of the keyboard is stored (a speed of 540000 km/h, a stage
// longer than a day); a stored value beyond them, which an earlier review
// took, shows whole and stays as it is while its field is not edited.
TEST_F(SummaryEditorForm, eachEntryTakesUpToItsLimitAndRefusesBeyondIt)
{
    struct TCase {
        int type;
        const char* field;
        const char* largest;
        double stored;
        const char* beyond;
        const char* message;
    };
    const char* duration = "Debe ingresar un valor válido para la duración";
    const TCase cases[] = {
        {TErgoProtocol::TREADMILL, "edDuration", "1440:00", 86400, "1440:01", duration},
        {TErgoProtocol::TREADMILL, "edDuration", "1440:00", 86400, "9000:00", duration},
        {TErgoProtocol::TREADMILL, "edSpeed", "99.9", 99.9, "100", "Debe ingresar un valor válido para la velocidad"},
        {TErgoProtocol::TREADMILL, "edSpeed", "99.9", 99.9, "540000", "Debe ingresar un valor válido para la velocidad"},
        {TErgoProtocol::TREADMILL, "edIncline", "99.9", 99.9, "100",
         "Debe ingresar un valor válido para la inclinación"},
        {TErgoProtocol::ERGOMETER, "edWorkload", "9999.9", 9999.9, "10000",
         "Debe ingresar un valor válido para la carga de trabajo"},
        {TErgoProtocol::TREADMILL, "edMETS", "100000", 100000, "100000.1", "Debe ingresar un valor válido para los METS"},
        {TErgoProtocol::TREADMILL, "edBPM", "100000", 100000, "1e12",
         "Debe ingresar un valor válido para la frecuencia cardíaca"},
        {TErgoProtocol::TREADMILL, "edSysBP", "100000", 100000, "100001",
         "Debe ingresar un valor válido para la presión arterial sistólica"},
        {TErgoProtocol::TREADMILL, "edDiaBP", "100000", 100000, "100001",
         "Debe ingresar un valor válido para la presión arterial diastólica"},
        {TErgoProtocol::TREADMILL, "edDP", "100000", 100000, "155229",
         "Debe ingresar un valor válido para el doble producto"},
        // Texts no later reader takes for a number of a stage; one nearer 0
        // than any double is the 0 it is.
        {TErgoProtocol::TREADMILL, "edSpeed", "1e-999", 0, "inf", "Debe ingresar un valor válido para la velocidad"},
        {TErgoProtocol::TREADMILL, "edIncline", "99.8", 99.8, "1e308",
         "Debe ingresar un valor válido para la inclinación"},
        {TErgoProtocol::ERGOMETER, "edWorkload", "9999.8", 9999.8, "1e999",
         "Debe ingresar un valor válido para la carga de trabajo"},
        {TErgoProtocol::TREADMILL, "edMETS", "1e-999", 0, "nan", "Debe ingresar un valor válido para los METS"},
    };
    const auto stored = [this](const std::string& name) {
        return name == "edDuration"  ? form.duration
               : name == "edSpeed"   ? form.speed
               : name == "edIncline" ? form.incline
               : name == "edWorkload" ? form.workload
               : name == "edMETS"    ? form.mets
               : name == "edBPM"     ? form.heartRate
               : name == "edSysBP"   ? form.systolicPressure
               : name == "edDiaBP"   ? form.diastolicPressure
                                     : form.doubleProduct;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.beyond);
        form.hide();
        show(c.type);
        if (std::string(c.field) == "edDuration") {
            // Beyond the two-digit mask, where the minutes are typed freely.
            form.hide();
            form.duration = 6000;
            form.show();
        }
        const double before = stored(c.field);
        field(c.field)->setText(QString::fromUtf8(c.beyond));
        EXPECT_EQ(accept(), QString::fromUtf8(c.message));
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_EQ(stored(c.field), before) << "left as it was";
        field(c.field)->setText(QString::fromUtf8(c.largest));
        EXPECT_EQ(accept(), "");
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(stored(c.field), c.stored);
    }
    // The ST cells, either side of the baseline.
    form.hide();
    show(TErgoProtocol::TREADMILL);
    auto* grid = form.findChild<QTableWidget*>("gridST");
    for (int row = 0; row < 2; ++row) {
        grid->item(row, 1)->setText("-100000.1");
        EXPECT_EQ(accept(), QString::fromUtf8(row == 0 ? "Debe ingresar un valor válido para el nivel ST"
                                                       : "Debe ingresar un valor válido para la pendiente ST"));
        grid->item(row, 1)->setText("-100000");
    }
    EXPECT_EQ(accept(), "");
    EXPECT_EQ(form.stLevel[1], -100000);
    EXPECT_EQ(form.stSlope[1], -100000);

    // The longest stage typed fits its field once the duration no longer
    // fits the two-digit mask; a longer one stored before shows whole and
    // is kept while the field is not edited.
    for (const double seconds : {86400.0, 540000.0, 1e12}) {
        SCOPED_TRACE(seconds);
        form.hide();
        show(TErgoProtocol::TREADMILL);  // 75:00, under the mask
        form.hide();
        form.duration = seconds;
        form.speed = 540000;
        form.show();
        EXPECT_EQ(field("edDuration")->text(), TFormSummaryEdit::durationText(seconds));
        EXPECT_EQ(field("edSpeed")->text(), userNumber("540000.0"));
        EXPECT_EQ(accept(), "");
        EXPECT_EQ(form.duration, seconds);
        EXPECT_EQ(form.speed, 540000);
        field("edDuration")->clear();
        field("edDuration")->setFocus();
        QTest::keyClicks(field("edDuration"), "1440:00");
        EXPECT_EQ(field("edDuration")->text(), "1440:00");
    }
    EXPECT_EQ(TFormSummaryEdit::durationText(1e12), "16666666666:40");
    // A dialog shown first with a long stage, its mask never set.
    TFormSummaryEdit fresh;
    fresh.protocolType = TErgoProtocol::TREADMILL;
    fresh.duration = 540000;
    fresh.signal = study->signal;
    fresh.show();
    EXPECT_EQ(fresh.findChild<QLineEdit*>("edDuration")->text(), "9000:00");
}

TEST_F(SummaryEditorForm, storedValuesShowAsTheReportPrintsThem)
{
    // The editor's fields show the desktop's separator, as the stage table
    // and the report do.
    form.protocolType = TErgoProtocol::TREADMILL;
    form.signal = study->signal;
    for (const TShownRounding& c : kShownRounding) {
        if (c.decimals > 1) continue;
        SCOPED_TRACE(c.printed);
        form.hide();
        const bool whole = c.decimals == 0;
        form.heartRate = form.systolicPressure = form.diastolicPressure = form.doubleProduct = whole ? c.value : 0;
        form.mets = whole ? 0 : c.value;
        form.stLevel[0] = form.stSlope[1] = whole ? 0 : c.value;
        form.show();
        if (whole) {
            for (const char* name : {"edBPM", "edSysBP", "edDiaBP", "edDP"})
                EXPECT_EQ(field(name)->text(), c.value > 0 ? userNumber(c.printed) : "") << name;
        } else {
            if (c.value > 0) {
                EXPECT_EQ(field("edMETS")->text(), userNumber(c.printed));
            }
            auto* grid = form.findChild<QTableWidget*>("gridST");
            EXPECT_EQ(grid->item(0, 0)->text(), userNumber(c.printed));
            EXPECT_EQ(grid->item(1, 1)->text(), userNumber(c.printed));
        }
    }
    form.hide();
    form.speed = 2.25;
    form.incline = -0.04;
    form.show();
    EXPECT_EQ(field("edSpeed")->text(), userNumber("2.3"));
    EXPECT_EQ(field("edIncline")->text(), userNumber("0.0"));
}

TEST_F(SummaryEditorForm, parametersOfOtherProtocolTypesAreNeitherShownNorRead)
{
    show(TErgoProtocol::ECG);
    for (const char* name : {"edSpeed", "edIncline", "edWorkload"}) {
        EXPECT_EQ(field(name)->text(), "") << name;
        EXPECT_FALSE(field(name)->isEnabled()) << name;
    }
    EXPECT_EQ(accept(), "");
    EXPECT_EQ(form.speed, 5);
    form.hide();
    show(TErgoProtocol::ERGOMETER);
    EXPECT_EQ(field("edWorkload")->text(), userNumber("100.0"));
    field("edWorkload")->clear();
    EXPECT_EQ(accept(), QString::fromUtf8("Debe ingresar un valor válido para la carga de trabajo"));
}

// A number typed on the desktop's own terms is that number or is refused
// with the field's message; it never becomes another value.
// A number refused only because its separator is ambiguous on the desktop
// says so after the field's message, in the interface's language.
TEST_F(SummaryEditorForm, typedNumbersAreReadByTheDesktopsRulesOrRefused)
{
    struct TCase {
        const char* language;
        const char* desktop;
        const char* field;
        const char* typed;
        std::optional<double> stored;  // nothing: refused with the message
        const char* message;
    };
    const TCase cases[] = {
        {"es", "en_US.UTF-8", "edDP", "14,400", 14400, ""},
        {"es", "en_US.UTF-8", "edDP", "14,4", std::nullopt,
         "Debe ingresar un valor válido para el doble producto\nLa coma separa los miles en este escritorio, así que "
         "\"14,4\" es ambiguo: escriba los decimales con punto."},
        {"es", "en_US.UTF-8", "edMETS", "6.5", 6.5, ""},
        {"es", "en_US.UTF-8", "edMETS", "0,125", std::nullopt,
         "Debe ingresar un valor válido para los METS\nLa coma separa los miles en este escritorio, así que \"0,125\" "
         "es ambiguo: escriba los decimales con punto."},
        {"en", "en_US.UTF-8", "edMETS", "0,125", std::nullopt,
         "Enter a valid METS value\nThe comma separates thousands on this desktop, so \"0,125\" is ambiguous: type "
         "decimals with a point."},
        {"es", "es_ES.UTF-8", "edDP", "14.400", std::nullopt,
         "Debe ingresar un valor válido para el doble producto\nEl punto separa los miles en este escritorio, así que "
         "\"14.400\" es ambiguo: escriba los decimales con coma."},
        {"en", "es_ES.UTF-8", "edDP", "14.400", std::nullopt,
         "Enter a valid double product\nThe point separates thousands on this desktop, so \"14.400\" is ambiguous: "
         "type decimals with a comma."},
        {"es", "es_ES.UTF-8", "edMETS", "6,5", 6.5, ""},
        {"es", "es_ES.UTF-8", "edMETS", "6.5", 6.5, ""},
        // Both separators: not a matter of which one is the decimal.
        {"es", "es_ES.UTF-8", "edSysBP", "1.234,5", std::nullopt,
         "Debe ingresar un valor válido para la presión arterial sistólica"},
        {"en", "en_US.UTF-8", "edMETS", "0,1x", std::nullopt, "Enter a valid METS value"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " on " + c.desktop + " " + c.field + " " + c.typed);
        TDesktopLocale desktop(c.desktop);
        ASSERT_TRUE(desktop.active());
        i18n::setLanguage(c.language);
        form.hide();
        form.mets = 1;
        show(TErgoProtocol::TREADMILL);
        // Not what the fields show: a value refused must leave these.
        form.doubleProduct = 9999;
        form.systolicPressure = 130;
        QLineEdit* edit = field(c.field);
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(accept(), QString::fromUtf8(c.message));
        const double stored = std::string(c.field) == "edDP"     ? form.doubleProduct
                              : std::string(c.field) == "edMETS" ? form.mets
                                                                 : form.systolicPressure;
        if (c.stored) {
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_EQ(stored, *c.stored);
        } else {
            EXPECT_EQ(form.result(), QDialog::Rejected);
            const double before = std::string(c.field) == "edDP" ? 9999 : std::string(c.field) == "edMETS" ? 1 : 130;
            EXPECT_EQ(stored, before) << "left as it was";
        }
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

TEST_F(StageTableView, rampRowsSelectAndEditTheStageTheyList)
{
    study->protocol->setMode(TErgoProtocol::RAMP);
    study->protocol->getStage(1)->setStageVisible(false);
    study->protocol->getStage(2)->setStageVisible(false);
    build();
    const int stages = study->protocol->getStageCount();
    ASSERT_EQ(view->lvGeneral->rowCount(), stages - 2);
    EXPECT_EQ(cell(view->lvGeneral, 1, 0), "Esfuerzo");
    EXPECT_EQ(cell(view->lvGeneral, 1, 1), "") << "no durations in ramp mode";

    QSignalSpy spy(view.get(), &TFrameStudyView::selectTime);
    selectRow(1);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(view->selectedTime, study->protocol->getStageStartTime(3) / 86400.0);
    dialogs.expect([](QDialog& d) {
        d.findChild<QLineEdit*>("edBPM")->setText("177");
        return TScriptedDialogs::acceptThroughDialog(d);
    });
    view->ActionEdit->trigger();
    EXPECT_EQ(perStage(*study->results, "BPM_PER_STAGE", 3), 177);
    EXPECT_NE(perStage(*study->results, "BPM_PER_STAGE", 1), 177);
}

// The editor lists CM5 even when the views leave it out: it shows what the
// study measured for it (never a 0.0 of its own), greyed, and takes nothing
// back for it.
TEST_F(StageTableView, withoutCm5ItsResultsAreNeitherShownNorWrittenBack)
{
    ErgoDatabase->setConfigBool("show/CM5", false);
    build();
    ASSERT_EQ(study->signal->getChannelCount(), 13);
    EXPECT_EQ(view->lvSTLevel->columnCount(), 2 + 12);
    const double cm5 = perStage(*study->results, stLevelName(12), 2);
    const double cm5Slope = perStage(*study->results, stSlopeName(12), 2);
    ASSERT_TRUE(hasPerStage(*study->results, stLevelName(12), 2));
    ASSERT_NE(floatformat::formatDecimals(cm5, 1), "0.0") << "the demo study's CM5 is depressed like V5";
    selectRow(2);
    dialogs.expect([&](QDialog& d) {
        auto* grid = d.findChild<QTableWidget*>("gridST");
        EXPECT_EQ(grid->columnCount(), 13) << "the editor lists every lead";
        EXPECT_EQ(cell(grid, 0, 12), userNumber(QString::fromStdString(floatformat::formatDecimals(cm5, 1))));
        EXPECT_EQ(cell(grid, 1, 12), userNumber(QString::fromStdString(floatformat::formatDecimals(cm5Slope, 1))));
        EXPECT_FALSE(grid->item(0, 12)->flags() & Qt::ItemIsEditable);
        EXPECT_FALSE(grid->item(1, 12)->flags() & Qt::ItemIsEnabled) << "greyed";
        EXPECT_TRUE(grid->item(0, 11)->flags() & Qt::ItemIsEditable);
        grid->item(0, 12)->setText("3.3");
        grid->item(0, 11)->setText("-2.2");
        return TScriptedDialogs::acceptThroughDialog(d);
    });
    view->ActionEdit->trigger();
    EXPECT_EQ(perStage(*study->results, stLevelName(11), 2), -2.2);
    EXPECT_EQ(perStage(*study->results, stLevelName(12), 2), cm5);
}

// A stage with no ST values for a lead (as one not yet closed) shows "---"
// for it, not a measurement of 0.0; left so, nothing is written for it, and
// a value typed there is kept, 0 included.
TEST_F(StageTableView, aLeadNotMeasuredInTheStage_showsDashesAndTakesOnlyATypedValue)
{
    const int s = study->protocol->getStageCount() - 1;
    for (int lead : {0, 1}) {
        array(study, stLevelName(lead))->values.resize(static_cast<size_t>(s));
        array(study, stSlopeName(lead))->values.resize(static_cast<size_t>(s));
    }
    ASSERT_TRUE(hasPerStage(*study->results, stLevelName(2), s));
    const double measured = perStage(*study->results, stLevelName(2), s);
    build();
    selectRow(s);
    dialogs.expect([&](QDialog& d) {
        auto* grid = d.findChild<QTableWidget*>("gridST");
        for (int row : {0, 1}) {
            EXPECT_EQ(cell(grid, row, 0), "---") << row;
            EXPECT_EQ(cell(grid, row, 1), "---") << row;
        }
        EXPECT_EQ(cell(grid, 0, 2), userNumber(QString::fromStdString(floatformat::formatDecimals(measured, 1))));
        grid->item(0, 1)->setText("0");
        return TScriptedDialogs::acceptThroughDialog(d);
    });
    view->ActionEdit->trigger();
    EXPECT_FALSE(hasPerStage(*study->results, stLevelName(0), s));
    EXPECT_FALSE(hasPerStage(*study->results, stSlopeName(0), s));
    ASSERT_TRUE(hasPerStage(*study->results, stLevelName(1), s));
    EXPECT_EQ(perStage(*study->results, stLevelName(1), s), 0.0);
    EXPECT_EQ(perStage(*study->results, stLevelName(2), s), measured);
}

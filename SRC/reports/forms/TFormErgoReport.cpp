/*
 * Builds the exercise-test report from one of two templates, the one with the lead of index 12
 * (CM5) chosen by configuration. buildReport first runs adaptReport, which reads units and print
 * options from the study, shows or hides bands, swaps placeholder memos for graphic views, sizes
 * the conclusion and event bands, deletes unused pages, loads the letterhead pictures and
 * translates the memos; only then does the engine prepare the pages. While preparing, the engine
 * walks the user datasets, whose cursor fields (stageIndex, leadIndex, eventIndex, eventOffset,
 * pageStart) are read back by report1GetValue for text and by report1EnterRect to set up each
 * graphic view. readOptions must run before adaptTemplate, which decides everything from the flags
 * it sets.
 */
#include "reports/forms/TFormErgoReport.h"

#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "engine/TErgoResultSet.h"
#include "engine/TTrend.h"
#include "platform/base/FloatFormat.h"
#include "platform/base/NumberText.h"
#include "platform/qt/QtNumbers.h"
#include "platform/i18n/Translation.h"
#include "platform/qt/QtText.h"
#include "reports/engine/TfrBand.h"
#include "reports/engine/TfrPage.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrRichView.h"
#include "reports/engine/TranslateReportMemos.h"
#include "reports/forms/ReportValues.h"
#include "reports/objects/TfrFullDisclosureView.h"
#include "reports/objects/TfrMinMaxTrendView.h"
#include "reports/objects/TfrSignalView.h"
#include "reports/objects/TfrSingleBeatView.h"
#include "reports/objects/TfrTrendView.h"
#include "review/StageTables.h"
#include "review/ViewSupport.h"
#include "signal/TChannel.h"
#include "signal/TECGFilter.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoEvent.h"
#include "study/TXmlFileErgoEventList.h"
#include "study/TXmlFileErgoReportData.h"
#include "study/TErgoStudy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace reportvalues;

namespace {

// Key of a lead's print option in the report data, e.g. index 3 gives "printLead(3)".
constexpr const char* kLeadOptionFormat = "printLead(%i)";

// A longer configuration value is cut to 15 characters plus the terminator; without a database the
// units are empty.
void copyUnits(char (&target)[16], const char* key)
{
    const std::string value = ErgoDatabase ? ErgoDatabase->getConfig(key) : std::string();
    std::snprintf(target, sizeof target, "%s", value.c_str());
}

// Gives nullptr both when the study has no results and when the named result is not a trend; the
// views receive that pointer as it is.
TTrend* trendOf(TErgoStudy& study, const char* name)
{
    return study.results ? dynamic_cast<TTrend*>(study.results->getResult(name)) : nullptr;
}

}  // namespace

TFormErgoReport::TFormErgoReport()
{
    // Raised here and lowered in the destructor, so the count follows the forms alive.
    ++live;
    showCM5 = false;
    showCM5 = ErgoDatabase && ErgoDatabase->getConfigBool("show/CM5");
    // Only the template in use is read: the other would be parsed for nothing.
    owned = reportforms::loadTemplate(showCM5 ? "ergo13" : "ergo12");
    // report is only an alias of the template held by owned, which lives as long as the form.
    report = owned.get();
    // The PDF's title, in the language the report is written in.
    report->setTitle(QString::fromUtf8(i18n::translateTo(reportforms::reportLanguage(), i18n::kDomainDefault, "Informe")) +
                     QStringLiteral(" Orvanta Zurizarozu"));
    connectDatasets();
    // The callbacks capture this, so they rely on the form outliving the report it owns.
    report->setOnGetValue([this](const QString& name, QVariant& value) { report1GetValue(name, value); });
    report->setOnEnterRect([this](TfrView& view) { report1EnterRect(view); });
}

TFormErgoReport::~TFormErgoReport()
{
    --live;
}

// Capped at 16, the bound the printLead checks in this file use; 0 without a study or a signal.
int TFormErgoReport::channelCount() const
{
    return study && study->signal ? std::min(study->signal->getChannelCount(), 16) : 0;
}

// The TReportLanguage object is kept alive across prepareReport, as adaptReport keeps one across
// translateReportMemos.
void TFormErgoReport::buildReport(TErgoStudy* reported)
{
    adaptReport(reported);
    reportforms::TReportLanguage inReportLanguage;
    report->prepareReport();
}

void TFormErgoReport::adaptReport(TErgoStudy* reported)
{
    study = reported;
    copyUnits(speedUnits, "workingUnits/treadmillSpeed");
    copyUnits(inclineUnits, "workingUnits/treadmillIncline");
    copyUnits(workloadUnits, "workingUnits/ergometerWorkload");
    // Units are copied first and the options read before adaptTemplate, because the template is
    // shaped from these flags and from printLead.
    readOptions();
    adaptTemplate();
    // The picture files are read once per build, and a file that cannot be
    // read is told once, before the engine starts measuring and printing.
    pictures.load();
    // The warnings are copied before warnOnce so pictureWarnings still lists them after they have
    // been shown.
    shownWarnings = pictures.warnings;
    pictures.warnOnce();
    reportforms::TReportLanguage inReportLanguage;
    translateReportMemos(*report);
}

void TFormErgoReport::readOptions()
{
    // Assumes the study has report data; it is dereferenced without a check.
    const TErgoReportData& data = *study->reportData;
    printProtocolTable = optionOn(data, "printProtocolTable");
    printSTLevelTable = optionOn(data, "printSTLevelTable");
    printSTSlopeTable = optionOn(data, "printSTSlopeTable");
    printProtocolGraphic = optionOn(data, "printProtocolGraphic");
    printSTLevelGraphic = optionOn(data, "printSTLevelGraphic");
    printSTSlopeGraphic = optionOn(data, "printSTSlopeGraphic");
    printAveragedBeats = optionOn(data, "printAveragedBeats");
    printCompleteEvent = optionOn(data, "printCompleteEvent");
    printTwoColumns = optionOn(data, "printTwoColumns");
    printFullDisclosure = optionOn(data, "printFullDisclosure");
    // Cleared first so leads at or beyond this recording's channel count stay off even if an
    // earlier build set them.
    std::fill(std::begin(printLead), std::end(printLead), false);
    for (int i = 0; i < channelCount(); ++i) {
        char key[32];
        std::snprintf(key, sizeof key, kLeadOptionFormat, i);
        printLead[i] = optionOn(data, key);
    }
    // Defaults print the whole recording, 30 lines of 10 s per page, i.e. 300 s (5 min) per page.
    fullDisclosureStart = 0;
    fullDisclosureEnd = study->signal ? study->signal->getDuration() : 0;
    fullDisclosureLines = 30;
    fullDisclosureSecondsPerLine = 10.0;
    // Only the value 10 switches to 40 lines of 15 s, 600 s (10 min) per page; any other or
    // unreadable value keeps the 5-minute page.
    if (leadingInteger(data.getOption("fullDisclosureMinutesPerPage"), 0) == 10) {
        fullDisclosureLines = 40;
        fullDisclosureSecondsPerLine = 15.0;
    }
    fullDisclosureChannel = 0;
    // A missing, unreadable, zero or negative index keeps channel 0.
    const int channel = leadingInteger(data.getOption("fullDisclosurePrintChannelIndex"), 0);
    if (channel > 0) fullDisclosureChannel = channel;
    // A channel stored for a recording with more leads prints the last lead
    // this recording has.
    if (fullDisclosureChannel >= channelCount()) fullDisclosureChannel = std::max(0, channelCount() - 1);
    // Only a readable value above zero replaces 2.5; zero, negative or unparsable text keeps the
    // default.
    fullDisclosureHeightFactor = 2.5;
    const std::optional<double> factor = numtext::readDecimal(data.getOption("fullDisclosureHeightFactor"));
    if (factor && *factor > 0.0) fullDisclosureHeightFactor = *factor;
}

// Height change of the conclusion box in report units: each listed risk factor beyond the first
// takes 10 away, and without a signature 100 more is given. E.g. signature and 3 factors: 0 - (30
// - 10) = -20; no signature and no factors: 100 - (0 - 10) = 110.
int TFormErgoReport::conclusionGrowth(int riskFactors, bool printSign)
{
    const int extra = printSign ? 0 : 100;
    return extra - (10 * riskFactors - 10);
}

// The share of the page per event strip follows how many leads of the recording are printed, with
// integer division: 12 channels and 3 printed gives 12/3 = 4, so 25 %; 12 and 5 gives 12/5 = 2, so
// 50 %; all 12 printed gives 100 %.
int TFormErgoReport::eventBandHeight(int channels, int printed, bool twoColumns, int pageHeightTenths, int topMargin,
                                     int bottomMargin)
{
    // Without a printed lead the strip keeps the whole page.
    double percent = printed > 0 && channels >= printed ? 100.0 / (channels / printed) : 100.0;
    // Two columns fit twice as many leads in half the height.
    if (twoColumns) percent /= 2;
    // Floor of a third of the page, e.g. the 25 % above is raised to 33.33 %.
    if (percent < 33.33) percent = 33.33;
    // Page height converted from tenths of a millimetre, less both margins and 250 tenths of a
    // millimetre, also converted.
    const double usable = pageHeightTenths / kReportUnitTenthsMm - topMargin - bottomMargin - 250 / kReportUnitTenthsMm;
    // The fraction is truncated toward zero, not rounded.
    return static_cast<int>(usable * percent * 0.01);
}

void TFormErgoReport::adaptTemplate()
{
    TfrReport& r = *report;
    // Both helpers skip names the template lacks, so either template can be adapted with the same
    // calls.
    auto hide = [&](const char* name) {
        if (TfrView* v = r.findObject(QLatin1String(name))) v->setVisible(false);
    };
    auto show = [&](const char* name) {
        if (TfrView* v = r.findObject(QLatin1String(name))) v->setVisible(true);
    };
    // Every stage table is hidden first; at most one pair, the one matching the protocol type, is
    // shown again below.
    for (const char* band : {"bandStageTableGenericHeader", "bandStageTableGenericDetail", "bandStageTableTreadmillHeader",
                             "bandStageTableTreadmillDetail", "bandStageTableErgometerHeader", "bandStageTableErgometerDetail"})
        hide(band);
    // A study without a protocol gets the generic table.
    const int type = study->protocol ? study->protocol->getType() : TErgoProtocol::GENERIC;
    if (printProtocolTable) {
        if (type == TErgoProtocol::TREADMILL) {
            show("bandStageTableTreadmillHeader");
            show("bandStageTableTreadmillDetail");
        } else if (type == TErgoProtocol::ERGOMETER) {
            show("bandStageTableErgometerHeader");
            show("bandStageTableErgometerDetail");
        } else if (type == TErgoProtocol::GENERIC) {
            show("bandStageTableGenericHeader");
            show("bandStageTableGenericDetail");
        }
    }
    if (!printSTLevelTable) {
        hide("bandSTTableHeader");
        hide("bandSTTableDetail");
    }
    if (!printSTSlopeTable) {
        hide("bandSTSlopeTableHeader");
        hide("bandSTSlopeTableDetail");
    }
    using reportforms::replaceMemoByView;
    // Each placeholder memo on the given page becomes a graphic view; report1EnterRect later
    // recognises these views by the new names.
    if (printProtocolGraphic) {
        replaceMemoByView(r, 1, "memoBPMTrend", "TfrTrendView", "BPMTrendGraphic");
        replaceMemoByView(r, 1, "memoBPTrend", "TfrMinMaxTrendView", "BPTrendGraphic");
        replaceMemoByView(r, 1, "memoMETSTrend", "TfrTrendView", "METSTrendGraphic");
        replaceMemoByView(r, 1, "memoDPTrend", "TfrTrendView", "DPTrendGraphic");
    } else {
        hide("bandGraphics");
    }
    // Indexes 0 to 12; index 12 exists only in the template with CM5.
    for (int i = 0; i <= 12; ++i) {
        if (i == 12 && !showCM5) continue;
        if (printSTLevelGraphic)
            replaceMemoByView(r, 2, QStringLiteral("MemoSTTrend%1").arg(i), "TfrTrendView", QStringLiteral("STTrendGraphic%1").arg(i));
        if (printSTSlopeGraphic)
            replaceMemoByView(r, 3, QStringLiteral("MemoSTSlopeTrend%1").arg(i), "TfrTrendView",
                              QStringLiteral("STSlopeTrendGraphic%1").arg(i));
    }
    if (printAveragedBeats) replaceMemoByView(r, 4, "memoBeatAverage", "TfrSingleBeatView", "BeatAverageGraphic");

    // Conclusion box: the room the risk factors and the signature leave. It
    // never shrinks below one line of text.
    int listed = 0;
    // A factor with a negative state is not listed, the same filter report1GetValue uses for the
    // risk factor rows.
    for (const auto& factor : study->riskFactors)
        if (factor.state >= 0) ++listed;
    // The signature counts as printed only when the setting starts with '1'; a missing or empty
    // setting means no signature.
    const std::string sign = ErgoDatabase ? ErgoDatabase->getConfig("institution/printSign") : std::string();
    const int growth = conclusionGrowth(listed, !sign.empty() && sign[0] == '1');
    TfrView* box = r.findObject(QStringLiteral("Memo88"));
    TfrView* rich = r.findObject(QStringLiteral("RichTextConclusion"));
    // E.g. a conclusion of height 60 with growth -20 becomes 40, and with growth -50 stops at 18;
    // the box never ends above the conclusion's top plus one line and 4 units.
    if (box && rich) {
        constexpr int oneLine = 18;
        rich->setHeight(std::max(oneLine, rich->height() + growth));
        box->setHeight(std::max(rich->y() - box->y() + oneLine + 4, box->height() + growth));
    }

    // printed counts only leads whose option is on, out of the recording's channels.
    int printed = 0;
    for (int i = 0; i < channelCount(); ++i)
        if (printLead[i]) ++printed;
    // Without a page 5 an A4 height (2970 tenths of a millimetre) and margins of 36 are assumed.
    TfrPage* stripPage = r.page(5);
    const int bandHeight = eventBandHeight(channelCount(), printed, printTwoColumns, stripPage ? stripPage->paperHeight : 2970,
                                           stripPage ? stripPage->margins.top : 36, stripPage ? stripPage->margins.bottom : 36);
    if (TfrView* band = r.findObject(QStringLiteral("DatosMaestros5"))) band->setHeight(bandHeight);
    // The strip keeps 40 units of its band for the text around it.
    if (TfrView* strip = r.findObject(QStringLiteral("memoEventStrip"))) strip->setHeight(bandHeight - 40);
    // Unlike the other graphics, the event strip is always placed, whatever the options.
    replaceMemoByView(r, 5, "memoEventStrip", "TfrSignalView", "EventStripGraphic");
    if (printFullDisclosure) replaceMemoByView(r, 6, "MemoFullDisclosure", "TfrFullDisclosureView", "FullDisclosureGraphic");

    // Pages are deleted from the highest index down, so each index still names the page the
    // options refer to.
    if (!printFullDisclosure) r.deletePage(6);
    if (!printAveragedBeats) r.deletePage(4);
    if (!printSTSlopeGraphic) r.deletePage(3);
    if (!printSTLevelGraphic) r.deletePage(2);
    // Page 1 holds the tables and protocol graphics, so it stays when any of them is asked for.
    if (!printProtocolTable && !printSTLevelTable && !printSTSlopeTable && !printProtocolGraphic) r.deletePage(1);
}

// Leaves eventIndex at the first event from `from` on that is marked for the report, or at the
// event count when none is; the strip dataset takes an index at or past the count as its end.
bool TFormErgoReport::nextShownEvent(int from)
{
    const int count = study->events ? study->events->count() : 0;
    eventIndex = from;
    while (eventIndex < count) {
        TErgoEvent* event = study->events->getEvent(eventIndex);
        if (event && event->showReport) return true;
        ++eventIndex;
    }
    return false;
}

void TFormErgoReport::connectDatasets()
{
    // Phase counters restart with each pass over the table, so stageName numbers rest, exercise
    // and recovery stages from 1 again.
    dataStageTable.onFirst = [this] {
        stageIndex = 0;
        stageStart = 0;
        restCount = exerciseCount = recoveryCount = 0;
    };
    // Adds the duration of the stage left behind to stageStart before moving on. In ramp mode
    // hidden stages are stepped over but their durations still count: with 60 s stages of which 1
    // and 2 are hidden, going from stage 0 lands on stage 3 with stageStart 180.
    dataStageTable.onNext = [this] {
        TErgoProtocol* protocol = study->protocol;
        const int count = protocol ? protocol->getStageCount() : 0;
        do {
            if (const TErgoProtocolStage* stage = protocol ? protocol->getStage(stageIndex) : nullptr)
                stageStart += stage->getDuration();
            ++stageIndex;
        } while (protocol && protocol->getMode() == TErgoProtocol::RAMP && stageIndex < count &&
                 !protocol->getStage(stageIndex)->getStageVisible());
    };
    dataStageTable.onCheckEOF = [this](bool& eof) {
        eof = !study->protocol || stageIndex >= study->protocol->getStageCount();
    };

    dataLeadTable.onFirst = [this] { leadIndex = 0; };
    dataLeadTable.onNext = [this] { ++leadIndex; };
    dataLeadTable.onCheckEOF = [this](bool& eof) {
        // Without CM5 shown only the lead of index 12 is left out; a
        // twelve-lead recording keeps all of its leads.
        const int leads = showCM5 ? channelCount() : std::min(channelCount(), 12);
        eof = leadIndex >= leads;
    };

    // A one-record dataset: the first record exists, the first step ends it.
    dataSummary.onFirst = [this] { summaryPending = true; };
    dataSummary.onNext = [this] { summaryPending = false; };
    dataSummary.onCheckEOF = [this](bool& eof) { eof = !summaryPending; };

    // Seconds one strip shows at 25 mm/s: its width in millimetres over 25, so a 250 mm strip
    // holds 10 s.
    dataEventStrips.onFirst = [this] {
        const TfrView* strip = report->findObject(QStringLiteral("EventStripGraphic"));
        stripSeconds = (strip ? strip->width() : 676) * (1 / kReportUnitsPerMm) / 25.0;
        eventOffset = 0;
        nextShownEvent(0);
    };
    // With complete events, one event repeats with its offset advanced by a strip until its
    // duration is covered: 10 s strips and a 25 s event give offsets 0, 10 and 20; at 30 the next
    // shown event follows at offset 0. An event also stops once its strip would start past the
    // recording's end.
    dataEventStrips.onNext = [this] {
        if (printCompleteEvent && stripSeconds > 0) {
            eventOffset += stripSeconds;
            TErgoEvent* event = study->events->getEvent(eventIndex);
            // An event that runs past the end of a recording cut short goes
            // on only while there is signal to print.
            if (event && eventOffset < event->duration && !eventStripAfterRecording()) return;
        }
        eventOffset = 0;
        nextShownEvent(eventIndex + 1);
    };
    dataEventStrips.onCheckEOF = [this](bool& eof) { eof = !study->events || eventIndex >= study->events->count(); };

    // One record per page: a 5-minute page over a 720 s recording gives pages at 0, 300 and 600,
    // and 900 ends the pass.
    dataFullDisclosureSegments.onFirst = [this] { pageStart = fullDisclosureStart; };
    dataFullDisclosureSegments.onNext = [this] { pageStart += fullDisclosureLines * fullDisclosureSecondsPerLine; };
    dataFullDisclosureSegments.onCheckEOF = [this](bool& eof) { eof = pageStart - fullDisclosureStart >= fullDisclosureEnd; };

    for (TfrUserDataset* d : {&dataStageTable, &dataSummary, &dataEventStrips, &dataFullDisclosureSegments, &dataLeadTable})
        report->addDataset(d);
}

// Each call advances the counter of the stage's phase, so it must be called once per stage row, in
// order; a stage numbered 2 is the second of its phase. Ramp protocols get the phase name alone.
QString TFormErgoReport::stageName()
{
    const TErgoProtocolStage* stage = study->protocol ? study->protocol->getStage(stageIndex) : nullptr;
    if (!stage) return {};
    // Any phase other than exercise or recovery is counted and named as rest.
    int* counter = &restCount;
    QString name = qtr("Reposo");
    if (stage->getPhase() == TErgoProtocolStage::EXERCISE) {
        counter = &exerciseCount;
        name = qtr("Esfuerzo");
    } else if (stage->getPhase() == TErgoProtocolStage::RECOVERY) {
        counter = &recoveryCount;
        name = qtr("Recuperación");
    }
    ++*counter;
    if (study->protocol->getMode() == TErgoProtocol::RAMP) return name;
    return QStringLiteral("%1º %2").arg(*counter).arg(name);
}

// True when the current strip would start at or after the recording's end, counting the offset
// within a continued event.
bool TFormErgoReport::eventStripAfterRecording() const
{
    const TErgoEvent* event = study->events ? study->events->getEvent(eventIndex) : nullptr;
    return event && study->signal && event->position + eventOffset >= reviewviews::recordingEnd(*study);
}

// Stage index at the event's position, or -1 without event or protocol. An event past the last
// planned stage is given the last stage; a negative position stays -1.
int TFormErgoReport::eventStage() const
{
    TErgoEvent* event = study->events ? study->events->getEvent(eventIndex) : nullptr;
    if (!event || !study->protocol) return -1;
    const int stage = study->protocol->getStageIndexAt(event->position);
    // After the planned end of the last stage the test went on at the last
    // stage's workload.
    if (stage < 0 && event->position >= 0 && study->protocol->getStageCount() > 0) return study->protocol->getStageCount() - 1;
    return stage;
}

// Treadmill stages read as speed with its units, a dash and the incline in percent; ergometer
// stages as workload with its units; other protocol types, and an index of -1, give empty text.
QString TFormErgoReport::eventWorkLoad(int s) const
{
    const TErgoProtocolStage* stage = s >= 0 && study->protocol ? study->protocol->getStage(s) : nullptr;
    if (!stage) return {};
    switch (study->protocol->getType()) {
    case TErgoProtocol::TREADMILL:
        return formatUserFixed(stage->getParameter("speed", speedUnits), 1, 3) + " " + toQ(speedUnits) + " - " +
               formatUserFixed(stage->getParameter("incline", inclineUnits), 1, 3) + "%";
    case TErgoProtocol::ERGOMETER:
        return formatUserFixed(stage->getParameter("workload", workloadUnits), 1, 3) + " " + toQ(workloadUnits);
    default: return {};
    }
}

// Names are tried in a fixed order: the report name, then the study's own user data, which
// overrides every name after it, then demographic names, then the computed values below. An
// unknown name leaves value untouched.
void TFormErgoReport::report1GetValue(const QString& qname, QVariant& value)
{
    const std::string name = fromQ(qname);
    if (name == "REPORT_NAME") {
        value = QStringLiteral("Orvanta Zurizarozu");
        return;
    }
    TErgoReportData* data = study->reportData;
    if (data && data->hasUserData(name)) {
        value = toQ(data->getUserData(name));
        return;
    }
    // The demographic key is the name past its first five characters; a name of exactly five
    // characters gives an empty key.
    if (name.find("demo/") != std::string::npos) {
        value = demographic(*study, name.size() > 5 ? name.substr(5) : std::string());
        return;
    }
    const TErgoProtocolStage* stage = study->protocol ? study->protocol->getStage(stageIndex) : nullptr;
    const int type = study->protocol ? study->protocol->getType() : TErgoProtocol::GENERIC;
    const bool ramp = study->protocol && study->protocol->getMode() == TErgoProtocol::RAMP;
    // Zero or negative results print as a dash rather than 0.
    auto positive = [](const char* picture, double v) { return v > 0 ? formatUserPicture(picture, v) : QStringLiteral("-"); };

    if (name == "studyDateTime") value = studyDate(study->studyDateTime);
    else if (name == "recordingDateTime") value = studyDateTime(study->recordingDateTime);
    else if (name == "speedUnits") value = toQ(speedUnits);
    else if (name == "inclineUnits") value = toQ(inclineUnits);
    else if (name == "workloadUnits") value = toQ(workloadUnits);
    else if (name == "institution/name" || name == "institution/department")
        value = ErgoDatabase ? toQ(ErgoDatabase->getConfig(name.c_str())) : QString();
    else if (name == "institution/data")
        value = ErgoDatabase ? toQ(ErgoDatabase->getConfig("institution/data[0]")) + QLatin1Char('\n') +
                                   toQ(ErgoDatabase->getConfig("institution/data[1]"))
                             : QString();
    else if (name == "protocolName") value = study->protocol ? toQ(study->protocol->getName()) : QString();
    else if (name == "PREDICTED_MAX_BPM" || name == "PREDICTED_SUBMAX_BPM" || name == "MAX_BPM")
        value = formatUserPicture("0", resultValue(*study, name.c_str()));
    else if (name == "PREDICTED_MAX_BPM_PERCENT" || name == "PREDICTED_SUBMAX_BPM_PERCENT") {
        // The maximum heart rate reached against the predicted maximum or submaximum rate,
        // whichever was asked for.
        const double predicted = resultValue(*study, name == "PREDICTED_MAX_BPM_PERCENT" ? "PREDICTED_MAX_BPM" : "PREDICTED_SUBMAX_BPM");
        value = stagetables::percentText(resultValue(*study, "MAX_BPM"), predicted);
    } else if (name == "MAX_SYS_BP" || name == "MAX_DIA_BP" || name == "MAX_DP")
        value = positive("0", resultValue(*study, name.c_str()));
    else if (name == "MAX_METS" || name == "MAX_VO2")
        value = positive("0.0", resultValue(*study, name.c_str()));
    else if (name == "stageName") value = stageName();
    // Start and duration read as the stage table on the screen shows them,
    // whole minutes past the hour.
    else if (name == "stageStartTime") value = stagetables::durationText(stageStart);
    else if (name == "stageDuration") value = ramp || !stage ? QStringLiteral("-") : stagetables::durationText(stage->getDuration()); else if (name == "stageSpeed")
        value = type == TErgoProtocol::TREADMILL && stage ? formatUserPicture("0.0", stage->getParameter("speed", speedUnits)) : QStringLiteral("-");
    else if (name == "stageIncline")
        value = type == TErgoProtocol::TREADMILL && stage ? formatUserPicture("0.0", stage->getParameter("incline", inclineUnits)) : QStringLiteral("-");
    else if (name == "stageWorkload")
        value = type == TErgoProtocol::ERGOMETER && stage ? formatUserPicture("0.0", stage->getParameter("workload", workloadUnits)) : QStringLiteral("-");
    else if (name == "METS_PER_STAGE") value = positive("0.0", stageValue(*study, "METS_PER_STAGE", stageIndex));
    else if (name == "DP_PER_STAGE" || name == "SYS_BP_PER_STAGE" || name == "DIA_BP_PER_STAGE")
        value = positive("0", stageValue(*study, name.c_str(), stageIndex));
    else if (name == "BPM_PER_STAGE") value = formatUserPicture("0", stageValue(*study, "BPM_PER_STAGE", stageIndex));
    else if (name == "stageComment") value = stage ? toQ(stage->getComment()) : QString();
    else if (name.rfind("STLEVEL_PER_STAGE", 0) == 0 || name.rfind("STSLOPE_PER_STAGE", 0) == 0) {
        // Both prefixes are 17 characters long, so parsing starts at "(n)". An unparsed lead stays
        // -1, and that, a lead outside 0 to 15 or one not printed gives a dash.
        int lead = -1;
        std::sscanf(name.c_str() + 17, "(%d)", &lead);
        value = lead >= 0 && lead < 16 && printLead[lead] ? formatUserPicture("0.0", stageValue(*study, name.c_str(), stageIndex))
                                                          : QStringLiteral("-");
    } else if (name == "eventDescription") {
        // A strip with a non-zero offset is a continuation of the same event and is marked so; a
        // strip past the recording's end gets a second note.
        TErgoEvent* event = study->events ? study->events->getEvent(eventIndex) : nullptr;
        QString text = event ? toQ(event->getDescription()) : QString();
        if (eventOffset != 0) text += qtr(" (continuado)");
        if (eventStripAfterRecording()) text += qtr(" (después del final de la grabación)");
        value = text;
    } else if (name == "eventWorkLoad") value = eventWorkLoad(eventStage());
    else if (name == "eventPasPad") {
        // Blood pressure comes from the stage the event falls in and is shown only when both
        // pressures are positive.
        const int s = eventStage();
        const double sys = stageValue(*study, "SYS_BP_PER_STAGE", s);
        const double dia = stageValue(*study, "DIA_BP_PER_STAGE", s);
        value = sys > 0 && dia > 0 ? bloodPressure(formatUserPicture("0", sys), formatUserPicture("0", dia)) : QString();
    } else if (name == "fullDisclosurePageStartTime") value = toQ(floatformat::formatDateTime("hh:nn", pageStart / 86400));
    else if (name == "fullDisclosureLead" || name == "leadName") {
        // leadName follows the lead table cursor, fullDisclosureLead the chosen channel; an index
        // outside the recording's channels gives empty text.
        const int channel = name == "leadName" ? leadIndex : fullDisclosureChannel;
        const TChannel* c = study->signal && channel >= 0 && channel < study->signal->getChannelCount() ? study->signal->getChannel(channel) : nullptr;
        value = c ? toQ(c->getName()) : QString();
    } else if (name == "patientImc")
        value = bodyMassIndex(study->demographics["patient/weight"], study->demographics["patient/height"]);
    else if (name == "riskFactorName" || name == "riskFactorState" || name == "riskFactorComment") {
        // Each of the three fields is one line per listed factor, so the columns line up row by
        // row; state 0 prints as affirmative, any other non-negative state as negative.
        QStringList lines;
        for (const auto& factor : study->riskFactors) {
            if (factor.state < 0) continue;
            if (name == "riskFactorName") lines << qtr(factor.name.c_str());
            else if (name == "riskFactorState") lines << (factor.state == 0 ? qtr("Si") : qtr("No"));
            else lines << toQ(factor.comment);
        }
        value = lines.join(QLatin1Char('\n'));
    } else if (name == "filter") value = filterText();
}

// Called for each view before it is drawn. Letterhead pictures are handled first; times are passed
// as fractions of a day, so T spans the recording and minute is one 1440th: a 1800 s recording
// gives T of about 0.0208.
void TFormErgoReport::report1EnterRect(TfrView& view)
{
    const QString& name = view.name();
    if (pictures.fill(view)) return;
    const double duration = study->signal ? study->signal->getDuration() : 0;
    const double T = duration / 86400;
    constexpr double minute = 1.0 / 1440;
    if (name == QLatin1String("RichTextConclusion")) {
        auto* rich = dynamic_cast<TfrRichView*>(&view);
        if (!rich) return;
        // Variable expansion is off so the conclusion text is printed as written; an empty
        // conclusion leaves two blank lines, and one more blank line always follows.
        rich->setExpandVariables(false);
        const std::string& conclusion = study->demographics["conclusion"];
        if (!conclusion.empty()) rich->loadRichText(QByteArray::fromStdString(conclusion));
        else {
            rich->addLine(QStringLiteral(" "));
            rich->addLine(QStringLiteral(" "));
        }
        rich->addLine(QStringLiteral(" "));
    } else if (auto* trend = dynamic_cast<TfrTrendView*>(&view)) {
        int lead = -1;
        const bool level = name.startsWith(QLatin1String("STTrendGraphic"));
        const bool slope = name.startsWith(QLatin1String("STSlopeTrendGraphic"));
        if (level || slope) {
            // The lead number follows the 14-character or 19-character prefix:
            // "STSlopeTrendGraphic7" gives lead 7. Leads outside 0 to 15 or not printed leave the
            // view unset.
            lead = name.mid(level ? 14 : 19).toInt();
            if (lead < 0 || lead >= 16 || !printLead[lead]) return;
            trend->setTimeLimits(0, T);
            // ST level spans -4 to 4 with gridlines every 0.5, ST slope -100 to 100 every 10; both
            // mark the time axis every 30 minutes.
            trend->setValueLimits(level ? -4.0 : -100.0, level ? 4.0 : 100.0);
            trend->setScaleInterval(30 * minute, level ? 0.5 : 10);
            char result[32];
            std::snprintf(result, sizeof result, level ? "STLEVEL_TREND(%i)" : "STSLOPE_TREND(%i)", lead);
            trend->setTrend(0, trendOf(*study, result));
            return;
        }
        struct TChart {
            const char* name;
            double max;
            double step;
            const char* format;
            const char* result;
        };
        // The remaining trend views are matched by name; a name not in the table leaves the view
        // as the template has it.
        static const TChart charts[] = {{"BPMTrendGraphic", 200, 10, "0", "BPM_TREND"},
                                        {"METSTrendGraphic", 20, 5, "0.0", "METS_TREND"},
                                        {"DPTrendGraphic", 30000, 500, "0", "DP_TREND"}};
        for (const TChart& chart : charts) {
            if (name != QLatin1String(chart.name)) continue;
            trend->setTimeLimits(0, T);
            trend->setValueLimits(0, chart.max);
            trend->setScaleInterval(minute, chart.step);
            trend->setNumberFormat(chart.format);
            trend->setTrend(0, trendOf(*study, chart.result));
        }
    } else if (auto* bp = dynamic_cast<TfrMinMaxTrendView*>(&view)) {
        // Diastolic and systolic trends go in that order as the lower and upper line, over 0 to
        // 300.
        if (name != QLatin1String("BPTrendGraphic")) return;
        bp->setTimeLimits(0, T);
        bp->setValueLimits(0, 300);
        bp->setScaleInterval(minute, 50);
        bp->setNumberFormat("0");
        bp->setTrends(0, trendOf(*study, "DIA_BP_TREND"), trendOf(*study, "SYS_BP_TREND"));
    } else if (auto* beat = dynamic_cast<TfrSingleBeatView*>(&view)) {
        // The average of each stage is read as a 0.8 s window of the averages signal, so stage 2
        // starts at 1.6 s; a negative sample count gives an empty buffer.
        const int lead = leadIndex;
        if (lead >= 0 && lead < 16 && printLead[lead] && study->signal && study->averages) {
            const int first = study->signal->timeToSample(stageIndex * 0.8);
            const int n = study->signal->timeToSample(0.8);
            std::vector<double> samples(static_cast<std::size_t>(std::max(n, 0)));
            study->averages->getSamples(lead, first, n, samples.data());
            beat->setBeat(samples.data(), n, study->signal->getSamplingRate(), study->averages->getResolution(),
                          study->signal->getGainMin(), study->signal->getGainMax(), 1.0);
        } else {
            // A lead not printed, or a study without signal or averages, clears the view.
            beat->setBeat(nullptr, 0, 0, 0, 0, 0, 0);
        }
    } else if (auto* strip = dynamic_cast<TfrSignalView*>(&view)) {
        TErgoEvent* event = study->events ? study->events->getEvent(eventIndex) : nullptr;
        if (!event || !study->signal) return;
        strip->setSignalStart(0);
        strip->setViewTime(stripSeconds);
        // The strip starts at the event's position plus the offset reached by a continued event,
        // and spans stripSeconds.
        strip->setStartTime(event->position + eventOffset);
        strip->twoColumns = printTwoColumns;
        // Empty paper would read as a flat trace: the strip says instead
        // why it holds none.
        if (eventStripAfterRecording()) {
            strip->noRecordingNote = qtr("Sin señal: la grabación termina a las %1.")
                                         .arg(reviewviews::clockText(reviewviews::recordingEnd(*study)));
            return;
        }
        // A filter is built per strip over the study's signal; the printed leads are passed as 0
        // or 1 flags for all 16 slots.
        TECGFilter filter(study->signal);
        char flags[16] = {};
        for (int i = 0; i < 16; ++i) flags[i] = printLead[i] ? 1 : 0;
        strip->setSignal(filter.getOutput(), study->beats, study->classification, flags);
    } else if (auto* disclosure = dynamic_cast<TfrFullDisclosureView*>(&view)) {
        disclosure->setSignalStart(0);
        disclosure->setStartTime(pageStart);
        disclosure->setLineCount(fullDisclosureLines);
        disclosure->setSecondsPerLine(fullDisclosureSecondsPerLine);
        disclosure->setAmplitude(fullDisclosureHeightFactor);
        // Each page draws fullDisclosureLines lines of the chosen channel from pageStart, scaled
        // by the height factor.
        disclosure->setSignal(study->signal, fullDisclosureChannel);
    } else if (name == QLatin1String("Memo230")) {
        // Stretches the memo down to 1014 report units; a memo already below that gets height 0,
        // never a negative one.
        view.setHeight(std::max(0, 1014 - view.y()));
    }
}

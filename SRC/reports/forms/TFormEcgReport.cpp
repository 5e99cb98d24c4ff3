#include "reports/forms/TFormEcgReport.h"

#include "platform/i18n/Translation.h"
#include "platform/qt/QtNumbers.h"
#include "platform/qt/QtText.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrPage.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrRichView.h"
#include "reports/engine/TranslateReportMemos.h"
#include "reports/forms/ReportValues.h"
#include "reports/objects/TfrEcgView.h"
#include "signal/TBeat.h"
#include "signal/TECGFilter.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoEvent.h"
#include "study/TErgoStudy.h"
#include "study/TXmlFileErgoEventList.h"
#include "study/TXmlFileErgoReportData.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdio>

using namespace reportvalues;
using reportforms::fitCaptionRow;
using reportforms::fitFontToWidth;

namespace {

// Below this a letterhead line is not read on a card any more; it is cut.
constexpr double kSmallestLetterheadPoints = 6.0;
// Where the rows of patient data end: the rule before the measurements on
// the first page (x 860), the frame of the card's left box (x 370).
constexpr int kHeaderRowEnd = 858;
constexpr int kCardRowEnd = 368;

}  // namespace

TFormEcgReport::TFormEcgReport()
{
    ++live;
    owned = reportforms::loadTemplate("ecg");
    report = owned.get();
    // The PDF's title, in the language the report is written in.
    report->setTitle(QString::fromUtf8(i18n::translateTo(reportforms::reportLanguage(), i18n::kDomainDefault, "Informe")) +
                     QStringLiteral(" Orvanta Zurizarozu"));
    report->setOnGetValue([this](const QString& name, QVariant& value) { reportGetValue(name, value); });
    report->setOnEnterRect([this](TfrView& view) { reportEnterRect(view); });
}

TFormEcgReport::~TFormEcgReport()
{
    --live;
}

void TFormEcgReport::buildReport(TErgoStudy* reported)
{
    study = reported;
    readOptions();
    reportforms::replaceMemoByView(*report, 0, "memoEcgStrip", "TfrEcgView", "EcgStripGraphic");
    reportforms::replaceMemoByView(*report, 0, "memoEcgReference", "TfrEcgView", "EcgReferenceGraphic");
    reportforms::replaceMemoByView(*report, 1, "memoEcgCard", "TfrEcgView", "EcgCardGraphic");
    // The strips are drawn over what lies under them (an exported strip is
    // an opaque picture): the legends that stand on a strip are drawn again
    // after it, so they say on paper what the strip is drawn at.
    for (const auto& [pageIndex, legend] : {std::pair{0, "Memo235"}, std::pair{0, "memoSignalReference"}, std::pair{1, "Memo22"}}) {
        TfrView* original = report->findObject(QLatin1String(legend));
        if (!original || !report->page(pageIndex)) continue;
        std::unique_ptr<TfrView> front = original->clone();
        front->setBand(original->band());
        original->setVisible(false);
        report->page(pageIndex)->addObject(std::move(front));
    }
    const double duration = study->signal ? study->signal->getDuration() : 0;
    const double window = duration <= 20 ? duration : 20;
    measureIntervals(window, duration - window);
    pictures.load();
    shownWarnings = pictures.warnings;
    pictures.warnOnce();
    reportforms::TReportLanguage inReportLanguage;
    translateReportMemos(*report);
    fitCaptionRows();
}

void TFormEcgReport::prepareReport()
{
    reportforms::TReportLanguage inReportLanguage;
    report->prepareReport();
}

void TFormEcgReport::fitCaptionRows()
{
    // The captions' boxes are cut to the Spanish words. A longer
    // translation ("Weight" for "Peso") widens its box and moves the rest of
    // its row along, up to the rule or frame that closes the row; where
    // there is no room the whole row prints one size smaller.
    struct TRow {
        std::initializer_list<const char*> names;
        int limit;
    };
    const TRow rows[] = {{{"Memo12", "Memo17", "Memo237", "Memo238"}, kHeaderRowEnd},
                         {{"Memo11", "Memo15", "Memo13", "Memo18", "Memo14", "Memo19"}, kHeaderRowEnd},
                         {{"Memo9", "Memo36", "Memo34", "Memo37", "Memo35", "Memo38"}, kCardRowEnd}};
    for (const TRow& row : rows) {
        std::vector<TfrMemoView*> memos;
        for (const char* name : row.names) memos.push_back(dynamic_cast<TfrMemoView*>(report->findObject(QLatin1String(name))));
        fitCaptionRow(memos, row.limit, kSmallestLetterheadPoints);
    }
    // The doctor's name stands at the foot of the signature's box: the
    // signature is fitted above it, so the line a signature is written on
    // never strikes through the name.
    TfrView* sign = report->findObject(QStringLiteral("PictureSign"));
    const TfrView* name = report->findObject(QStringLiteral("Memo24"));
    if (sign && name) {
        const reportforms::TBox box = reportforms::boxAboveCaption(
            {sign->x(), sign->y(), sign->width(), sign->height()}, {name->x(), name->y(), name->width(), name->height()});
        sign->setBounds(box.x, box.y, box.width, box.height);
    }
}

void TFormEcgReport::readOptions()
{
    const int channels = study->signal ? std::min(study->signal->getChannelCount(), 16) : 0;
    for (char& flag : printLeads) flag = 0;
    for (int i = 0; i < channels; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "printLead(%i)", i);
        printLeads[i] = optionOn(*study->reportData, key) ? 1 : 0;
    }
    hideMeasurements = optionOn(*study->reportData, "HideECGMeasurement");
}

void TFormEcgReport::measureIntervals(double window, double start)
{
    if (!study->beats) return;
    TBeat beat;
    bool found = study->beats->getBeatAt(start, beat) || study->beats->getBeatAfter(start, beat);
    while (found && start + window > beat.time) {
        if (beat.valid) {
            if (beat.hasLeadValue(0, TBeat::lvPRInterval)) prMeasure.add(beat.getLeadValue(0, TBeat::lvPRInterval));
            if (beat.hasLeadValue(0, TBeat::lvQTInterval)) {
                addQT(beat.getLeadValue(0, TBeat::lvQTInterval), beat.getValue(TBeat::bvRR));
            }
            if (beat.hasLeadValue(0, TBeat::lvQRSWidth)) qrsMeasure.add(beat.getLeadValue(0, TBeat::lvQRSWidth));
            if (beat.hasLeadValue(0, TBeat::lvSTSlope)) stSlopeMeasure.add(beat.getLeadValue(0, TBeat::lvSTSlope));
        }
        found = study->beats->getNextBeat(beat.id, beat);
    }
}

void TFormEcgReport::addQT(double qt, double rr)
{
    qtMeasure.add(qt);
    // A beat without a positive RR has no corrected QT: counted as 0 it
    // would pull the mean down.
    if (rr > 0) qtcMeasure.add(qt / std::sqrt(rr));
}

QString TFormEcgReport::measurementLine(const char* name)
{
    if (hideMeasurements) return {};
    const std::string key = name;
    const bool user = study->reportData && study->reportData->hasUserData(key);
    const QString typed = user ? toQ(study->reportData->getUserData(key)) : QString();
    auto whole = [](double v) { return formatUserFixed(v, 0); };
    // The label and the unit in the report's language; what the operator
    // typed stays as typed.
    auto line = [](const char* label, const QString& value, const char* unit) {
        return qtr(label) + QStringLiteral(": ") + value + QLatin1Char(' ') + qtr(unit);
    };
    const QString none = QStringLiteral("---");
    if (key == "PR_INTERVAL") {
        if (user) return line("Int.PR", typed, "mSeg");
        if (prMeasure.count > 0) return line("Int.PR", whole(prMeasure.mean() * 1000), "mSeg");
        return qtr("Int.PR") + QStringLiteral(": ") + none;
    }
    if (key == "QRS_INTERVAL") {
        if (user) return line("Int.QRS", typed, "mSeg");
        if (qrsMeasure.count > 0) return line("Int.QRS", whole(qrsMeasure.mean() * 1000), "mSeg");
        return qtr("Int.QRS") + QStringLiteral(": ") + none;
    }
    if (key == "QT_INTERVAL") {
        if (user) return line("Int.QT/QTc", typed, "mSeg");
        if (qtMeasure.count > 0) {
            const QString qtc = qtcMeasure.count > 0 ? whole(qtcMeasure.mean() * 1000) : none;
            return line("Int.QT/QTc", whole(qtMeasure.mean() * 1000) + QStringLiteral(" / ") + qtc, "mSeg");
        }
        return qtr("Int.QT/QTc") + QStringLiteral(": ") + none;
    }
    if (user) return line("Pend.ST", typed, "mm/mSeg");
    if (stSlopeMeasure.count > 0) return line("Pend.ST", whole(stSlopeMeasure.mean()), "mm/mSeg");
    return qtr("Pend. ST") + QStringLiteral(": ") + none;
}

void TFormEcgReport::reportGetValue(const QString& qname, QVariant& value)
{
    const std::string name = fromQ(qname);
    if (name == "REPORT_NAME") value = QStringLiteral("Orvanta Zurizarozu");
    else if (name.find("demo/") != std::string::npos) value = demographic(*study, name.size() > 5 ? name.substr(5) : std::string());
    else if (name == "studyDateTime") value = studyDate(study->studyDateTime);
    else if (name == "recordingDateTime") value = studyDateTime(study->recordingDateTime);
    else if (name == "institution/name" || name == "institution/department")
        value = ErgoDatabase ? toQ(ErgoDatabase->getConfig(name.c_str())) : QString();
    else if (name == "institution/data")
        value = ErgoDatabase ? toQ(ErgoDatabase->getConfig("institution/data[0]")) + QLatin1Char('\n') +
                                   toQ(ErgoDatabase->getConfig("institution/data[1]"))
                             : QString();
    else if (name == "ecgDescription") {
        // The memo is hidden but still evaluated: a study without events
        // prints nothing there.
        TErgoEvent* first = study->events && study->events->count() > 0 ? study->events->getEvent(0) : nullptr;
        value = first ? qtr(first->getDescription()) : QString();
    } else if (name == "patientImc")
        value = bodyMassIndex(study->demographics["patient/weight"], study->demographics["patient/height"]);
    else if (name == "PR_INTERVAL" || name == "QRS_INTERVAL" || name == "QT_INTERVAL" || name == "ST_SLOPE")
        value = measurementLine(name.c_str());
    else if (name == "bloodPressure" || name == "SYS_BP_PER_STAGE" || name == "DIA_BP_PER_STAGE") {
        if (hideMeasurements) {
            value = QString();
            return;
        }
        auto part = [&](const char* key) {
            if (study->reportData && study->reportData->hasUserData(key)) return toQ(study->reportData->getUserData(key));
            const double v = stageValue(*study, key, 0);
            return v > 0 ? formatUserPicture("0", v) : QString();
        };
        const QString sys = part("SYS_BP_PER_STAGE");
        const QString dia = part("DIA_BP_PER_STAGE");
        if (name == "bloodPressure") value = bloodPressure(sys, dia);
        else value = name == "SYS_BP_PER_STAGE" ? sys : dia;
    } else if (name == "filter") value = filterText();
}

void TFormEcgReport::reportEnterRect(TfrView& view)
{
    if (pictures.fill(view)) return;
    const QString& name = view.name();
    if (name == QLatin1String("RichTextConclusion") || name == QLatin1String("CardTextConclusion")) {
        if (auto* rich = dynamic_cast<TfrRichView*>(&view)) {
            rich->setExpandVariables(false);
            rich->loadRichText(QByteArray::fromStdString(study->demographics["conclusion"]));
        }
        return;
    }
    if (name == QLatin1String("CardInstitutionName") || name == QLatin1String("CardDepartment") ||
        name == QLatin1String("CardOtherData")) {
        // The card's letterhead has a third of the page's width: a long
        // address or e-mail prints smaller there rather than cut at the box.
        if (auto* memo = dynamic_cast<TfrMemoView*>(&view)) {
            static const QRegularExpression variable(QStringLiteral("\\[([^\\]]+)\\]"));
            QStringList lines;
            for (QString line : memo->lines()) {
                qsizetype from = 0;
                for (auto m = variable.match(line); m.hasMatch(); m = variable.match(line, from)) {
                    QVariant value;
                    reportGetValue(m.captured(1), value);
                    const QString text = value.toString();
                    line.replace(m.capturedStart(), m.capturedLength(), text);
                    from = m.capturedStart() + text.size();
                }
                lines << line.split(QLatin1Char('\n'));
            }
            fitFontToWidth(*memo, lines, kSmallestLetterheadPoints);
        }
        return;
    }
    if (auto* memo = dynamic_cast<TfrMemoView*>(&view)) {
        // The card's captions sit in boxes cut to the Spanish words: a longer
        // translation ("Weight" for "Peso") prints smaller rather than cut.
        const QStringList lines = memo->lines();
        if (lines.size() == 1 && !lines.front().contains(QLatin1Char('[')))
            fitFontToWidth(*memo, lines, kSmallestLetterheadPoints);
        return;
    }
    auto* ecg = dynamic_cast<TfrEcgView*>(&view);
    if (!ecg || !study->signal) return;
    char flags[16] = {};
    if (name == QLatin1String("EcgStripGraphic")) {
        viewTime = (view.width() / kReportUnitsPerMm) / 50;
        stripViewTime = viewTime;
        ecg->setViewTime(viewTime);
        ecg->setStartTime(stripStartTime);
        ecg->showTimes = false;
        for (int i = 0; i < 16; ++i) flags[i] = printLeads[i];
    } else if (name == QLatin1String("EcgReferenceGraphic")) {
        viewTime = (view.width() / kReportUnitsPerMm) / 12.5;
        ecg->setViewTime(viewTime);
        ecg->setStartTime(stripStartTime - (viewTime - stripViewTime) * 0.5);
        ecg->singleColumn = true;
        ecg->showTimes = ecg->showGrid = ecg->showCalibration = false;
        // The rhythm strip lies around the main strip's seconds: it prints
        // their heart rate, so the page gives one value for one moment.
        ecg->setRateWindow(stripStartTime, stripViewTime);
        flags[0] = 1;
    } else if (name == QLatin1String("EcgCardGraphic")) {
        viewTime = (view.width() / kReportUnitsPerMm) / 30;
        ecg->setViewTime(viewTime);
        ecg->setStartTime(stripStartTime);
        ecg->showTimes = ecg->showGrid = ecg->showCalibration = false;
        for (int i = 0; i < 16; ++i) flags[i] = i == 12 ? 0 : 1;
    } else {
        return;
    }
    ecg->setSignalStart(0);
    TECGFilter filter(study->signal);
    ecg->setSignal(filter.getOutput(), study->beats, study->classification, flags);
}

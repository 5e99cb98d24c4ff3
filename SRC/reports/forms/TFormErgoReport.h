#pragma once
// The stress test report of a stored study. Never shown: it holds the
// template in use (13 leads when CM5 is shown, else 12), the five datasets
// that drive its data bands and the two handlers that give the engine its
// values and its pictures. One form builds one report: buildReport adapts
// the template in place.
#include "reports/engine/TfrUserDataset.h"
#include "reports/forms/ReportForms.h"

#include <QString>
#include <QVariant>

#include <memory>

class TErgoStudy;
class TfrReport;
class TfrView;

class TFormErgoReport {
public:
    TFormErgoReport();
    ~TFormErgoReport();
    TFormErgoReport(const TFormErgoReport&) = delete;
    TFormErgoReport& operator=(const TFormErgoReport&) = delete;

    // Adapts the template to the study's options and protocol, translates it
    // into the report language and prepares it there. Exceptions of the
    // handlers or the engine reach the caller; the language is restored.
    void buildReport(TErgoStudy* study);
    // buildReport but the preparation: the template adapted and translated,
    // ready for prepareReport in the report language.
    void adaptReport(TErgoStudy* study);

    // Forms alive now: the report view keeps only the last one.
    static int liveForms() { return live; }

    TErgoStudy* study = nullptr;
    char speedUnits[16] = {};
    char inclineUnits[16] = {};
    char workloadUnits[16] = {};
    int eventIndex = 0;
    double eventOffset = 0;
    double stripSeconds = 0;
    double pageStart = 0;
    int stageIndex = 0;
    double stageStart = 0;
    int leadIndex = 0;
    bool summaryPending = false;
    bool showCM5 = false;
    int restCount = 0;
    int exerciseCount = 0;
    int recoveryCount = 0;
    bool printProtocolTable = false;
    bool printSTLevelTable = false;
    bool printSTSlopeTable = false;
    bool printProtocolGraphic = false;
    bool printSTLevelGraphic = false;
    bool printSTSlopeGraphic = false;
    bool printAveragedBeats = false;
    bool printCompleteEvent = false;
    bool printTwoColumns = false;
    bool printFullDisclosure = false;
    bool printLead[16] = {};
    double fullDisclosureStart = 0;
    double fullDisclosureEnd = 0;
    int fullDisclosureChannel = 0;
    int fullDisclosureLines = 30;
    double fullDisclosureSecondsPerLine = 10.0;
    double fullDisclosureHeightFactor = 2.5;

    // The template in use, owned by the form.
    TfrReport* report = nullptr;

    // The warnings of the last build's letterhead pictures (already shown).
    const QStringList& pictureWarnings() const { return shownWarnings; }

    void readOptions();
    void adaptTemplate();
    void report1GetValue(const QString& name, QVariant& value);
    void report1EnterRect(TfrView& view);

    // The height the conclusion boxes change by for n listed risk factors,
    // with or without the signature (may be negative).
    static int conclusionGrowth(int riskFactors, bool printSign);
    // Event-strip band height for the printed leads (units), with the A4
    // page of the template.
    static int eventBandHeight(int channels, int printed, bool twoColumns, int pageHeightTenths, int topMargin,
                               int bottomMargin);

    TfrUserDataset dataStageTable{QStringLiteral("dataStageTable")};
    TfrUserDataset dataSummary{QStringLiteral("dataSummary")};
    TfrUserDataset dataEventStrips{QStringLiteral("dataEventStrips")};
    TfrUserDataset dataFullDisclosureSegments{QStringLiteral("dataFullDisclosureSegments")};
    TfrUserDataset dataLeadTable{QStringLiteral("dataLeadTable")};

private:
    static inline int live = 0;
    void connectDatasets();
    QString stageName();
    QString eventWorkLoad(int stage) const;
    int eventStage() const;
    bool nextShownEvent(int from);
    // Whether the event strip being printed starts where the recording has
    // already ended (a recording cut short): it has no signal to print.
    bool eventStripAfterRecording() const;
    int channelCount() const;

    std::unique_ptr<TfrReport> owned;
    reportforms::TLetterheadPictures pictures;
    QStringList shownWarnings;
};

#pragma once
// The report of a resting ECG (a study whose protocol type is ECG): one
// landscape page with the letterhead, the measurements, a twelve-lead strip
// at 25 mm/s, a rhythm strip of lead I and the conclusion, and a portrait
// card page. buildReport adapts and translates the template; the caller
// prepares it with prepareReport (and may delete the card page first).
#include "reports/forms/ReportForms.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

class TErgoStudy;
class TfrReport;
class TfrView;

class TFormEcgReport {
public:
    struct TMeasure {
        std::int32_t count = 0;
        double sum = 0;
        void add(double value)
        {
            sum += value;
            ++count;
        }
        double mean() const { return count > 0 ? sum / count : 0.0; }
    };

    TFormEcgReport();
    ~TFormEcgReport();
    TFormEcgReport(const TFormEcgReport&) = delete;
    TFormEcgReport& operator=(const TFormEcgReport&) = delete;

    void buildReport(TErgoStudy* study);
    // Prepares the pages in the report's language: the values it fills in
    // (measurement lines, blood pressure, filter) are worded as its captions.
    void prepareReport();

    // Forms alive now: the report view keeps only the last one.
    static int liveForms() { return live; }

    // Where the study window's ECG strip starts (seconds): the printed strip
    // starts there too.
    double stripStartTime = 0;

    TErgoStudy* study = nullptr;
    char printLeads[16] = {};
    bool hideMeasurements = false;
    TMeasure prMeasure;
    TMeasure qrsMeasure;
    TMeasure stSlopeMeasure;
    TMeasure qtMeasure;
    TMeasure qtcMeasure;
    double viewTime = 0;
    double stripViewTime = 0;

    TfrReport* report = nullptr;

    const QStringList& pictureWarnings() const { return shownWarnings; }

    void readOptions();
    // After translation: caption rows laid out for the translated words, the
    // signature fitted above the doctor's name.
    void fitCaptionRows();
    void measureIntervals(double window, double start);
    // One beat's QT (s) and RR (s): QT always counts, the corrected QT only
    // with a positive RR.
    void addQT(double qt, double rr);
    void reportGetValue(const QString& name, QVariant& value);
    void reportEnterRect(TfrView& view);

private:
    static inline int live = 0;
    QString measurementLine(const char* name);

    std::unique_ptr<TfrReport> owned;
    reportforms::TLetterheadPictures pictures;
    QStringList shownWarnings;
};

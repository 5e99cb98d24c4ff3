#pragma once
// The "report" view of the study window: regenerates the study's report
// (the resting ECG report for an ECG protocol, else the stress test report),
// shows it in the preview, pages and zooms through it, chooses the
// letterhead, opens the report data and options editors, prints it and
// saves it as PDF. A regeneration replaces the shown report only when it
// succeeded; the previous report is released once the new one is shown.
#include "review/TFrameStudyView.h"

#include <QString>

#include <memory>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QToolButton;
class TFormEcgReport;
class TFormErgoReport;
class TfrPreview;
class TfrReport;

class TFrameReportView : public TFrameStudyView {
    Q_OBJECT
public:
    TFrameReportView(QWidget* owner, TErgoStudy* study);
    ~TFrameReportView() override;

    void refresh() override;
    void beforeShow() override;
    void retranslate() override;
    void setSelectedBeatId(int id) override;
    void saveReport() override;
    void printReport() override;

    // The report shown (owned by the form of the last good regeneration).
    TfrReport* report = nullptr;
    int lastPage = 0;

    // The report named by its patient and what it is: "Surname Name -
    // Informe Zurizarozu".
    QString proposedFileName() const;
    // The print job's name: the patient and "Informe Zurizarozu" in the
    // language the shown report was prepared in.
    QString printJobName() const;
    // The file name saveReport offers in folder: the proposed name with its
    // extension, the patient's part cut where the folder takes no longer name.
    QString proposedFileName(const QString& folder) const;
    // Exports the shown pages to fileName on a thread of its own, saying
    // meanwhile that it saves, then where the file is; false (the operator
    // told) when it cannot be written.
    bool saveReportTo(const QString& fileName);

    // Zoom steps of the tool bar.
    static double zoomInFrom(double percent);
    static double zoomOutFrom(double percent);

    // Where the study window's strip starts: the ECG report prints from there.
    // Where the ECG report's strip starts when the view is not in a study
    // window with an ECG view (tests, pictures).
    double ecgStripStart = 0;
    // The start of the study window's ECG strip, else ecgStripStart.
    double currentEcgStripStart() const;

    TfrPreview* frPreview = nullptr;
    // Above the preview while the report is being prepared or saved.
    QLabel* lbPreparing = nullptr;
    // Above the preview once the report was saved: where the file is.
    QLabel* lbSaved = nullptr;
    QComboBox* cbHeadings = nullptr;
    QToolButton* tbCard = nullptr;
    QToolButton* tbUpdate = nullptr;

    QAction* ActionFirst = nullptr;
    QAction* ActionLast = nullptr;
    QAction* ActionPrev = nullptr;
    QAction* ActionNext = nullptr;
    QAction* ActionZoomIn = nullptr;
    QAction* ActionZoomOut = nullptr;
    QAction* ActionOnePage = nullptr;
    QAction* ActionPageWidth = nullptr;
    QAction* ActionZoomOriginal = nullptr;
    QAction* ActionTwoPages = nullptr;
    QAction* ActionPrint = nullptr;
    QAction* ActionSave = nullptr;
    QAction* ActionEdit = nullptr;
    QAction* ActionOptions = nullptr;
    QAction* ActionUpdate = nullptr;
    QAction* ActionCard = nullptr;

    void ActionHeadingExecute();
    void ActionEditExecute();
    void ActionOptionsExecute();

private:
    QMetaObject::Connection focusWatch;
    bool isEcgStudy() const;

    bool saving = false;
    QString savedTo;
    // The language the shown report was prepared in.
    std::string preparedLanguage;
    std::unique_ptr<TFormErgoReport> ergoForm;
    std::unique_ptr<TFormEcgReport> ecgForm;
    QLabel* lbHeading = nullptr;
    bool fillingHeadings = false;
};

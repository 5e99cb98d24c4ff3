#pragma once
// The window in which one stored study is reviewed: eleven named views in
// three panels (the ECG strip at the bottom, the beat data at the right, one
// of the other nine in the centre). It routes every view's choice to the
// views that follow it, redraws the beat views after every beat edit and the
// arrhythmia view after every analysis run, and closes its study through the
// database when it closes.
#include "study/IErgoStudyObserver.h"

#include <QMdiSubWindow>

#include <map>
#include <memory>
#include <string>

class QSplitter;
class QWidget;
class TErgoStudy;
class TFrameStudyView;

class TFormStudy : public QMdiSubWindow {
    Q_OBJECT
public:
    // The view names in the order the window creates them.
    static const char* const viewNames[11];

    TFormStudy(QWidget* owner, TErgoStudy* study);
    // A study window needs its study: builds the form, then throws EAppError
    // with the translation of "no debe invocarse este constructor".
    explicit TFormStudy(QWidget* owner);
    ~TFormStudy() override;

    // Null once the window has closed its study.
    TErgoStudy* study = nullptr;
    // The height the ECG panel takes when it goes back to the bottom.
    int savedEcgHeight = 250;

    // The report is prepared only once every view holding unsaved work that
    // it prints has saved it or been told not to (the operator may cancel:
    // the report is then not shown).
    void showView(const std::string& name);
    void hideView(const std::string& name);
    bool isViewVisible(const std::string& name) const;
    void reportAction(const std::string& action);

    // Null for a name that is not a view of the window.
    TFrameStudyView* view(const std::string& name) const;
    // Sets the texts of every view again in the current language.
    void retranslate();
    // The caption names the study's patient and date as the study holds them.
    void showCaption();
    // The study's patient or study data were edited: the caption and a
    // report on show are made again from the study as it stands, so what
    // is saved or printed from it names what is stored.
    void studyDataChanged();

    QWidget* panelECG = nullptr;
    QWidget* panelView = nullptr;
    QWidget* panelData = nullptr;
    QSplitter* splitterECG = nullptr;
    QSplitter* splitterData = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class TErgoStudyEventListener : public IErgoStudyObserver {
    public:
        explicit TErgoStudyEventListener(TFormStudy* window) : window(window) {}
        void onBeatsChanged(TErgoStudy*) override;
        void onAnalysisDone(TErgoStudy*) override;

    private:
        TFormStudy* window;
    };

    void build();
    // Writes the review's work still in memory before the window closes:
    // when the system refuses it, the operator is told why and what to do,
    // and mends the cause and tries again, or gives the work up, which the
    // closing then leaves unwritten.
    void saveReviewWork();
    // Closes the study in the database; what could not be saved is told to
    // the operator (the window closes all the same).
    static void closeStudy(QWidget* owner, TErgoStudy* closing);
    void createViews();
    void splitterECGMoved();
    void placeEcgAtBottom();
    void placeEcgAlone();
    bool reportMayBePrepared();

    void ecgViewSelectBeat();
    void ecgViewEventsChanged();
    void showBeatClass();
    void compressedEcgViewSelectBeat();
    void classificationViewSelectBeat();
    void arrhythmiaViewSelectEvent();
    void tableViewSelectTime();
    void graphicViewSelectTime();
    void eventViewSelectEvent();
    void tableViewStageEdited();
    void showBeatAfter(double seconds);
    void refreshBeatViews();
    void refreshArrhythmiaView();

    std::map<std::string, TFrameStudyView*> views;
    std::unique_ptr<TErgoStudyEventListener> listener;
};

#pragma once
// The base of every view of the study window: a frame bound to one study for
// its whole life. The window holds its views only through this class, so the
// operations it routes between them (select a beat, move the strip, save the
// report) are virtual here and do nothing until a view overrides them.
#include <QWidget>

#include <functional>
#include <string>

class TErgoStudy;

class TFrameStudyView : public QWidget {
    Q_OBJECT
public:
    TFrameStudyView(QWidget* owner, TErgoStudy* study);
    // A view needs its study: this one always throws EAppError "no debe
    // invocarse este constructor" (untranslated).
    explicit TFrameStudyView(QWidget* owner);
    ~TFrameStudyView() override;

    // Not owned: the database owns it and the study window closes it.
    TErgoStudy* const study;

    // Rebuilds what the view shows from the study's current state; raises
    // none of the view's hooks.
    virtual void refresh() {}
    // Called by the window just before the report view is shown.
    virtual void beforeShow() {}
    // Sets the view's texts again in the current language.
    virtual void retranslate() {}
    // Asked by the window before it closes its study: a view holding work
    // not yet saved saves it or asks; false keeps the window open.
    virtual bool queryClose() { return true; }
    // Asked by the window before it prepares the report: a view holding
    // unsaved work that the report prints saves it or asks first; false
    // leaves the report unprepared.
    virtual bool queryReport() { return true; }

    // What the window asks of the views it routes to.
    virtual void showBeat(int /*id*/) {}
    virtual void setView(double /*startSeconds*/) {}
    virtual void centerView(double /*centreSeconds*/) {}
    virtual void setHighlight(double /*fromSeconds*/, double /*toSeconds*/) {}
    virtual void setSelectedBeatId(int /*id*/) {}
    virtual void saveReport() {}
    virtual void printReport() {}
    virtual void showGeneralTable() {}

    // What a view reports, stored before its hook is raised.
    int selectedBeatId = 0;
    double selectedStart = 0.0;  // seconds
    double selectedEnd = 0.0;    // seconds
    double selectedTime = 0.0;   // days from the study start
    int selectedEventIndex = -1;

signals:
    void selectBeat(TFrameStudyView* sender);
    void selectEvent(TFrameStudyView* sender);
    void selectTime(TFrameStudyView* sender);
    void eventsChanged(TFrameStudyView* sender);
    void showBeatClass(TFrameStudyView* sender);
    // A stage's values were edited and stored: the views that show them
    // follow.
    void stageEdited(TFrameStudyView* sender);
};

// Views are registered by name so the window can be built before every view
// exists; a name without a registered view gets an empty placeholder.
namespace studyviews {

using TFactory = std::function<TFrameStudyView*(QWidget* owner, TErgoStudy* study)>;

// Replaces any earlier registration of the name.
void registerView(const std::string& name, TFactory factory);
void unregisterView(const std::string& name);
bool isRegistered(const std::string& name);
// The registered view, or a placeholder showing the view's caption.
TFrameStudyView* create(const std::string& name, QWidget* owner, TErgoStudy* study);

}  // namespace studyviews

/*
 * Shows one study in an MDI subwindow. A vertical splitter stacks the centre panel above the ECG
 * strip panel, and a horizontal splitter puts the data panel beside them. Every view named in
 * viewNames is created once from the view registry into these panels. Signals from one view are
 * routed through handler methods to the others, and a study observer refreshes the beat and
 * arrhythmia views. Closing asks every view, saves the review work with a retry question, deletes
 * the views and then hands the study to the database to close. The destructor repeats that
 * teardown when no close event came first.
 */
#include "review/TFormStudy.h"

#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/i18n/FileFailureText.h"
#include "platform/qt/DiskFullText.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"
#include "review/StudyDates.h"
#include "review/TFormEventEditor.h"
#include "review/TFrameStudyView.h"
#include "review/ViewSupport.h"
#include "signal/TBeat.h"
#include "signal/TRawFileBeatList.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoEvent.h"
#include "study/TErgoStudy.h"
#include "study/TXmlFileErgoEventList.h"

#include <QCloseEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

// The order here is the creation order. "ecg" goes into the strip panel, "data" into the side
// panel, and every other name into the centre panel.
const char* const TFormStudy::viewNames[11] = {"ecg",    "data",   "compressedEcg", "classification",
                                               "arrhythmia", "tables", "graphics", "events",
                                               "averages",   "conclusion", "report"};

namespace {

// Converts between the day fractions used by the table, graphic and event-editor times and the
// seconds used by the strip and the beat search.
constexpr double kSecondsPerDay = 24.0 * 60.0 * 60.0;

// What was not saved, then why, in the operator's words, with the folder.
QString unsavedText(const EWriteError& e)
{
    // Only the first letter of the cause text is raised, since it follows the error's own message
    // as a new sentence. An empty cause text is left as it is.
    QString said = writeFailureText(e);
    if (!said.isEmpty()) said[0] = said[0].toUpper();
    return QString::fromUtf8(e.what()) + "\n" + said + ".";
}

// The question when the review's work cannot be written as the window
// closes: what was not saved, why, and what mends it, before Yes to try
// again.
QString unsavedWorkQuestion(const EWriteError& e)
{
    QString advice;
    // The advice follows the cause classified from the error code. Any cause not listed gets the
    // general disk advice.
    switch (diskfull::causeOf(e.error())) {
    case diskfull::TWriteCause::NoRoom:
        advice = qtr("Libere espacio en el disco y presione Sí para volver a intentarlo, o No para cerrar el estudio "
                     "sin esos cambios.");
        break;
    case diskfull::TWriteCause::NoPermission:
    case diskfull::TWriteCause::ReadOnly:
        advice = qtr("Haga que se pueda grabar en la carpeta y presione Sí para volver a intentarlo, o No para cerrar "
                     "el estudio sin esos cambios.");
        break;
    case diskfull::TWriteCause::FolderGone:
        advice = qtr("Vuelva a conectar la carpeta y presione Sí para volver a intentarlo, o No para cerrar el "
                     "estudio sin esos cambios.");
        break;
    default:
        advice = qtr("Revise el disco y presione Sí para volver a intentarlo, o No para cerrar el estudio sin esos "
                     "cambios.");
        break;
    }
    return unsavedText(e) + "\n" + advice;
}

// A column with no margins and no spacing, so the view it holds fills the panel.
QWidget* makePanel(const char* name, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return panel;
}

}  // namespace

TFormStudy::TFormStudy(QWidget* owner, TErgoStudy* study) : QMdiSubWindow(owner), study(study)
{
    build();
    listener = std::make_unique<TErgoStudyEventListener>(this);
    study->addObserver(listener.get());
    createViews();
    // This height is applied once a centre view shares the splitter. It equals the strip panel's
    // minimum height.
    savedEcgHeight = 250;
    placeEcgAlone();
    if (TFrameStudyView* tables = view("tables")) tables->showGeneralTable();
}

TFormStudy::TFormStudy(QWidget* owner) : QMdiSubWindow(owner)
{
    build();
    // This constructor always throws after building the layout, so no window ever exists without a
    // study.
    throw EAppError(qtr("no debe invocarse este constructor").toStdString());
}

TFormStudy::~TFormStudy()
{
    // Closed without a close event (the main window torn down first): the
    // study must still be let go, or its classes and events are never written.
    if (study) {
        if (listener) study->removeObserver(listener.get());
        // The views go first: a view holding the focus would otherwise redraw
        // from the closed study when the window lets the focus go.
        for (auto& [name, v] : views) delete v;
        views.clear();
        // study is cleared before closing, so showCaption and the other study checks treat the
        // window as empty from then on.
        TErgoStudy* closing = study;
        study = nullptr;
        // No owner is passed for error messages, since the window is being destroyed.
        closeStudy(nullptr, closing);
    }
}

void TFormStudy::saveReviewWork()
{
    // Loops until the save succeeds or the operator answers anything but Yes, in which case the
    // work is given up. Any other exception also ends the loop.
    for (;;) {
        try {
            study->saveReviewWork();
            return;
        } catch (const EWriteError& e) {
            if (messages::ask(this, unsavedWorkQuestion(e), messages::mbYes | messages::mbNo) != messages::mbYes) {
                study->giveUpReviewWork();
                return;
            }
        } catch (const std::exception&) {
            // No remedy to offer: the closing says what was not saved.
            return;
        }
    }
}

void TFormStudy::closeStudy(QWidget* owner, TErgoStudy* closing)
{
    // Without a database the study cannot be closed, and no message is shown.
    if (!ErgoDatabase) return;
    try {
        ErgoDatabase->closeStudy(closing);
    } catch (const EWriteError& e) {
        messages::error(owner, unsavedText(e));
    } catch (const std::exception& e) {
        // The text from filefailure::text is preferred; otherwise the exception's own message is
        // shown, read as UTF-8.
        const std::string fileSaid = filefailure::text(e);
        messages::error(owner, QString::fromUtf8(fileSaid.empty() ? e.what() : fileSaid.c_str()));
    }
}

void TFormStudy::build()
{
    setObjectName("FormStudy");
    // Qt deletes the window after it closes, so closeEvent's teardown runs before the destructor,
    // which then finds study null.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(696, 480);
    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    splitterData = new QSplitter(Qt::Horizontal, client);
    splitterData->setObjectName("splitterData");
    splitterData->setHandleWidth(3);
    // Neither splitter lets a pane collapse to zero.
    splitterData->setChildrenCollapsible(false);
    splitterECG = new QSplitter(Qt::Vertical, splitterData);
    splitterECG->setObjectName("splitterECG");
    splitterECG->setHandleWidth(3);
    splitterECG->setChildrenCollapsible(false);
    panelView = makePanel("panelView", splitterECG);
    panelECG = makePanel("panelECG", splitterECG);
    panelECG->setMinimumHeight(250);
    panelData = makePanel("panelData", splitterData);
    splitterECG->addWidget(panelView);
    splitterECG->addWidget(panelECG);
    // The strip keeps the height it was given, whenever the window gets its
    // real size: every pixel gained or lost goes to the centre view.
    splitterECG->setStretchFactor(0, 1);
    splitterECG->setStretchFactor(1, 0);
    splitterData->addWidget(splitterECG);
    splitterData->addWidget(panelData);
    splitterData->setStretchFactor(0, 1);
    splitterData->setStretchFactor(1, 0);
    // 520 px go to the strip-and-centre column and 176 px to the data panel, which together make
    // the 696 px width.
    splitterData->setSizes({520, 176});
    layout->addWidget(splitterData);
    setWidget(client);
    // Every handle drag calls splitterECGMoved, which keeps the strip height to restore later.
    connect(splitterECG, &QSplitter::splitterMoved, this, [this] { splitterECGMoved(); });
}

void TFormStudy::createViews()
{
    for (const char* name : viewNames) {
        const std::string n = name;
        QWidget* panel = n == "ecg" ? panelECG : n == "data" ? panelData : panelView;
        TFrameStudyView* v = studyviews::create(n, panel, study);
        views[n] = v;
        // Only the strip and the data view start visible; the centre views wait for showView.
        v->setVisible(n == "ecg" || n == "data");
        panel->layout()->addWidget(v);
    }
    // Connects a view's signal to a member handler and drops the view argument that the signal
    // carries. views[name] is the view made by the loop above.
    auto hook = [this](const char* name, auto signal, void (TFormStudy::*handler)()) {
        connect(views[name], signal, this, [this, handler](TFrameStudyView*) { (this->*handler)(); });
    };
    hook("ecg", &TFrameStudyView::selectBeat, &TFormStudy::ecgViewSelectBeat);
    hook("ecg", &TFrameStudyView::eventsChanged, &TFormStudy::ecgViewEventsChanged);
    hook("ecg", &TFrameStudyView::showBeatClass, &TFormStudy::showBeatClass);
    hook("compressedEcg", &TFrameStudyView::selectBeat, &TFormStudy::compressedEcgViewSelectBeat);
    hook("classification", &TFrameStudyView::selectBeat, &TFormStudy::classificationViewSelectBeat);
    hook("arrhythmia", &TFrameStudyView::selectEvent, &TFormStudy::arrhythmiaViewSelectEvent);
    hook("tables", &TFrameStudyView::selectTime, &TFormStudy::tableViewSelectTime);
    hook("tables", &TFrameStudyView::stageEdited, &TFormStudy::tableViewStageEdited);
    hook("graphics", &TFrameStudyView::selectTime, &TFormStudy::graphicViewSelectTime);
    hook("events", &TFrameStudyView::selectEvent, &TFormStudy::eventViewSelectEvent);
}

TFrameStudyView* TFormStudy::view(const std::string& name) const
{
    auto it = views.find(name);
    return it == views.end() ? nullptr : it->second;
}

void TFormStudy::retranslate()
{
    for (auto& [name, v] : views) v->retranslate();
}

void TFormStudy::showCaption()
{
    if (!study) return;
    const QString name = QString::fromUtf8(study->demographics["patient/name"].c_str());
    const QString surname = QString::fromUtf8(study->demographics["patient/surname"].c_str());
    const QString date = studydates::dateText(studydates::parse(study->studyDateTime));
    // The title joins the translated word, the patient's names and the study's short date. A date
    // text that does not parse leaves the date part empty.
    setWindowTitle(qtr("Estudio") + ": " + joinedNames({name, surname}) + " - " + date);
}

void TFormStudy::studyDataChanged()
{
    showCaption();
    // A hidden report is made again whenever it is shown, and the report
    // commands show it before they save or print.
    if (isViewVisible("report")) view("report")->refresh();
}

void TFormStudy::placeEcgAtBottom()
{
    panelView->setVisible(true);
    // Example: a 300 px splitter with a 250 px strip gives a total of max(300, 350) = 350, so the
    // centre gets 100 px and the strip 250 px. The centre always gets at least 100 px.
    const int total = std::max(splitterECG->height(), savedEcgHeight + 100);
    splitterECG->setSizes({total - savedEcgHeight, savedEcgHeight});
}

void TFormStudy::placeEcgAlone()
{
    panelView->setVisible(false);
}

bool TFormStudy::reportMayBePrepared()
{
    for (auto& [n, v] : views) {
        // The first view that refuses ends the check, and showView then leaves the window as it
        // was.
        if (!v->queryReport()) return false;
    }
    return true;
}

void TFormStudy::showView(const std::string& name)
{
    if (name == "report" && !reportMayBePrepared()) return;
    if (name == "report") {
        // The report takes the whole window, so the strip and the data panel are hidden.
        panelECG->setVisible(false);
        panelData->setVisible(false);
    }
    // "ecg" and "data" only reveal their own panels and leave the centre as it was.
    if (name == "ecg") {
        panelECG->setVisible(true);
        return;
    }
    if (name == "data") {
        panelData->setVisible(true);
        return;
    }
    panelView->setVisible(true);
    for (auto& [n, v] : views) {
        if (n == "ecg" || n == "data") continue;
        // Only the named centre view stays visible and gets the focus. An unknown name hides every
        // centre view but still shows the empty centre panel.
        v->setVisible(n == name);
        if (n == name) v->setFocus();
    }
    placeEcgAtBottom();
    // The window is in its new arrangement before the report is prepared:
    // the screen paints on while the pages are laid out.
    if (name == "report") {
        if (TFrameStudyView* report = view("report")) {
            report->beforeShow();
            report->refresh();
        }
    }
}

void TFormStudy::hideView(const std::string& name)
{
    if (name == "ecg") {
        panelECG->setVisible(false);
    } else if (name == "data") {
        panelData->setVisible(false);
    } else if (name == "report") {
        // Hiding the report brings back the strip that showing it hid. The data panel stays
        // hidden.
        placeEcgAlone();
        panelECG->setVisible(true);
    } else if (views.count(name)) {
        // Any other centre view hides the whole centre panel. Names not in views are ignored.
        placeEcgAlone();
    }
}

bool TFormStudy::isViewVisible(const std::string& name) const
{
    if (name == "ecg") return !panelECG->isHidden();
    if (name == "data") return !panelData->isHidden();
    TFrameStudyView* v = view(name);
    // A centre view counts as visible only when both it and the centre panel are shown.
    return v && !panelView->isHidden() && !v->isHidden();
}

void TFormStudy::reportAction(const std::string& action)
{
    TFrameStudyView* report = view("report");
    if (!report) return;
    // An action name other than these two does nothing.
    if (action == "saveReport") report->saveReport();
    if (action == "printReport") report->printReport();
}

void TFormStudy::splitterECGMoved()
{
    // The strip height is kept only while a centre view shares the splitter, because on its own
    // the strip fills it.
    if (!panelView->isHidden()) savedEcgHeight = panelECG->height();
}

void TFormStudy::closeEvent(QCloseEvent* event)
{
    if (study) {
        for (auto& [name, v] : views) {
            // The first view that refuses cancels the close before anything is saved or let go.
            if (!v->queryClose()) {
                event->ignore();
                return;
            }
        }
        // While the window still shows the study the work is about.
        saveReviewWork();
        // The observer is removed and destroyed before the views are deleted, so study
        // notifications cannot reach the view refresh methods afterwards.
        study->removeObserver(listener.get());
        listener.reset();
        // The views go before the study does, so none can draw from or read
        // a study that is already freed while the window is torn down.
        for (auto& [name, v] : views) delete v;
        views.clear();
        TErgoStudy* closing = study;
        study = nullptr;
        closeStudy(this, closing);
    }
    // The event is accepted after the base handler runs, even when no study was open.
    QMdiSubWindow::closeEvent(event);
    event->accept();
}

void TFormStudy::ecgViewSelectBeat()
{
    // The beat picked on the strip is shown in the data view and passed to the report view.
    const int id = views["ecg"]->selectedBeatId;
    views["data"]->showBeat(id);
    views["report"]->setSelectedBeatId(id);
}

void TFormStudy::ecgViewEventsChanged()
{
    views["events"]->refresh();
}

void TFormStudy::showBeatClass()
{
    showView("classification");
    // showView runs first, so the classification view is visible when it is told which beat to
    // show.
    views["classification"]->showBeat(views["ecg"]->selectedBeatId);
}

void TFormStudy::compressedEcgViewSelectBeat()
{
    views["ecg"]->showBeat(views["compressedEcg"]->selectedBeatId);
}

void TFormStudy::classificationViewSelectBeat()
{
    views["ecg"]->showBeat(views["classification"]->selectedBeatId);
}

void TFormStudy::arrhythmiaViewSelectEvent()
{
    const double start = views["arrhythmia"]->selectedStart;
    const double end = views["arrhythmia"]->selectedEnd;
    // The strip is centred on the selection's midpoint, and the whole span is highlighted.
    // Example: a start of 10 and an end of 14 centre on 12.
    views["ecg"]->centerView((start + end) * 0.5);
    views["ecg"]->setHighlight(start, end);
}

void TFormStudy::eventViewSelectEvent()
{
    if (!study || !study->events) return;
    const int index = views["events"]->selectedEventIndex;
    // Guards against a stale selection index, such as -1 for none or an index past a list that has
    // shrunk.
    if (index < 0 || index >= study->events->count()) return;
    const TErgoEvent* event = study->events->getEvent(index);
    const double recorded = reviewviews::recordingEnd(*study);
    if (reviewviews::startsAfterRecording(*study, *event)) {
        // The strip stops at the recording's end: moving it there would show
        // another moment as if it were the event's.
        const QString start = TFormEventEditor::formatTime(event->position / kSecondsPerDay);
        messages::inform(this, qtr("El evento %1 empieza a las %2, después del final de la grabación, que termina a "
                                   "las %3: no hay señal que mostrar.")
                                   .arg(QString::number(index + 1), start, reviewviews::clockText(recorded)));
        return;
    }
    // An event that runs past the end is centred on the part recorded.
    const double end = event->position + event->duration;
    // Example: an event at 100 s lasting 30 s, in a recording that ends at 120 s, is centred on
    // 110 s but highlighted up to 130 s.
    views["ecg"]->centerView((event->position + std::min(end, recorded)) * 0.5);
    views["ecg"]->setHighlight(event->position, end);
}

void TFormStudy::tableViewStageEdited()
{
    // The strip's stage panel shows the stage's speed, incline, workload
    // and times as stored.
    views["ecg"]->refresh();
}

void TFormStudy::showBeatAfter(double seconds)
{
    if (!study || !study->beats) return;
    // An empty beat for the search to fill in.
    TBeat beat(0, nullptr);
    // After the last beat the search finds none: the last beat is shown.
    if (!study->beats->getBeatAfter(seconds, beat) && !study->beats->getLastBeat(beat)) return;
    views["ecg"]->showBeat(beat.id);
}

void TFormStudy::tableViewSelectTime()
{
    const double t = views["tables"]->selectedTime * kSecondsPerDay;
    // The selected time arrives as a day fraction and is turned into seconds for the strip and for
    // the beat search.
    views["ecg"]->setView(t);
    showBeatAfter(t);
}

void TFormStudy::graphicViewSelectTime()
{
    const double t = views["graphics"]->selectedTime * kSecondsPerDay;
    views["ecg"]->centerView(t);
    showBeatAfter(t);
}

void TFormStudy::refreshBeatViews()
{
    // views[] adds a null entry for a name that was never created, so each name used with it must
    // be in viewNames.
    for (const char* name : {"ecg", "data", "classification", "compressedEcg"}) views[name]->refresh();
}

void TFormStudy::refreshArrhythmiaView()
{
    views["arrhythmia"]->refresh();
}

void TFormStudy::TErgoStudyEventListener::onBeatsChanged(TErgoStudy*)
{
    // Study notifications are passed to the owning window, which refreshes the views they affect.
    window->refreshBeatViews();
}

void TFormStudy::TErgoStudyEventListener::onAnalysisDone(TErgoStudy*)
{
    window->refreshArrhythmiaView();
}

// The event view over the recorded demo study: events added, edited, deleted
// and marked for the report, each found in the study's .events file at once
// and after the study is closed and opened again.
#include "ReviewFixture.h"

#include "review/TFormEventEditor.h"
#include "review/TFrameEventView.h"
#include "study/TErgoEvent.h"
#include "study/TXmlFileErgoEventList.h"

#include <QAction>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <memory>

namespace {

// One event as read back from the .events file, with position and duration in seconds; for
// example, typed times of 00:01:00 to 00:01:30 come back as 60 and 30.
struct TStored {
    std::string description;
    double position;
    double duration;
    bool showReport;
};

class EventView : public reviewtest::TReviewFixture {
protected:
    void SetUp() override
    {
        TReviewFixture::SetUp();
        // A skipped or failed base setup leaves nothing to build the view over, so build is not
        // run.
        if (IsSkipped() || HasFatalFailure()) return;
        build();
    }
    void TearDown() override
    {
        // The view is released before the base teardown runs. FormEventEditor is deleted and set
        // to null, so the next test does not start with the editor form left from this one.
        view.reset();
        delete FormEventEditor;
        FormEventEditor = nullptr;
        TReviewFixture::TearDown();
    }
    void build()
    {
        view = std::make_unique<TFrameEventView>(nullptr, study);
        view->resize(700, 400);
        view->show();
    }
    void reopenView()
    {
        // The view is dropped before reopen so it never refers to the study while the study is
        // closed and opened again. A fresh view is then built over the reopened study.
        view.reset();
        reopen();
        build();
    }
    // What the .events file holds right now, read by a list of its own.
    std::vector<TStored> onDisk() const
    {
        std::string path;
        // The walk covers the whole database folder; if more than one .events file is found, the
        // last one visited is used.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(database->databaseFolder))
            if (entry.path().extension() == ".events") path = entry.path().string();
        std::vector<TStored> out;
        // A separate list opened with OPEN reads the file as it is now, apart from the study's
        // in-memory list. Only changes already saved show up here.
        TXmlFileErgoEventList list(nullptr, path, TXmlFileErgoEventList::OPEN);
        for (int i = 0; i < list.count(); ++i) {
            const TErgoEvent* e = list.getEvent(i);
            out.push_back({e->getDescription(), e->position, e->duration, e->showReport});
        }
        return out;
    }
    void addEvent(const char* description, const char* start, const char* end, bool report)
    {
        // A handler is queued for the next dialog before ActionNew opens the editor. It fills the
        // fields and accepts through the dialog's own checks. report true checks rgViewInReport0,
        // the button that gives showReport true.
        dialogs.expect([=](QDialog& d) {
            d.findChild<QLineEdit*>("edDescription")->setText(description);
            d.findChild<QLineEdit*>("edStartTime")->setText(start);
            d.findChild<QLineEdit*>("edEndTime")->setText(end);
            d.findChild<QRadioButton*>(report ? "rgViewInReport0" : "rgViewInReport1")->setChecked(true);
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        view->ActionNew->trigger();
    }
    void select(int row) { view->listEvents->topLevelItem(row)->setSelected(true); }
    QString text(int row, int column) const { return view->listEvents->topLevelItem(row)->text(column); }
    int rows() const { return view->listEvents->topLevelItemCount(); }

    std::unique_ptr<TFrameEventView> view;
};

}  // namespace

// Columns: 0 holds the one-based row number, 1 the description, 2 the start converted from seconds
// to a day fraction with negative positions shown as zero, and 4 either "Si" or "-". Edit and
// Delete stay disabled until a row is selected.
TEST_F(EventView, rowsShowTheStudysEvents)
{
    ASSERT_EQ(rows(), study->events->count());
    ASSERT_GT(rows(), 0) << "the demo study holds its stage ends";
    const TErgoEvent* first = study->events->getEvent(0);
    EXPECT_EQ(text(0, 0), "1");
    EXPECT_EQ(text(0, 1), QString::fromStdString(first->getDescription()));
    EXPECT_EQ(text(0, 2), TFormEventEditor::formatTime(std::max(first->position, 0.0) / 86400.0));
    EXPECT_EQ(text(0, 4), first->showReport ? "Si" : "-");
    EXPECT_FALSE(view->ActionEdit->isEnabled());
    EXPECT_FALSE(view->ActionDelete->isEnabled());

    // Selecting a row emits selectEvent once and records the row in selectedEventIndex.
    QSignalSpy spy(view.get(), &TFrameStudyView::selectEvent);
    select(rows() - 1);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(view->selectedEventIndex, rows() - 1);
    EXPECT_TRUE(view->ActionEdit->isEnabled());
}

TEST_F(EventView, newEventIsSavedAtOnceAndListed)
{
    const int before = rows();
    // The new row is appended, and the file holds the new event as soon as the editor is accepted,
    // with no separate save.
    addEvent("Dolor precordial", "00:01:00", "00:01:30", true);
    ASSERT_EQ(rows(), before + 1);
    EXPECT_EQ(text(before, 2), "00:01:00");
    EXPECT_EQ(text(before, 3), "00:01:30");
    EXPECT_EQ(text(before, 4), "Si");
    const std::vector<TStored> stored = onDisk();
    ASSERT_EQ(static_cast<int>(stored.size()), before + 1);
    EXPECT_EQ(stored.back().description, "Dolor precordial");
    EXPECT_DOUBLE_EQ(stored.back().position, 60);
    EXPECT_DOUBLE_EQ(stored.back().duration, 30);
    EXPECT_TRUE(stored.back().showReport);

    // Cancelling the editor adds nothing.
    dialogs.expect([](QDialog&) { return int(QDialog::Rejected); });
    view->ActionNew->trigger();
    EXPECT_EQ(rows(), before + 1);
}

TEST_F(EventView, editedEventIsSavedAndSurvivesReopening)
{
    addEvent("Extrasístoles", "00:02:00", "00:02:10", false);
    const int row = rows() - 1;
    select(row);
    // The editor opens with the stored start shown. The new end gives a duration of 00:02:40 −
    // 00:02:00 = 40 s. After reopening, the same row keeps the new description and the report flag
    // set when the event was added.
    dialogs.expect([](QDialog& d) {
        EXPECT_EQ(d.findChild<QLineEdit*>("edStartTime")->text(), "00:02:00");
        d.findChild<QLineEdit*>("edDescription")->setText("Extrasístoles ventriculares");
        d.findChild<QLineEdit*>("edEndTime")->setText("00:02:40");
        return TScriptedDialogs::acceptThroughDialog(d);
    });
    view->ActionEdit->trigger();
    EXPECT_EQ(onDisk().back().description, "Extrasístoles ventriculares");
    reopenView();
    const TErgoEvent* e = study->events->getEvent(row);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->getDescription(), "Extrasístoles ventriculares");
    EXPECT_DOUBLE_EQ(e->duration, 40);
    EXPECT_FALSE(e->showReport);
}

// Events marked on the session screen or the ECG view start between two
// seconds; the editor shows their times to the second. A time the operator
// leaves as shown keeps its stored value, however the rest is edited.
TEST_F(EventView, timesLeftAsShownKeepTheirStoredValues)
{
    struct TCase {
        const char* name;
        const char* description;  // typed; nothing: left as shown
        const char* start;
        const char* end;
        double position;  // stored afterwards
        double duration;
    };
    // The marked event starts at 29.512 s and ends at 127.232 s, so the editor shows 00:00:30 and
    // 00:02:07. A typed end keeps the start at 29.512. A typed start of 20 keeps the end, giving
    // 107.232 s. Typing the start at the end's own second stores 127 and 0.232 s, with no refusal.
    const TCase cases[] = {
        {"OK without an edit", nullptr, nullptr, nullptr, 29.512, 97.72},
        {"the description typed", "Angor", nullptr, nullptr, 29.512, 97.72},
        {"the end typed", nullptr, nullptr, "00:03:00", 29.512, 180 - 29.512},
        {"the start typed", nullptr, "00:00:20", nullptr, 20, 127.232 - 20},
        {"the start typed at the end's second", nullptr, "00:02:07", nullptr, 127, 127.232 - 127},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TErgoEvent* marked = study->events->addEvent();
        marked->position = 29.512;
        marked->duration = 127.232 - 29.512;
        marked->setDescription("Marca");
        // The event is saved and the view is rebuilt, so it is read from the file the way a marked
        // event would be.
        study->events->save();
        reopenView();
        const int row = rows() - 1;
        std::string path;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(database->databaseFolder))
            if (entry.path().extension() == ".events") path = entry.path().string();
        // The file's bytes are kept so the case with no edit can show that OK did not rewrite the
        // file.
        const std::string before = readFileBytes(path);
        select(row);
        dialogs.expect([&c](QDialog& d) {
            EXPECT_EQ(d.findChild<QLineEdit*>("edStartTime")->text(), "00:00:30");
            EXPECT_EQ(d.findChild<QLineEdit*>("edEndTime")->text(), "00:02:07");
            if (c.description) d.findChild<QLineEdit*>("edDescription")->setText(c.description);
            if (c.start) d.findChild<QLineEdit*>("edStartTime")->setText(c.start);
            if (c.end) d.findChild<QLineEdit*>("edEndTime")->setText(c.end);
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        view->ActionEdit->trigger();
        ASSERT_TRUE(dialogs.allRun());
        // An empty message list means the editor refused nothing.
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
        if (!c.description && !c.start && !c.end) {
            EXPECT_TRUE(readFileBytes(path) == before) << "the file was rewritten";
        }
        const TStored stored = onDisk()[row];
        EXPECT_EQ(stored.description, c.description ? c.description : "Marca");
        EXPECT_DOUBLE_EQ(stored.position, c.position);
        EXPECT_NEAR(stored.duration, c.duration, 1e-9);
        // The case's event is removed and saved, and the view is rebuilt. The next case then
        // starts from the same list, and its event again sits at rows() - 1.
        view.reset();
        study->events->removeEvent(row);
        study->events->save();
        build();
    }
}

TEST_F(EventView, deletedEventLeavesTheFileAtOnce)
{
    addEvent("uno", "00:00:10", "00:00:20", true);
    addEvent("dos", "00:00:30", "00:00:40", true);
    addEvent("tres", "00:00:50", "00:01:00", true);
    const int n = rows();
    select(n - 2);
    // The first delete is answered No and keeps every row. The second asks the same question and
    // removes the row, so "tres" moves into row n - 2 and is renumbered n - 1.
    messages.answer(messages::mbNo);
    view->ActionDelete->trigger();
    EXPECT_EQ(rows(), n);
    select(n - 2);
    view->ActionDelete->trigger();
    EXPECT_EQ(messages.texts().last(), QString::fromUtf8("¿Eliminar el evento seleccionado?"));
    ASSERT_EQ(rows(), n - 1);
    EXPECT_EQ(text(n - 2, 1), "tres");
    EXPECT_EQ(text(n - 2, 0), QString::number(n - 1));
    // On disk before any later save or close: a removal left unsaved was
    // lost when the program ended.
    const std::vector<TStored> stored = onDisk();
    ASSERT_EQ(static_cast<int>(stored.size()), n - 1);
    EXPECT_EQ(stored.back().description, "tres");
    reopenView();
    EXPECT_EQ(rows(), n - 1);
}

TEST_F(EventView, reportFlagsForAllAndForTheSelectedEventAreSaved)
{
    addEvent("marca", "00:00:10", "00:00:20", true);
    const int row = rows() - 1;
    select(row);
    QSignalSpy spy(view.get(), &TFrameStudyView::selectEvent);
    // ToolButton8 clears the report flag of every event in the file, then selects the selected row
    // again. The selection emits selectEvent once more and keeps selectedEventIndex.
    view->ToolButton8->click();
    for (const TStored& s : onDisk()) EXPECT_FALSE(s.showReport) << s.description;
    EXPECT_EQ(spy.count(), 1) << "the selected row is selected again";
    EXPECT_EQ(view->selectedEventIndex, row);
    EXPECT_EQ(text(0, 4), "-");

    // ToolButton1 sets the flag for the selected row only; row 0 stays cleared.
    view->ToolButton1->click();
    EXPECT_TRUE(onDisk()[row].showReport);
    EXPECT_FALSE(onDisk()[0].showReport);

    // After ToolButton7 and then ToolButton2, every event except the selected one is saved with
    // showReport true, as the reopened study shows.
    view->ToolButton7->click();
    view->ToolButton2->click();
    reopenView();
    for (int i = 0; i < study->events->count(); ++i)
        EXPECT_EQ(study->events->getEvent(i)->showReport, i != row) << i;

    // Without a selection the single-event buttons do nothing.
    view->ToolButton1->click();
    EXPECT_FALSE(study->events->getEvent(row)->showReport);
}

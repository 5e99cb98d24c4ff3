// The arrhythmia view over the recorded demo study: the tree of episode
// kinds with their counts, the list of one kind's episodes, the jump of the
// ECG strip to a chosen episode, and results that wait for the next analysis
// run after a beat edit.
#include "RecordingFixture.h"

#include "displays/TLinearEcgDisplay.h"
#include "engine/TErgoAnalysis.h"
#include "engine/TEventList.h"
#include "review/TFrameArrhythmiaView.h"
#include "review/TFrameECGView.h"
#include "platform/i18n/Translation.h"
#include "support/Built.h"
#include "support/qt/TextFits.h"
#include "support/qt/UserNumbers.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QTreeWidget>

#include <filesystem>

using recordingtest::TRecordingFixture;

namespace {

class ArrhythmiaView : public TRecordingFixture {
protected:
    TFrameArrhythmiaView* arrhythmia() const { return view<TFrameArrhythmiaView>("arrhythmia"); }
    QTreeWidgetItem* node(int code) const
    {
        for (QTreeWidgetItemIterator it(arrhythmia()->treeArrhythmia); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == code) return *it;
        return nullptr;
    }
    // The first kind that found episodes; -1 when none did.
    int kindWithEpisodes() const
    {
        for (int code = 0; code < 9; ++code)
            if (const TEventList* list = arrhythmia()->eventsOf(code); list && !list->events.empty()) return code;
        return -1;
    }
};

TEST(ArrhythmiaEpisodes, listLinesGiveTheStartAndTheLengthOrCount)
{
    struct Case {
        int code;
        double start, duration, value;
        const char* text;
    };
    const Case cases[] = {
        {1, 754, 3, 5, "00:12:34  (5 latidos)"},   {5, 754, 3, 4.6, "00:12:34  (5 latidos)"},
        {5, 754, 3, 1, "00:12:34  (1 latido)"},
        {0, 61, 1, 2, "00:01:01"},                 {2, 10.7, 75.6, 0, "00:00:10  (1:15 min.)"},
        {7, 10, 12.24, 0, "00:00:10  (12.2 seg.)"}, {6, 3600, 2.6, 2.56, "01:00:00  (2.6 seg.)"},
        // An episode of an hour or more reads its whole minutes; one a
        // damaged file makes endless stays defined.
        {3, 60, 3599, 0, "00:01:00  (59:59 min.)"},  {8, 60, 4200, 0, "00:01:00  (70:00 min.)"},
        {7, 60, 86400, 0, "00:01:00  (1440:00 min.)"}, {2, 60, 1e12, 0, "00:01:00  (16666666666:40 min.)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFrameArrhythmiaView::episodeText(c.code, c.start, c.duration, c.value), userNumber(c.text)) << c.code;
}

TEST_F(ArrhythmiaView, tree_namesEveryKindWithItsCount)
{
    EXPECT_EQ(node(-1)->text(0), "Eventos ventriculares");
    for (int code = 0; code < 9; ++code) {
        SCOPED_TRACE(code);
        ASSERT_NE(node(code), nullptr);
        const TEventList* list = arrhythmia()->eventsOf(code);
        ASSERT_NE(list, nullptr);
        const QString text = node(code)->text(0);
        if (list->events.empty()) {
            EXPECT_TRUE(text.endsWith("(no se registraron eventos)"));
        } else {
            // One event is one, not "1 eventos".
            EXPECT_TRUE(text.endsWith(QString(list->events.size() == 1 ? "%1 evento)" : "%1 eventos)").arg(list->events.size())));
        }
    }
    EXPECT_TRUE(node(0)->text(0) == "Pares ventriculares (no se registraron eventos)" ||
                node(0)->text(0).startsWith("Pares ventriculares  ("));
    EXPECT_TRUE(node(6)->text(0).startsWith(userNumber("Pausas RR > 2.0 seg.  ")));
    EXPECT_TRUE(node(8)->text(0).startsWith("Taquicardia > 120 bpm  "));
}

TEST_F(ArrhythmiaView, choosingAnEpisode_centresAndHighlightsItOnTheStrip)
{
    form->showView("arrhythmia");
    const int code = kindWithEpisodes();
    ASSERT_GE(code, 0) << "the demo test shows no arrhythmia episode";
    QSignalSpy chosen(arrhythmia(), &TFrameStudyView::selectEvent);
    arrhythmia()->treeArrhythmia->setCurrentItem(node(-1));
    EXPECT_EQ(arrhythmia()->listArrhythmia->count(), 0);
    arrhythmia()->treeArrhythmia->setCurrentItem(node(code));
    const TEventList* list = arrhythmia()->eventsOf(code);
    ASSERT_EQ(arrhythmia()->listArrhythmia->count(), static_cast<int>(list->events.size()));
    const int last = arrhythmia()->listArrhythmia->count() - 1;
    arrhythmia()->listArrhythmia->setCurrentRow(last);
    EXPECT_EQ(chosen.count(), 1);
    const TEvent& episode = list->events[last];
    EXPECT_EQ(arrhythmia()->selectedStart, episode.timestamp);
    EXPECT_EQ(arrhythmia()->selectedEnd, episode.timestamp + episode.duration);
    TLinearEcgDisplay* strip = view<TFrameECGView>("ecg")->ecgDisplay;
    const double centre = episode.timestamp + episode.duration / 2;
    EXPECT_NEAR(strip->startTime + strip->viewSpan / 2, centre, 1e-6);
    // The beats shown on the strip are those of the episode: the beat at its
    // middle lies inside the window.
    TBeat beat;
    ASSERT_TRUE(study->beats->getBeatAfter(centre, beat));
    EXPECT_LT(beat.time, strip->startTime + strip->viewSpan);
}

TEST_F(ArrhythmiaView, afterABeatEdit_theCountsWaitForTheNextAnalysis)
{
    form->showView("arrhythmia");
    const QString before = node(8)->text(0);
    const TEventList* list = arrhythmia()->eventsOf(8);
    const size_t episodes = list ? list->events.size() : 0;
    // Every beat of the first tachycardia episode goes false: the next run
    // finds one episode fewer.
    ASSERT_GT(episodes, 0u) << "the demo test reaches no tachycardia";
    std::vector<int> ids;
    TBeat beat;
    const TEvent first = list->events.front();
    for (int id = 0; study->beats->getBeat(id, beat); ++id)
        if (beat.time >= first.timestamp - 1 && beat.time <= first.timestamp + first.duration + 1) ids.push_back(id);
    study->deleteBeats(ids.data(), static_cast<int>(ids.size()));
    EXPECT_EQ(node(8)->text(0), before);
    window->updateActions();  // the arrhythmia view is shown: the results are brought up to date
    EXPECT_TRUE(study->analyzed);
    EXPECT_NE(node(8)->text(0), before);
}

}  // namespace

// Every kind with its count, or with the words that no episode was found,
// reads whole in every language.
TEST_F(ArrhythmiaView, treeReadsWholeInEveryLanguage)
{
    ASSERT_BUILT(built::catalogue("en"));
    form->showView("arrhythmia");
    for (const char* language : {"es", "en", "it", "pt"}) {
        i18n::setLanguage(language);
        arrhythmia()->retranslate();
        QApplication::processEvents();
        EXPECT_EQ(textfits::cutTexts(*arrhythmia()->treeArrhythmia).join(" | ").toStdString(), "") << language;
    }
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

// A study whose recording was cut short (a full disk, a copy cut short),
// opened from File > Open: the events that start after the end of the
// recording are said in the event view, choosing one says so instead of
// moving the strip to another moment, and the stress test report says so
// on the page shown, the page saved as PDF and the page printed, in place
// of an empty strip.
#include "../app/ShellFixture.h"
#include "../reports/PreviewText.h"

#include "displays/TLinearEcgDisplay.h"
#include "platform/i18n/Translation.h"
#include "reports/engine/TfrPreview.h"
#include "reports/engine/TfrReport.h"
#include "reports/forms/TFrameReportView.h"
#include "review/TFormEventEditor.h"
#include "review/TFormStudy.h"
#include "review/TFrameECGView.h"
#include "review/TFrameEventView.h"
#include "review/ViewSupport.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoEvent.h"
#include "study/TErgoStudy.h"
#include "study/TXmlFileErgoEventList.h"
#include "support/PdfTools.h"
#include "support/qt/PrintDialogSteps.h"
#include "support/qt/TTestPrintSystem.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>

namespace {

class CutRecording : public shelltest::TShellFixture {
protected:
    void SetUp() override
    {
        TShellFixture::SetUp();
        if (IsSkipped()) return;
        // The recording keeps its first half, as a disk that filled up
        // halfway through the test leaves it.
        char name[32];
        std::snprintf(name, sizeof name, "/%08d.ecg", studyId);
        const std::string ecg = databaseFolder + name;
        const auto frames = (std::filesystem::file_size(ecg) - 4096) / (13 * sizeof(short));
        std::filesystem::resize_file(ecg, 4096 + frames / 2 * 13 * sizeof(short));
        start();
        window->resize(1400, 900);
        window->show();
        openThroughDialog(studyId);
        form = window->activeStudyWindow();
        ASSERT_NE(form, nullptr);
        study = form->study;
        recordingEnd = study->signal->getDuration();
        for (int i = 0; i < study->events->count(); ++i) {
            const TErgoEvent* e = study->events->getEvent(i);
            (e->position >= recordingEnd ? after : within).push_back(i);
        }
        ASSERT_FALSE(after.empty()) << "the cut leaves events after the recording's end";
        ASSERT_FALSE(within.empty()) << "and events within it";
        // What the opening said is another matter.
        messages.clear();
    }
    QString endText() const { return reviewviews::clockText(recordingEnd); }
    QString description(int event) const
    {
        return QString::fromUtf8(study->events->getEvent(event)->getDescription());
    }

    TFormStudy* form = nullptr;
    TErgoStudy* study = nullptr;
    double recordingEnd = 0;
    std::vector<int> after;   // the events that start after the recording's end
    std::vector<int> within;  // the others
};

TEST_F(CutRecording, eventView_saysWhichEventsHaveNoSignalAndChoosingOneSaysSo)
{
    window->action("ShowEvents")->trigger();
    auto* events = dynamic_cast<TFrameEventView*>(form->view("events"));
    ASSERT_NE(events, nullptr);
    auto* said = events->findChild<QLabel*>("lbRecordingEnd");
    EXPECT_NE(said, nullptr);
    QStringList numbers;
    for (int i : after) numbers << QString::number(i + 1);
    if (said) {
        EXPECT_TRUE(said->isVisible());
        EXPECT_EQ(said->text(), QString::fromUtf8("La grabación termina a las ") + endText() +
                                    QString::fromUtf8(". Eventos que empiezan después de su final, sin señal: ") +
                                    numbers.join(", "));
    }
    const QString grey = QColor(Qt::gray).name();
    const auto colour = [&](int row) { return events->listEvents->topLevelItem(row)->foreground(1).color().name(); };
    for (int i : after) EXPECT_EQ(colour(i), grey) << "event " << i + 1;
    for (int i : within) EXPECT_NE(colour(i), grey) << "event " << i + 1;

    // An event within the recording moves the strip to it, without a word.
    TLinearEcgDisplay* strip = dynamic_cast<TFrameECGView*>(form->view("ecg"))->ecgDisplay;
    const TErgoEvent* inside = study->events->getEvent(within.back());
    events->listEvents->setCurrentItem(events->listEvents->topLevelItem(within.back()));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    const double shown = strip->startTime;
    EXPECT_LE(shown, inside->position);
    EXPECT_GT(shown + strip->viewSpan, inside->position);

    // One after the end says where it starts and where the recording ends,
    // and leaves the strip where it was.
    for (int i : after) {
        SCOPED_TRACE(i);
        messages.clear();
        events->listEvents->setCurrentItem(events->listEvents->topLevelItem(i));
        const QString start = TFormEventEditor::formatTime(study->events->getEvent(i)->position / 86400.0);
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("El evento %1 empieza a las %2, después del final de "
                                                                  "la grabación, que termina a las %3: no hay señal "
                                                                  "que mostrar.")
                                                    .arg(i + 1)
                                                    .arg(start, endText())});
        EXPECT_EQ(strip->startTime, shown);
    }

    // In English, as the language dialog leaves an open window.
    if (!std::filesystem::exists(i18n::localeFolder() + "/en/LC_MESSAGES/default.mo")) return;
    i18n::setLanguage("en");
    form->retranslate();
    if (said) {
        EXPECT_EQ(said->text(), "The recording ends at " + endText() +
                                    ". Events that start after its end, without signal: " + numbers.join(", "));
    }
    messages.clear();
    events->listEvents->setCurrentItem(events->listEvents->topLevelItem(after.front()));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Event %1 starts at ").arg(after.front() + 1)))
        << messages.texts()[0].toStdString();
}

TEST_F(CutRecording, stressReport_saysOnEveryPageThatEventsAfterTheEndHaveNoSignal)
{
    const TTestPrintSystem printers({"Consultorio"});
    // Every event printed, as the operator marks them.
    window->action("ShowEvents")->trigger();
    auto* events = dynamic_cast<TFrameEventView*>(form->view("events"));
    ASSERT_NE(events, nullptr);
    events->ToolButton7->click();
    messages.clear();
    const QString afterEnd = QString::fromUtf8(" (después del final de la grabación)");
    const QString note = QString::fromUtf8("Sin señal: la grabación termina a las ") + endText() + ".";
    // The pages the operator reads through each road.
    const auto check = [&](const QString& road, const QString& read, bool withNote) {
        SCOPED_TRACE(road.toStdString());
        for (int i : after) EXPECT_TRUE(read.contains(description(i) + afterEnd)) << read.toStdString();
        EXPECT_EQ(read.count(afterEnd), static_cast<qsizetype>(after.size())) << read.toStdString();
        // The strip itself is a picture in the saved file; shown and printed
        // it is drawn, its note with it.
        if (withNote) {
            EXPECT_EQ(read.count(note), static_cast<qsizetype>(after.size())) << read.toStdString();
        }
    };

    window->action("ShowReport")->trigger();
    auto* view = dynamic_cast<TFrameReportView*>(form->view("report"));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->report, nullptr);
    check("shown", previewtext::previewPages(*view->frPreview->report()).join('\n'), true);

    const QString pdf = QString::fromStdString(temp.file("informe.pdf"));
    dialogs.expect([&](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(pdf);
        return QDialog::Accepted;
    });
    window->action("FileSaveReport")->trigger();
    ASSERT_TRUE(QFile::exists(pdf));
    const std::string saved = pdftools::text(pdf.toStdString());
    ASSERT_READ_FROM_PDF(saved);
    check("saved", QString::fromStdString(saved), false);

    const size_t handed = printers.printed().size();
    dialogs.expect([](QDialog& d) { return TScriptedDialogs::acceptThroughDialog(listed(d)); });
    window->action("FilePrintReport")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return printers.printed().size() > handed; }, 30000));
    const std::string job = temp.file("trabajo.pdf");
    {
        QFile out(QString::fromStdString(job));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(printers.printed().back().pdf);
    }
    check("printed", QString::fromStdString(pdftools::text(job)), true);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    // A report written in English says it in English.
    if (!std::filesystem::exists(i18n::localeFolder() + "/en/LC_MESSAGES/ErgoReport.mo")) return;
    config().setConfig("language/report", "en");
    view->refresh();
    const QString english = previewtext::previewPages(*view->frPreview->report()).join('\n');
    EXPECT_EQ(english.count(QStringLiteral(" (after the end of the recording)")), static_cast<qsizetype>(after.size()))
        << english.toStdString();
    const QString englishNote = "No signal: the recording ends at " + endText() + ".";
    EXPECT_EQ(english.count(englishNote), static_cast<qsizetype>(after.size()));
}

}  // namespace

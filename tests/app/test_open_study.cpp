// The open study dialog: the search filter, the sort order of its columns,
// the rows of studies without patient or state, and the refusal of a study
// open in a window while a new study is being prepared.
#include "ShellFixture.h"
#include "StudyBuilder.h"

#include "app/StudyList.h"
#include "app/TFormOpenStudy.h"
#include "app/TFormStudyOrganizer.h"
#include "support/Built.h"
#include "support/Sanitized.h"
#include "support/qt/TextFits.h"
#include "support/qt/TurnClock.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QLabel>
#include <QLocale>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include <sys/stat.h>

using shelltest::addStudy;

namespace {

class OpenStudy : public shelltest::TScratchDatabaseTest {
protected:
    void SetUp() override
    {
        TScratchDatabaseTest::SetUp();
        addStudy(*db, "García", "Ana", "20240105100000", PROCESSED_STUDY);
        addStudy(*db, "GARCÍA", "Luis", "20240301090000", ACQUIRED_STUDY, "ERGOMETER");
        addStudy(*db, "Pérez", "Marta", "20231201080000", NEW_STUDY);
        addStudy(*db, "Zabala", "garcía", "20240210110000", PROCESSED_STUDY);
        dialog = std::make_unique<TFormOpenStudy>(nullptr);
    }
    void TearDown() override
    {
        dialog.reset();
        TScratchDatabaseTest::TearDown();
    }
    // The first column of the rows as listed.
    std::vector<int> ids() const { return shelltest::listedIds(*dialog->listStudies); }
    QString cell(int row, int column) const { return dialog->listStudies->topLevelItem(row)->text(column); }
    void click(int column) { emit dialog->listStudies->header()->sectionClicked(column); }
    // The program started again on the same folder (as a Database), its
    // dialog shown.
    template <class Database = TVclErgoDatabase>
    void startAgain()
    {
        dialog.reset();
        db.reset();
        db = std::make_unique<Database>(temp.file("db"), std::make_unique<TIniConfiguration>(temp.file("DB.ini")));
        ErgoDatabase = db.get();
        dialog = std::make_unique<TFormOpenStudy>(nullptr);
        dialog->show();
    }

    std::unique_ptr<TFormOpenStudy> dialog;
};

}  // namespace

TEST(StudyListRules, filterIsTrimmedAndLowerCasedMatchingAsciiLowerCasedNames)
{
    const QString filter = studylist::normalizeFilter(QString::fromUtf8("  GARCÍA "));
    EXPECT_EQ(filter, QString::fromUtf8("garcía"));
    struct TCase {
        const char* surname;
        bool matches;
    } cases[] = {{"García", true}, {"garcía", true}, {"GARCÍA", false}, {"Pérez", false}};
    for (const TCase& c : cases) {
        EXPECT_EQ(studylist::matches(filter, QString::fromUtf8(c.surname), "x"), c.matches) << c.surname;
    }
    EXPECT_TRUE(studylist::matches("", "any", "one"));
}

TEST(StudyListRules, compareOrdersNumbersNewestDatesAndTextsByDirection)
{
    studylist::TRow a, b;
    a.id = 1;
    b.id = 2;
    a.surname = "alba";
    b.surname = "Bravo";
    a.date = QDateTime(QDate(2024, 1, 1), QTime(10, 0));
    b.date = QDateTime(QDate(2024, 2, 1), QTime(10, 0));
    EXPECT_GT(studylist::compare(a, b, 0, 1), 0);  // highest number first
    EXPECT_LT(studylist::compare(a, b, 0, -1), 0);
    EXPECT_LT(studylist::compare(a, b, 1, 1), 0);  // A to Z, case-insensitive
    EXPECT_GT(studylist::compare(a, b, 3, 1), 0);  // newest first
    b.date = QDateTime();
    EXPECT_EQ(studylist::compare(a, b, 3, 1), 0);  // unreadable dates sort as equal
    EXPECT_EQ(studylist::compare(a, a, 3, 1), 0);  // equal dates are equal: a strict order
    EXPECT_EQ(studylist::compare(a, b, 9, 1), 0);
}

TEST_F(OpenStudy, showing_listsEveryStudyHighestNumberFirstWithItsState)
{
    dialog->show();
    EXPECT_EQ(ids(), (std::vector<int>{4, 3, 2, 1}));
    EXPECT_EQ(dialog->selectedStudyId, 0);
    EXPECT_FALSE(dialog->btOK->isEnabled());
    EXPECT_EQ(cell(1, 1), QString::fromUtf8("Pérez"));
    EXPECT_EQ(cell(1, 5), "");  // never recorded
    EXPECT_EQ(cell(3, 5), "Procesado");
    EXPECT_EQ(cell(2, 5), "Adquirido");
    EXPECT_EQ(cell(2, 4), QString::fromUtf8("Cicloergómetro"));  // translated
}

TEST_F(OpenStudy, columnClicks_reverseTheSortOrKeepTheDirectionOnANewColumn)
{
    dialog->show();
    click(0);
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4}));
    click(1);  // surname, direction still reversed: Z to A
    EXPECT_EQ(cell(0, 1), "Zabala");
    click(3);  // date, reversed: oldest first
    EXPECT_EQ(ids(), (std::vector<int>{3, 1, 4, 2}));
    dialog->hide();
    dialog->show();  // the order is kept between showings
    EXPECT_EQ(ids(), (std::vector<int>{3, 1, 4, 2}));
}

TEST_F(OpenStudy, searchFilter_narrowsAndSelectsTheOnlyRowLeft)
{
    dialog->show();
    dialog->edSearchFilter->setText(QString::fromUtf8(" GARCÍA "));
    EXPECT_EQ(ids(), (std::vector<int>{4, 1}));
    dialog->edSearchFilter->setText("rez");
    ASSERT_EQ(ids(), (std::vector<int>{3}));
    EXPECT_TRUE(dialog->btOK->isEnabled());
    dialog->btOK->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->selectedStudyId, 3);
}

TEST_F(OpenStudy, missingPatient_isListedWithDashes)
{
    db->deletePatient(2);
    dialog->show();
    EXPECT_EQ(cell(2, 1), "--");
    EXPECT_EQ(cell(2, 2), "--");
}

TEST_F(OpenStudy, aStudyOpenInAWindow_isRefusedOnlyWhileANewStudyIsPrepared)
{
    TScriptedMessages messages;
    TErgoStudy* open = db->openStudy(1);
    bool preparing = true;
    dialog->newStudyPending = [&] { return preparing; };
    dialog->show();
    dialog->edSearchFilter->setText("ana");
    dialog->btOK->click();
    EXPECT_EQ(dialog->selectedStudyId, 1);
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("El estudio seleccionado ya se encuentra abierto en edición")});
    preparing = false;
    dialog->btOK->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    db->closeStudy(open);
}

TEST_F(OpenStudy, restoreButton_rebuildsTheIndexesAndKeepsTheFilter)
{
    dialog->show();
    dialog->edSearchFilter->setText("zab");
    dialog->btRestore->click();
    EXPECT_EQ(dialog->edSearchFilter->text(), "zab");
    EXPECT_EQ(ids(), (std::vector<int>{4}));
}

// "Restablecer datos" with a listed study whose study file is gone or is no
// file (a folder, a link to nothing, a pipe): the study stays in the list,
// as the next start lists it, with its other files where they were.
TEST_F(OpenStudy, restoreButton_keepsAStudyWhoseStudyFileIsGoneOrNoFile)
{
    const std::string studyFile = db->studyPath(2, ".study");
    const std::string whole = readFileBytes(studyFile);
    const struct {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"gone", [] {}},
        {"a folder", [&] { std::filesystem::create_directory(studyFile); }},
        {"a link to nothing", [&] { std::filesystem::create_symlink(studyFile + ".gone", studyFile); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(studyFile.c_str(), 0644), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(studyFile);
        c.damage();
        dialog->show();
        dialog->btRestore->click();
        EXPECT_EQ(ids(), (std::vector<int>{4, 3, 2, 1})) << "after the rebuild";
        startAgain();
        EXPECT_EQ(ids(), (std::vector<int>{4, 3, 2, 1})) << "at the next start";
        for (const char* ext : {".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
            EXPECT_TRUE(std::filesystem::exists(db->studyPath(2, ext))) << ext;
        }
        std::filesystem::remove_all(studyFile);
        writeFileBytes(studyFile, whole);
    }
}

namespace {

// A disk that takes half a second at each file of the folder a rebuild
// reads: the wait sits where the reading is, on whichever thread reads.
class TSlowDiskDatabase : public TVclErgoDatabase {
public:
    using TVclErgoDatabase::TVclErgoDatabase;
    void rebuildIndexes(const TReadAside& readAside, const TProgress& progress) override
    {
        TVclErgoDatabase::rebuildIndexes(readAside, [&progress](size_t done, size_t total) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            progress(done, total);
        });
    }
};

}  // namespace

// "Restablecer datos" on a slow disk: the files are read while the window
// keeps turning and says how far the reading went, and the list then shows
// every study. Judged by the time the program held the interface thread
// (working, or blocked as on a sleep), which a busy machine does not
// stretch: reading the files there held it for the whole reading, seconds.
TEST_F(OpenStudy, restoreButton_readsTheFilesWhileTheWindowKeepsTurningAndSaysHowFar)
{
    startAgain<TSlowDiskDatabase>();
    QString saidWhileReading;
    bool shownWhileReading = false;
    QTimer::singleShot(1200, [&] {
        saidWhileReading = dialog->lbRestoreProgress->text();
        shownWhileReading = dialog->lbRestoreProgress->isVisible();
    });
    const TTurnClock turns;
    dialog->btRestore->click();
    std::printf("the interface went %.0f ms at the most without a turn, of which the program held it %.0f ms\n",
                turns.longestMs(), turns.longestHeldMs());
    EXPECT_LT(turns.longestHeldMs(), kSanitized ? 3000 : 1500) << "milliseconds the interface thread was held";
    EXPECT_TRUE(shownWhileReading);
    EXPECT_TRUE(saidWhileReading.startsWith(QString::fromUtf8("Restableciendo datos… "))) << saidWhileReading.toStdString();
    EXPECT_TRUE(saidWhileReading.endsWith(" %")) << saidWhileReading.toStdString();
    EXPECT_FALSE(dialog->lbRestoreProgress->isVisible());
    EXPECT_EQ(ids(), (std::vector<int>{4, 3, 2, 1}));
}

// Both study lists read whole in every language, with the date and time as
// the language's desktop writes them (an English time adds "AM" or "PM").
TEST_F(OpenStudy, bothStudyListsReadWholeInEveryLanguage)
{
    ASSERT_BUILT(built::catalogue("en"));
    addStudy(*db, "Iriarte Goñi", "Marta", "20261212101500", PROCESSED_STUDY);
    struct TLanguage {
        const char* code;
        const char* desktop;
    };
    const TLanguage languages[] = {{"es", "es_ES"}, {"en", "en_US"}, {"it", "it_IT"}, {"pt", "pt_BR"}};
    for (const TLanguage& language : languages) {
        i18n::setLanguage(language.code);
        QLocale::setDefault(QLocale(QLatin1String(language.desktop)));
        TFormOpenStudy open(nullptr);
        open.show();
        TFormStudyOrganizer organizer(nullptr);
        organizer.show();
        QApplication::processEvents();
        EXPECT_EQ(textfits::cutTexts(*open.listStudies).join(" | ").toStdString(), "") << language.code << ": open study";
        EXPECT_EQ(textfits::cutTexts(*organizer.listStudies).join(" | ").toStdString(), "") << language.code << ": organizer";
    }
    QLocale::setDefault(QLocale::system());
    i18n::setLanguage(i18n::kMessageIdLanguage);
}

// The import dialog: the list of a folder's recordings read from their
// headers, and an import that says how many came in and which did not.
#include "ShellFixture.h"

#include "app/ScreenSettings.h"
#include "app/TFormImport.h"
#include "platform/i18n/Translation.h"
#include "platform/qt/QtText.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "review/StageTables.h"
#include "study/TErgoStudy.h"
#include "support/SmallDisk.h"
#include "support/qt/TextFits.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class Import : public shelltest::TShellFixture {
protected:
    void SetUp() override
    {
        TShellFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        start();
        loose = temp.file("loose");
        fs::create_directories(loose);
        // One whole recording under another name, one recording without its
        // study file, and a file that only has the extension.
        char number[16];
        std::snprintf(number, sizeof number, "%08d", studyId);
        for (const fs::directory_entry& e : fs::directory_iterator(databaseFolder)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(number, 0) == 0) fs::copy_file(e.path(), loose + "/rec_a" + e.path().extension().string());
        }
        fs::copy_file(loose + "/rec_a.ecg", loose + "/rec_b.ecg");
        writeFileBytes(loose + "/foreign.ecg", std::string("<other/>") + std::string(5000, '\0'));
        form = window->FormImport;
        form->show();
        form->labelImportDir->setText(QString::fromStdString(loose));
        form->scanFolder(QString::fromStdString(loose));
    }
    int studyCount()
    {
        int n = 0;
        StudySummary s;
        for (bool found = ErgoDatabase->getFirstStudy(&s); found; found = ErgoDatabase->getNextStudy(&s)) ++n;
        return n;
    }
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < form->fileList->topLevelItemCount(); ++i) out << form->fileList->topLevelItem(i)->text(0);
        return out;
    }

    std::string loose;
    TFormImport* form = nullptr;
};

}  // namespace

TEST_F(Import, scan_listsRecordingsWhoseHeaderIsAnErgoFileWithPatientAndDate)
{
    EXPECT_EQ(names(), (QStringList{"rec_a.ecg", "rec_b.ecg"}));
    TErgoStudy* study = ErgoDatabase->openStudy(studyId);
    const QString patient = QString::fromUtf8((study->demographics["patient/name"] + " " +
                                               study->demographics["patient/surname"]).c_str());
    ErgoDatabase->closeStudy(study);
    EXPECT_EQ(form->fileList->topLevelItem(0)->text(1), patient);
    EXPECT_FALSE(form->fileList->topLevelItem(0)->text(2).isEmpty());
}

// A recording whose header does not parse, or that cannot be read, is
// listed as such and cannot be chosen; a document of another kind is still
// no recording.
TEST_F(Import, scan_listsARecordingThatCannotBeReadAsDamaged)
{
    std::string header = readFileBytes(loose + "/rec_a.ecg");
    std::fill(header.begin() + 300, header.begin() + 4096, '\0');  // a header write cut short
    writeFileBytes(loose + "/cut.ecg", header);
    writeFileBytes(loose + "/locked.ecg", readFileBytes(loose + "/rec_a.ecg"));
    fs::permissions(loose + "/locked.ecg", fs::perms::none);
    const bool unreadable = !std::ifstream(loose + "/locked.ecg").is_open();  // root reads it anyway
    form->scanFolder(QString::fromStdString(loose));
    EXPECT_EQ(names(), (QStringList{"cut.ecg", "locked.ecg", "rec_a.ecg", "rec_b.ecg"}));
    QTreeWidgetItem* cut = form->fileList->topLevelItem(0);
    EXPECT_EQ(cut->text(1), QString::fromUtf8("La cabecera de la grabación está dañada."));
    EXPECT_TRUE(cut->text(2).isEmpty());
    EXPECT_FALSE(cut->flags() & Qt::ItemIsSelectable);
    if (unreadable) {
        EXPECT_EQ(form->fileList->topLevelItem(1)->text(1), QString::fromUtf8("No se puede leer el archivo."));
        EXPECT_FALSE(form->fileList->topLevelItem(1)->flags() & Qt::ItemIsSelectable);
    }
    form->fileList->selectAll();
    form->btImport->click();
    EXPECT_EQ(form->lastImported, 1);
    EXPECT_FALSE(form->lastFailed.contains("cut.ecg"));
    EXPECT_EQ(form->lastFailed.contains("locked.ecg"), !unreadable);
    fs::permissions(loose + "/locked.ecg", fs::perms::owner_all);
}

// A link named like a recording that leads to a pipe, and a pipe named like
// one, are no recordings: the dialog opens at once without them and lists
// the others.
TEST_F(Import, aPipeNamedLikeARecording_isLeftOutAndTheDialogOpensAtOnce)
{
    const std::string pipe = temp.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    fs::create_symlink(pipe, loose + "/x.ecg");
    ASSERT_EQ(::mkfifo((loose + "/y.ecg").c_str(), 0644), 0);
    screensettings::write("FormImport", "LastLocation", QString::fromStdString(loose));
    form->hide();
    // A scan that waits on a pipe is let go after 20 s by a writer that
    // opens it, so that the fault fails the test instead of hanging it. The
    // dialog opens within a fraction of a second, which a busy machine
    // stretches at most to a second or two: five seconds tell the one from
    // the other on any machine.
    std::atomic<bool> opened{false};
    std::thread writer([&] {
        const auto start = std::chrono::steady_clock::now();
        while (!opened) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
                for (const std::string& end : {pipe, loose + "/y.ecg"}) {
                    const int fd = ::open(end.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    QElapsedTimer clock;
    qint64 openingMs = -1;
    QStringList listed;
    dialogs.expect([&](QDialog&) {
        openingMs = clock.elapsed();
        opened = true;
        listed = names();
        return int(QDialog::Rejected);
    });
    clock.start();
    window->action("FileCopyAndLoad")->trigger();
    opened = true;
    writer.join();
    EXPECT_GE(openingMs, 0) << "the dialog was not opened";
    EXPECT_LT(openingMs, 5000) << "milliseconds until the dialog opened";
    EXPECT_EQ(listed, (QStringList{"rec_a.ecg", "rec_b.ecg"}));
}

// What is said of a damaged recording reads whole in every language when
// the dialog opens, and no column of the list is cut at its side.
TEST_F(Import, theDamageOfARecording_readsWholeAtTheOpeningSizeInEveryLanguage)
{
    std::string header = readFileBytes(loose + "/rec_a.ecg");
    std::fill(header.begin() + 300, header.begin() + 4096, '\0');
    writeFileBytes(loose + "/cut.ecg", header);
    screensettings::write("FormImport", "LastLocation", QString::fromStdString(loose));
    for (const char* language : {"es", "en", "it", "pt"}) {
        SCOPED_TRACE(language);
        // A fresh dialog, as each start of the program makes, in the
        // language of its settings.
        config().setConfig("language/application", language);
        window.reset();
        start();
        QString damage;
        QStringList cut;
        int columns = 0;
        int room = 0;
        dialogs.expect([&](QDialog& dialog) {
            QApplication::processEvents();
            const QTreeWidget& list = *dialog.findChild<QTreeWidget*>("fileList");
            damage = list.topLevelItem(0)->text(1);
            cut = textfits::cutTexts(list);
            for (int c = 0; c < list.columnCount(); ++c) columns += list.columnWidth(c);
            room = list.viewport()->width();
            return int(QDialog::Rejected);
        });
        window->action("FileCopyAndLoad")->trigger();
        EXPECT_EQ(damage, qtr("La cabecera de la grabación está dañada."));
        EXPECT_TRUE(cut.isEmpty()) << cut.join("; ").toStdString();
        EXPECT_LE(columns, room) << "the columns scroll sideways";
    }
}

TEST_F(Import, import_reportsHowManyCameInAndWhichFailed)
{
    const int before = studyCount();
    form->fileList->selectAll();
    form->btImport->click();
    EXPECT_EQ(studyCount(), before + 1);
    EXPECT_EQ(form->lastImported, 1);
    EXPECT_EQ(form->lastFailed, QStringList{"rec_b.ecg"});
    ASSERT_FALSE(messages.texts().isEmpty());
    const QString summary = messages.texts().back();
    EXPECT_FALSE(summary.contains("Los estudios han sido importados"));
    EXPECT_TRUE(summary.contains("Estudios importados: 1"));
    EXPECT_TRUE(summary.contains("rec_b.ecg"));
    EXPECT_EQ(messages.asked().back().owner, form) << "the box belongs to the import window";
    EXPECT_TRUE(form->fileList->selectedItems().isEmpty());
}

// A refused recording is named by the operator's own file, in the
// operator's language, as loaded from a folder (the organizer's text speaks
// of an archive).
TEST_F(Import, aRefusedRecording_isNamedByTheOperatorsFile)
{
    const std::string missing = loose + "/rec_b.study";
    const struct {
        const char* language;
        std::string text;
    } cases[] = {
        {"es", "Error al cargar estudio de archivo: Falta el archivo del estudio: " + missing},
        {"en", "Error loading study from folder: A file of the study is missing: " + missing},
        {"it", "Errore nel caricamento dell'esame dalla cartella: Manca un file dell'esame: " + missing},
        {"pt", "Erro ao carregar o exame da pasta: Falta um arquivo do exame: " + missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        messages.clear();
        form->fileList->topLevelItem(1)->setSelected(true);
        form->btImport->click();
        ASSERT_EQ(messages.texts().size(), 2);
        EXPECT_EQ(messages.texts()[0], QString::fromStdString(c.text));
    }
}

// An import the disk has no room for is said as a full disk with the
// database's folder, in the operator's language, as an error; nothing comes
// in.
TEST_F(Import, anImportOntoAFullDisk_saysTheDiskIsFullAndNamesTheDatabaseFolder)
{
    const QString folder = QString::fromStdString(databaseFolder);
    const struct {
        const char* language;
        QString text;
    } cases[] = {
        {"es", QString::fromUtf8("Error al cargar estudio de archivo: el disco está lleno, no se puede grabar en la "
                                 "carpeta ") + folder},
        {"en", "Error loading study from folder: the disk is full; nothing can be written in the folder " + folder},
    };
    const int before = studyCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        messages.clear();
        form->fileList->topLevelItem(0)->setSelected(true);
        withFileSizeLimit(2048, [&] { form->btImport->click(); });
        ASSERT_FALSE(messages.asked().empty());
        EXPECT_EQ(messages.asked()[0].text, c.text);
        EXPECT_EQ(messages.asked()[0].kind, messages::TKind::Error);
        EXPECT_EQ(studyCount(), before);
    }
    i18n::setLanguage("es");
}

// The database on a real small disk (a 40 MB tmpfs, as small as a disk that
// records a live test): one with room takes the recording in, and a fresh
// database lists it; one that is full, or out of inodes (however many bytes
// it has free), is said as a full disk with the database's folder, and
// nothing comes in.
TEST_F(Import, anImportOntoASmallDisk_takesInWhatFitsAndSaysAFullDiskAsSuch)
{
    struct TCase {
        const char* name;
        const char* disk;
        void (TSmallDisk::*fill)() const;
        bool comesIn;
    };
    const TCase cases[] = {
        {"a disk with room", "size=40m", nullptr, true},
        {"a full disk", "size=40m", &TSmallDisk::fillBytes, false},
        {"a disk out of inodes", "size=100m,nr_inodes=200", &TSmallDisk::fillInodes, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSmallDisk disk(temp.file("small"), c.disk);
        if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted (it needs root)";
        const std::string folder = (disk.folder() / "database").string();
        fs::copy(temp.file("database"), folder, fs::copy_options::recursive);
        databaseFolder = folder;
        window.reset();
        start();
        form = window->FormImport;
        form->show();
        form->labelImportDir->setText(QString::fromStdString(loose));
        form->scanFolder(QString::fromStdString(loose));
        const int before = studyCount();
        if (c.fill != nullptr) (disk.*c.fill)();
        messages.clear();
        form->fileList->topLevelItem(0)->setSelected(true);
        form->btImport->click();
        ASSERT_FALSE(messages.texts().empty());
        if (c.comesIn) {
            EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Los estudios han sido importados\n"
                                                                      "Estudios importados: 1")});
            EXPECT_EQ(studyCount(), before + 1);
            TVclErgoDatabase next(folder, std::make_unique<TIniConfiguration>(temp.file("config/DB2.ini")));
            int listed = 0;
            StudySummary s;
            for (bool found = next.getFirstStudy(&s); found; found = next.getNextStudy(&s)) ++listed;
            EXPECT_EQ(listed, before + 1);
        } else {
            EXPECT_EQ(messages.texts()[0],
                      QString::fromUtf8("Error al cargar estudio de archivo: el disco está lleno, no se puede grabar "
                                        "en la carpeta ") + QString::fromStdString(folder));
            EXPECT_EQ(messages.asked()[0].kind, messages::TKind::Error);
            EXPECT_EQ(studyCount(), before);
        }
        window.reset();
    }
}

// A study whose beats go on past its recording's end, as a kill leaves it,
// comes in as opening takes it, and the box says what was left out.
TEST_F(Import, aRecordingThatEndsBeforeItsBeats_comesInAndWhatWasLeftOutIsSaid)
{
    double duration = 0.0;
    {
        TErgoStudy* study = ErgoDatabase->openStudyReadOnly(studyId);
        const int channels = study->signal->getChannelCount();
        const int rate = study->signal->getSamplingRate();
        duration = study->signal->getDuration();
        ErgoDatabase->closeStudy(study);
        TRawFileSignal<short> signal((loose + "/rec_a.ecg").c_str(), channels, rate, 4096, 0);
        TRawFileBeatList beats(&signal, (loose + "/rec_a.beats").c_str(), 0);
        TBeat beat(0, &signal);
        beat.time = duration + 5;
        beat.duration = 0.1;
        beats.addBeat(beat);
    }
    const int before = studyCount();
    form->fileList->topLevelItem(0)->setSelected(true);
    form->btImport->click();
    EXPECT_EQ(studyCount(), before + 1);
    ASSERT_EQ(messages.texts().size(), 1);
    // Where the recording ends, as the review's tables show a time.
    EXPECT_EQ(messages.texts()[0], QString::fromUtf8("Los estudios han sido importados\nEstudios importados: 1\n"
                                                     "rec_a.ecg: La grabación termina a los ") +
                                       stagetables::durationText(duration) +
                                       QString::fromUtf8("; latidos después de su final, no incluidos: 1"));
}

// A pipe under a study file's name beside the recording is no study file.
// One the study can go without is left out and the closing message says so,
// of its recording; one the processed study needs refuses the recording as
// an error saying which file is not a regular file, not that it is missing.
TEST_F(Import, aPipeNamedLikeAStudyFile_isLeftOutAndSaidOrRefusesTheRecordingItIsNeededBy)
{
    const struct {
        const char* ext;
        bool needed;
    } cases[] = {{".events", false}, {".beats", true}, {".class", true}, {".averages", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        const std::string pipe = loose + "/rec_a" + c.ext;
        const std::string kept = loose + "/kept" + c.ext;
        fs::rename(pipe, kept);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
        messages.clear();
        const int before = studyCount();
        form->fileList->topLevelItem(0)->setSelected(true);
        form->btImport->click();
        ASSERT_FALSE(messages.texts().isEmpty());
        if (c.needed) {
            EXPECT_EQ(messages.texts()[0], QString::fromStdString("Error al cargar estudio de archivo: " + pipe +
                                                                  ": No es un archivo regular."));
            EXPECT_EQ(messages.asked()[0].kind, messages::TKind::Error);
            EXPECT_EQ(studyCount(), before);
        } else {
            EXPECT_TRUE(messages.texts().back().endsWith(
                QString::fromStdString("rec_a.ecg: No es un archivo regular, no incluido: " + pipe)))
                << messages.texts().back().toStdString();
            EXPECT_EQ(studyCount(), before + 1);
        }
        fs::remove(pipe);
        fs::rename(kept, pipe);
    }
}

TEST_F(Import, importingTheSameRecordingTwice_makesTwoStudies)
{
    const int before = studyCount();
    for (int i = 0; i < 2; ++i) {
        form->fileList->topLevelItem(0)->setSelected(true);
        form->btImport->click();
    }
    EXPECT_EQ(studyCount(), before + 2);
    EXPECT_TRUE(messages.texts().back().startsWith("Los estudios han sido importados"));
}

TEST_F(Import, cancelledFolderChoice_leavesListAndSettingsAlone)
{
    dialogs.expect([](QDialog&) { return int(QDialog::Rejected); });
    form->btSearch->click();
    EXPECT_EQ(form->labelImportDir->text(), QString::fromStdString(loose));
    EXPECT_EQ(names().size(), 2);
    EXPECT_FALSE(fs::exists(temp.file("settings/Quorix/Orvanta Zurizarozu.ini")));
    // A chosen folder is scanned and remembered.
    dialogs.expect([this](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(QString::fromStdString(loose));
        return int(QDialog::Accepted);
    });
    form->btSearch->click();
    EXPECT_TRUE(fs::exists(temp.file("settings/Quorix/Orvanta Zurizarozu.ini")));
}

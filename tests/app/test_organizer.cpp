// The study organizer through its real dialogs: deleting (asked once, the
// patient table left alone, refused for an open study), archiving to a zip
// that unzip accepts, restoring under new numbers, and its sort order.
#include "ShellFixture.h"
#include "StudyBuilder.h"

#include "app/TFormStudyOrganizer.h"
#include "platform/files/AtomicFile.h"
#include "platform/i18n/Translation.h"
#include "review/StudyDates.h"
#include "study/TZipFileCreator.h"
#include "support/Built.h"
#include "support/DamagedZip.h"
#include "support/KillAtChange.h"
#include "support/SmallDisk.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using shelltest::addStudy;

namespace {

class Organizer : public shelltest::TScratchDatabaseTest {
protected:
    void SetUp() override
    {
        TScratchDatabaseTest::SetUp();
        addStudy(*db, "Alonso", "Ana", "20240105100000", PROCESSED_STUDY);
        addStudy(*db, "Bravo", "Bea", "20240301090000", ACQUIRED_STUDY);
        addStudy(*db, "Castro", "Ciro", "20231201080000", NEW_STUDY);
        addStudy(*db, "Duarte", "Dora", "20240210110000", PROCESSED_STUDY);
        addStudy(*db, "Esteban", "Eva", "20240211110000", PROCESSED_STUDY);
        addStudy(*db, "Funes", "Fito", "20240212110000", PROCESSED_STUDY);
        form = std::make_unique<TFormStudyOrganizer>(nullptr);
        form->show();
    }
    void TearDown() override
    {
        form.reset();
        TScratchDatabaseTest::TearDown();
    }
    std::vector<int> ids() const { return shelltest::listedIds(*form->listStudies); }
    void select(std::initializer_list<int> studies)
    {
        form->listStudies->clearSelection();
        for (int i = 0; i < form->listStudies->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = form->listStudies->topLevelItem(i);
            for (int id : studies) {
                if (item->text(0).toInt() == id) item->setSelected(true);
            }
        }
    }
    int patientCount()
    {
        int n = 0;
        PatientData p;
        for (bool found = db->getFirstPatient(&p); found; found = db->getNextPatient(&p)) ++n;
        return n;
    }
    // A file dialog step that chooses the path.
    static TScriptedDialogs::TStep choose(const std::string& path)
    {
        return [path](QDialog& d) {
            static_cast<QFileDialog&>(d).selectFile(QString::fromStdString(path));
            return int(QDialog::Accepted);
        };
    }

    // Restores the archive once per language and checks the one box shown.
    struct TBoxText {
        const char* language;
        const char* text;
    };
    // "%date(<14 digits>)" in a text stands for the date as the desktop
    // shows it.
    static QString withDates(QString text)
    {
        for (int at = text.indexOf("%date("); at >= 0; at = text.indexOf("%date(")) {
            const QString digits = text.mid(at + 6, 14);
            text.replace(at, 21, studydates::dateTimeText(studydates::parse(digits.toUtf8().constData())));
        }
        return text;
    }
    void expectRestoreSays(const std::string& zip, std::initializer_list<TBoxText> cases,
                           messages::TKind kind = messages::TKind::Error)
    {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.language);
            i18n::setLanguage(c.language);
            messages.clear();
            dialogs.expect(choose(zip));
            form->btArchiveLoad->click();
            ASSERT_EQ(messages.texts().size(), 1);
            EXPECT_EQ(messages.texts()[0], withDates(QString::fromUtf8(c.text)));
            EXPECT_EQ(messages.asked()[0].kind, kind);
        }
        i18n::setLanguage("es");
    }
    // A backup of the given studies as the organizer writes it.
    std::string backupOf(std::initializer_list<int> studies, const char* name)
    {
        const std::string zip = temp.file(name);
        select(studies);
        dialogs.expect(choose(zip));
        form->btArchiveSave->click();
        messages.clear();
        return zip;
    }

    std::unique_ptr<TFormStudyOrganizer> form;
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
};

}  // namespace

TEST_F(Organizer, listsRecordedStudiesOnlyInDatabaseOrderAndSortsByClickedColumn)
{
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4, 5, 6}));
    emit form->listStudies->header()->sectionClicked(0);  // already the sort column: lowest first
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4, 5, 6}));
    emit form->listStudies->header()->sectionClicked(0);
    EXPECT_EQ(ids(), (std::vector<int>{6, 5, 4, 2, 1}));
    emit form->listStudies->header()->sectionClicked(1);  // direction kept: A to Z
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4, 5, 6}));
}

TEST_F(Organizer, delete_asksOnceDeletesEverySelectedStudyAndKeepsThePatients)
{
    const int patients = patientCount();
    select({2, 4});
    form->btDelete->click();
    ASSERT_EQ(messages.asked().size(), 1u);
    EXPECT_EQ(messages.asked()[0].caption, QString::fromUtf8("Atención"));
    EXPECT_TRUE(messages.asked()[0].text.startsWith(QString::fromUtf8("ATENCIÓN: se eliminará el ECG")));
    EXPECT_EQ(messages.asked()[0].owner, form.get()) << "the box belongs to the organizer, not to a guessed window";
    EXPECT_EQ(ids(), (std::vector<int>{1, 5, 6}));
    EXPECT_FALSE(std::filesystem::exists(db->studyPath(2, ".ecg")));
    EXPECT_EQ(patientCount(), patients);  // not rebuilt from the recording headers
}

TEST_F(Organizer, delete_refusedWhenASelectedStudyIsOpenAndNothingIsDeleted)
{
    TErgoStudy* open = db->openStudy(4);
    select({2, 4});
    form->btDelete->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QString::fromUtf8("El estudio seleccionado se encuentra abierto")));
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4, 5, 6}));
    db->closeStudy(open);
    // Answering No deletes nothing either.
    messages.answer(messages::mbNo);
    form->btDelete->click();
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4, 5, 6}));
}

TEST_F(Organizer, archive_writesAZipThatUnzipAcceptsAndRestoreAddsNewNumbers)
{
    const std::string zip = temp.file("archive.zip");
    select({1, 4});
    dialogs.expect(choose(zip));
    form->btArchiveSave->click();
    EXPECT_TRUE(form->listStudies->selectedItems().isEmpty());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QString::fromUtf8("Los 2 estudios se guardaron en el archivo ")));
    const std::string check = "unzip -t '" + zip + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);

    messages.clear();
    dialogs.expect(choose(zip));
    form->btArchiveLoad->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], QString::fromUtf8("Estudio recuperado con el número 7\nEstudio recuperado con el número 8"));
    EXPECT_EQ(messages.asked()[0].owner, form.get());
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4, 5, 6, 7, 8}));
}

// A backup says how many studies went into it, one or several, in the
// operator's language.
TEST_F(Organizer, archive_saysHowManyStudiesWentIn_inEachLanguage)
{
    const struct {
        const char* language;
        std::initializer_list<int> studies;
        const char* said;  // before the file's name
    } cases[] = {
        {"es", {2}, "El estudio se guardó en el archivo "},
        {"es", {1, 4, 5}, "Los 3 estudios se guardaron en el archivo "},
        {"en", {2}, "The study was saved to the archive "},
        {"en", {4, 5}, "The 2 studies were saved to the archive "},
        {"pt", {1, 2}, "Os 2 exames foram salvos no arquivo "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.studies.size()));
        ASSERT_BUILT(built::catalogue(c.language));
        i18n::setLanguage(c.language);
        const std::string zip = temp.file(std::to_string(&c - cases) + ".zip");
        messages.clear();
        select(c.studies);
        dialogs.expect(choose(zip));
        form->btArchiveSave->click();
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_EQ(messages.texts()[0], QString::fromUtf8(c.said) + QString::fromStdString(zip));
        EXPECT_TRUE(std::filesystem::exists(zip));
    }
    i18n::setLanguage("es");
}

// A backup of three studies restored says the number each one came in
// under, in the operator's language, not the last one alone.
TEST_F(Organizer, restore_ofThreeStudies_saysEveryNewNumber)
{
    const std::string zip = backupOf({1, 4, 5}, "three.zip");
    expectRestoreSays(zip,
                      {{"es", "Estudio recuperado con el número 7\nEstudio recuperado con el número 8\n"
                              "Estudio recuperado con el número 9"},
                       {"en", "Study restored with number 10\nStudy restored with number 11\nStudy restored with number 12"},
                       {"it", "Esame ripristinato con il numero 13\nEsame ripristinato con il numero 14\n"
                              "Esame ripristinato con il numero 15"},
                       {"pt", "Exame restaurado com o número 16\nExame restaurado com o número 17\n"
                              "Exame restaurado com o número 18"}},
                      messages::TKind::Information);
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
}

// A backup the disk refuses is said with why, the folder chosen named, in
// the operator's language, as an error: a disk without room, and one that
// takes no writes at all (a read-only medium). No archive is left.
TEST_F(Organizer, archive_ontoADiskThatRefusesIt_saysWhyAndNamesTheFolder)
{
    std::filesystem::create_directories(temp.file("backup"));
    TSmallDisk readOnly(temp.file("readonly"), "size=1m", MS_RDONLY);
    const QString full = QString::fromStdString(temp.file("backup"));
    const QString locked = QString::fromStdString(temp.file("readonly"));
    const struct {
        const char* fault;
        std::string zip;
        std::function<void(const std::function<void()>&)> during;
        const char* language;
        QString text;
    } cases[] = {
        {"full", temp.file("backup/archive.zip"), [](const auto& work) { withFileSizeLimit(512, work); }, "es",
         QString::fromUtf8("Error al guardar estudio en archivo: el disco está lleno, no se puede grabar en la "
                           "carpeta ") + full},
        {"full", temp.file("backup/archive.zip"), [](const auto& work) { withFileSizeLimit(512, work); }, "en",
         "Error saving study to archive: the disk is full; nothing can be written in the folder " + full},
        {"read-only", temp.file("readonly/archive.zip"), [](const auto& work) { work(); }, "es",
         QString::fromUtf8("Error al guardar estudio en archivo: el disco es de solo lectura, no se puede grabar en "
                           "la carpeta ") + locked},
        {"read-only", temp.file("readonly/archive.zip"), [](const auto& work) { work(); }, "en",
         "Error saving study to archive: the disk is read-only; nothing can be written in the folder " + locked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + ", " + c.language);
        if (std::string(c.fault) == "read-only" && !readOnly.mounted()) {
            i18n::setLanguage("es");
            GTEST_SKIP() << "no read-only file system could be mounted (it needs root)";
        }
        i18n::setLanguage(c.language);
        messages.clear();
        select({1, 4});
        dialogs.expect(choose(c.zip));
        c.during([&] { form->btArchiveSave->click(); });
        ASSERT_EQ(messages.asked().size(), 1u);
        EXPECT_EQ(messages.asked()[0].text, c.text);
        EXPECT_EQ(messages.asked()[0].kind, messages::TKind::Error);
        EXPECT_FALSE(std::filesystem::exists(c.zip));
    }
    i18n::setLanguage("es");
}

TEST_F(Organizer, archive_cancelledSaveStillClearsTheSelection)
{
    select({1});
    dialogs.expect([](QDialog&) { return int(QDialog::Rejected); });
    form->btArchiveSave->click();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_TRUE(form->listStudies->selectedItems().isEmpty());
}

// An archive that cannot be read is named with its cause in the program's
// words, never the archive reader's.
TEST_F(Organizer, restore_aFileThatIsNoArchiveIsReportedWithItsPrefix)
{
    const std::string bad = temp.file("bad.zip");
    writeFileBytes(bad, "not a zip");
    const std::string es = "Error al cargar estudio de archivo: No se puede leer el archivo.\n    (No se puede leer el "
                           "archivo " + bad + ": el archivo está dañado.)";
    const std::string en = "Error loading study from archive: The file cannot be read.\n    (The file " + bad +
                           " cannot be read: the file is damaged.)";
    expectRestoreSays(bad, {{"es", es.c_str()}, {"en", en.c_str()}});
    // Gone between being chosen and being read.
    const std::string gone = temp.file("gone.zip");
    const std::string goneEs = "Error al cargar estudio de archivo: No se puede leer el archivo.\n    (No se puede "
                               "abrir el archivo " + gone + ": el archivo no existe.)";
    expectRestoreSays(gone, {{"es", goneEs.c_str()}});
}

// A backup the disk will not open or read is said as the disk's error in
// the program's words, naming the backup and the cause, in each language;
// never as a damaged backup. The system's refusal is given on the real
// road: the restore's opening, or every read, of the backup fails in a copy
// of this process.
TEST_F(Organizer, restore_aBackupTheDiskWillNotGive_isSaidInTheDisksWords)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    const std::string zip = backupOf({1}, "copia.zip");
    const size_t listed = ids().size();
    const struct {
        TCallFailure failure;
        const char* sentence;
        const char* cause;
    } cases[] = {
        {{TFailedCall::OpenForReading, 1, 1, EIO, "/copia.zip"}, "No se puede abrir el archivo %1: %2.",
         "error de entrada/salida del disco"},
        {{TFailedCall::OpenForReading, 1, 1, EACCES, "/copia.zip"}, "No se puede abrir el archivo %1: %2.",
         "este usuario no tiene permiso"},
        // Every read: the file dialog may read the file it is given first.
        {{TFailedCall::Read, 1, INT_MAX, EIO, "/copia.zip"}, "No se puede leer el archivo %1: %2.",
         "error de entrada/salida del disco"},
    };
    for (const auto& c : cases) {
        for (const char* language : {"es", "en", "it", "pt"}) {
            SCOPED_TRACE(std::string(c.sentence) + " " + c.cause + ", " + language);
            const std::vector<std::string> told = toldByFailingChild(
                {c.failure}, [&] { i18n::setLanguage(language); },
                [&] {
                    messages.clear();
                    dialogs.expect(choose(zip));
                    form->btArchiveLoad->click();
                    return std::vector<std::string>{messages.texts().join("|").toStdString(),
                                                    std::to_string(ids().size())};
                });
            ASSERT_EQ(told.size(), 2u) << (told.empty() ? "" : told[0]);
            const auto words = [&](const char* msgid) {
                return i18n::translateTo(language, i18n::kDomainDefault, msgid);
            };
            std::string why = words(c.sentence);
            why.replace(why.find("%2"), 2, words(c.cause));
            why.replace(why.find("%1"), 2, zip);
            EXPECT_EQ(told[0], words("Error al cargar estudio de archivo: ") + words("No se puede leer el archivo.") +
                                   "\n    (" + why + ")");
            EXPECT_EQ(told[1], std::to_string(listed)) << "studies listed after";
        }
    }
}

// A restore that fails half-way keeps what came in and lists it; the box
// says the cause, what came in and what did not, in the operator's language.
TEST_F(Organizer, restore_failingHalfWay_listsWhatCameInAndSaysWhatDidNot)
{
    const std::string zip = temp.file("half.zip");
    {
        TZipFileCreator creator;
        for (const char* ext : {".study", ".ecg", ".beats", ".class", ".averages", ".events", ".report"}) {
            if (std::filesystem::exists(db->studyPath(1, ext))) creator.AddFile(db->studyPath(1, ext));
        }
        creator.SetComment("[ergoArchive]\nStudyID=1\nStudyID=0\nStudyID=4\n \n");
        creator.SaveToFile(zip);
    }
    expectRestoreSays(zip, {
        {"es", "Error al cargar estudio de archivo: La copia de seguridad está dañada.\n"
               "    (El archivo no es válido.)\n"
               "No se recuperó: estudio 4 del archivo. La recuperación se detuvo antes de este estudio.\n"
               "Recuperado con el número 7: Ana Alonso"},
        {"en", "Error loading study from archive: The backup is damaged.\n"
               "    (The file is not valid.)\n"
               "Not restored: study 4 of the archive. The restore stopped before this study.\n"
               "Restored with number 8: Ana Alonso"},
    });
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4, 5, 6, 7, 8}));
}

// A processed study whose beats the archive lacks is refused by the entry
// and the reason, in the operator's language, never as "not every study"
// when none came in; the list stays as it was.
TEST_F(Organizer, restore_aStudyWithoutItsBeats_isNamedByTheEntry)
{
    const std::string zip = temp.file("nobeats.zip");
    {
        TZipFileCreator creator;
        for (const char* ext : {".study", ".ecg", ".class", ".averages", ".events", ".report"}) {
            creator.AddFile(db->studyPath(1, ext));
        }
        creator.SetComment("[ergoArchive]\nStudyID=1\n \n");
        creator.SaveToFile(zip);
    }
    expectRestoreSays(zip, {
        {"es", "Error al cargar estudio de archivo: no se recuperó ningún estudio.\n"
               "No se recuperó: Ana Alonso, prueba del %date(20240105100000). Los datos del estudio no son válidos.\n"
               "    (Falta el archivo del estudio: 00000001.beats)"},
        {"en", "Error loading study from archive: no study was restored.\n"
               "Not restored: Ana Alonso, test of %date(20240105100000). The study's data are not valid.\n"
               "    (A file of the study is missing: 00000001.beats)"},
    });
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4, 5, 6}));
}

// A backup with one damaged study restored into a database that already
// holds studies: the study left out is named by its patient and test date
// as the archive holds them, those brought in by their new numbers and
// patients, the cause in words one can act on with the file's own beneath.
TEST_F(Organizer, restore_aBackupWithOneDamagedStudy_namesEachStudyAsTheOperatorKnowsIt)
{
    const std::string zip = backupOf({1, 4, 5}, "three.zip");
    const std::string damaged = temp.file("damaged.zip");
    damagedzip::rewriteEntry(zip, damaged, "00000004.ecg", [](damagedzip::TStoredEntry& e) { e.size = 3000u << 20; });
    expectRestoreSays(damaged, {
        {"es", "Error al cargar estudio de archivo: no se pudieron recuperar todos los estudios.\n"
               "No se recuperó: Dora Duarte, prueba del %date(20240210110000). La copia de seguridad está dañada.\n"
               "    (00000004.ecg: El archivo no es válido.)\n"
               "Recuperado con el número 7: Ana Alonso\n"
               "Recuperado con el número 8: Eva Esteban"},
        {"en", "Error loading study from archive: not every study could be restored.\n"
               "Not restored: Dora Duarte, test of %date(20240210110000). The backup is damaged.\n"
               "    (00000004.ecg: The file is not valid.)\n"
               "Restored with number 9: Ana Alonso\n"
               "Restored with number 10: Eva Esteban"},
    });
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9, 10}));
}

// A study refused while the restore went on (the folder's lock changed
// twice as it came in) is said with its own cause beneath it; the cause
// that stopped a restore is said once, above.
TEST_F(Organizer, restore_aStudyRefusedWhileTheRestoreWentOn_isSaidWithItsCause)
{
    const std::string twice =
        "No se recuperó: el archivo de bloqueo de la base de datos o su carpeta cambiaron mientras se recuperaba, y "
        "otro programa pudo modificarla.";
    TRestoreReport report;
    TRestoredStudy refused;
    refused.archiveNumber = 4;
    refused.patient = "Ana Núñez";
    refused.studyDateTime = "20240105100000";
    refused.fault = TRestoreFault::Failed;
    refused.detail = twice;
    TRestoredStudy came;
    came.archiveNumber = 5;
    came.newNumber = 9;
    came.patient = "Eva Esteban";
    report.studies = {refused, came};
    EXPECT_EQ(TFormStudyOrganizer::restoreFailureText(report, twice),
              withDates(QString::fromUtf8("no se pudieron recuperar todos los estudios.\n"
                                          "No se recuperó: Ana Núñez, prueba del %date(20240105100000).\n"
                                          "    (") +
                        QString::fromStdString(twice) + ")\nRecuperado con el número 9: Eva Esteban"));

    // The same study stopping the restore: its cause once, above.
    report.stopped = TRestoreFault::Failed;
    report.stopDetail = twice;
    report.studies = {refused};
    EXPECT_EQ(TFormStudyOrganizer::restoreFailureText(report, twice),
              withDates(QString::fromStdString(twice) +
                        QString::fromUtf8("\nNo se recuperó: Ana Núñez, prueba del %date(20240105100000).")));
}

// A restore onto a full disk says so, with the folder to free, in the
// operator's language and with an error icon; what did not come in is named.
TEST_F(Organizer, restore_ontoAFullDisk_saysTheDiskIsFullAndNamesTheFolder)
{
    const std::string zip = backupOf({1, 4}, "two.zip");
    const std::string folder = db->getFolder();
    for (const char* language : {"es", "en"}) {
        SCOPED_TRACE(language);
        i18n::setLanguage(language);
        messages.clear();
        dialogs.expect(choose(zip));
        withFileSizeLimit(1000, [&] { form->btArchiveLoad->click(); });
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_EQ(messages.asked()[0].kind, messages::TKind::Error);
        const char* expected =
            std::string(language) == "es"
                ? "Error al cargar estudio de archivo: el disco está lleno, no se puede grabar en la carpeta %1\n"
                  "No se recuperó: Ana Alonso, prueba del %date(20240105100000).\n"
                  "No se recuperó: Dora Duarte, prueba del %date(20240210110000). "
                  "La recuperación se detuvo antes de este estudio."
                : "Error loading study from archive: the disk is full; nothing can be written in the folder %1\n"
                  "Not restored: Ana Alonso, test of %date(20240105100000).\n"
                  "Not restored: Dora Duarte, test of %date(20240210110000). "
                  "The restore stopped before this study.";
        EXPECT_EQ(messages.texts()[0], withDates(QString::fromUtf8(expected)).arg(QString::fromStdString(folder)));
    }
    i18n::setLanguage("es");
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4, 5, 6}));
}

// A restore into a database on a real small disk (a 40 MB tmpfs, as small
// as a disk that records a live test): one with room takes the studies in,
// and a fresh database lists them; one that is full, or out of inodes
// (however many bytes it has free), is said as a full disk with the folder,
// and nothing comes in.
TEST_F(Organizer, restore_ontoASmallDisk_takesInWhatFitsAndSaysAFullDiskAsSuch)
{
    const std::string zip = backupOf({1, 4}, "two.zip");
    struct TCase {
        const char* name;
        const char* disk;
        void (TSmallDisk::*fill)() const;
        const char* text;
    };
    const TCase cases[] = {
        {"a disk with room", "size=40m", nullptr, "Estudio recuperado con el número 1\nEstudio recuperado con el número 2"},
        {"a full disk", "size=40m", &TSmallDisk::fillBytes,
         "Error al cargar estudio de archivo: el disco está lleno, no se puede grabar en la carpeta %1\n"
         "No se recuperó: Ana Alonso, prueba del %date(20240105100000).\n"
         "No se recuperó: Dora Duarte, prueba del %date(20240210110000). "
         "La recuperación se detuvo antes de este estudio."},
        {"a disk out of inodes", "size=100m,nr_inodes=200", &TSmallDisk::fillInodes,
         "Error al cargar estudio de archivo: el disco está lleno, no se puede grabar en la carpeta %1\n"
         "No se recuperó: Ana Alonso, prueba del %date(20240105100000).\n"
         "No se recuperó: Dora Duarte, prueba del %date(20240210110000). "
         "La recuperación se detuvo antes de este estudio."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSmallDisk disk(temp.file("small"), c.disk);
        if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted (it needs root)";
        const std::string folder = (disk.folder() / "db").string();
        std::filesystem::create_directories(folder);
        auto small = std::make_unique<TVclErgoDatabase>(folder, std::make_unique<TIniConfiguration>(temp.file("DB2.ini")));
        ErgoDatabase = small.get();
        TFormStudyOrganizer organizer(nullptr);
        organizer.show();
        if (c.fill != nullptr) (disk.*c.fill)();
        messages.clear();
        dialogs.expect(choose(zip));
        organizer.btArchiveLoad->click();
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_EQ(messages.texts()[0],
                  withDates(QString::fromUtf8(c.text)).replace("%1", QString::fromStdString(folder)));
        const std::vector<int> listed = shelltest::listedIds(*organizer.listStudies);
        small.reset();
        ErgoDatabase = db.get();
        TVclErgoDatabase next(folder, std::make_unique<TIniConfiguration>(temp.file("DB2.ini")));
        std::vector<int> stored;
        StudySummary s;
        for (bool found = next.getFirstStudy(&s); found; found = next.getNextStudy(&s)) stored.push_back(s.id);
        EXPECT_EQ(stored, c.fill == nullptr ? std::vector<int>({1, 2}) : std::vector<int>{});
        EXPECT_EQ(listed, stored);
    }
}

TEST(OrganizerRules, proposedArchiveName_namesThreePeopleThenEtc)
{
    using P = std::vector<std::pair<QString, QString>>;
    TTempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    EXPECT_EQ(TFormStudyOrganizer::proposedArchiveName(P{{"Ana", "Alonso"}, {"Bea", "Bravo"}}, folder),
              "Archivo Vevavidevo_[Ana Alonso]_[Bea Bravo].zip");
    EXPECT_EQ(TFormStudyOrganizer::proposedArchiveName(P{{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}, {"E", "5"}}, folder),
              "Archivo Vevavidevo_[A 1]_[B 2]_[C 3]_etc.zip");
}

// Names longer than the folder's file system takes are shortened each to a
// share of the room: every person keeps a part of the name inside whole
// brackets, the short names whole, the surnames whole, never one cut in the
// middle and the next left out.
TEST(OrganizerRules, proposedArchiveName_tooLong_keepsEveryPersonInWholeBrackets)
{
    using P = std::vector<std::pair<QString, QString>>;
    TTempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    const QString longName = QString(60, QChar(0xD1));  // Ñ, two bytes each
    const struct {
        const char* what;
        P people;
        QStringList whole;  // names that fit and stay whole
    } cases[] = {
        {"three long names", P{{longName, "Ruiz"}, {longName, "Ibáñez"}, {longName, "Zubiri"}}, {}},
        {"one short among long ones", P{{"Ana", "Sol"}, {longName, "Ibáñez"}, {longName, "Zubiri"}}, {"Ana Sol"}},
        {"more than three", P{{longName, "A"}, {longName, "B"}, {longName, "C"}, {"D", "4"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = TFormStudyOrganizer::proposedArchiveName(c.people, folder);
        EXPECT_LE(QFile::encodeName(name).size(), atomicfile::longestName(dir.path().string())) << name.toStdString();
        EXPECT_TRUE(name.endsWith(c.people.size() > 3 ? "]_etc.zip" : "].zip")) << name.toStdString();
        const QStringList parts = name.mid(name.indexOf("_[") + 2).chopped(c.people.size() > 3 ? 9 : 5).split("]_[");
        ASSERT_EQ(parts.size(), 3) << name.toStdString();
        for (int i = 0; i < 3; ++i) {
            const QString full = c.people[i].first + " " + c.people[i].second;
            EXPECT_FALSE(parts[i].isEmpty()) << "person " << i + 1 << " left out";
            // The surname whole; the first name shortened, from its end.
            const QString surname = " " + c.people[i].second;
            EXPECT_TRUE(parts[i].endsWith(surname)) << parts[i].toStdString();
            EXPECT_TRUE(c.people[i].first.startsWith(parts[i].chopped(surname.size()))) << parts[i].toStdString();
            if (c.whole.contains(full)) {
                EXPECT_EQ(parts[i], full);
            }
        }
    }
}

// The backup of patients with a slash in a surname and names as long as
// their fields keep is saved, under the name the organizer proposes, in the
// folder the save dialog shows: the slash does not lead into another
// folder, and the name is no longer than the folder's file system takes.
TEST_F(Organizer, archive_ofPatientsWithASlashAndLongNames_savesInTheChosenFolder)
{
    std::string longName;
    while (longName.size() < 120) longName += "Ñ";
    std::vector<int> added;
    for (const char* surname : {"Ruiz/Gómez", "Ibáñez/Ortuño", "Zu/Zu"})
        added.push_back(addStudy(*db, surname, longName.c_str(), "20240312110000", PROCESSED_STUDY));
    form->fillStudyList();
    const std::filesystem::path folder = temp.file("backups");
    std::filesystem::create_directories(folder / "Ruiz");
    form->SaveDialog->setDirectory(QString::fromStdString(folder.string()));
    select({added[0], added[1], added[2]});
    QString proposed;
    dialogs.expect([&](QDialog& d) {
        proposed = static_cast<QFileDialog&>(d).selectedFiles().value(0);
        return int(QDialog::Accepted);
    });
    form->btArchiveSave->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QString::fromUtf8("Los 3 estudios se guardaron en el archivo "))) << messages.texts()[0].toStdString();
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), QString::fromStdString(folder.string())) << proposed.toStdString();
    EXPECT_TRUE(QFileInfo(proposed).fileName().startsWith(QString::fromUtf8("Archivo Vevavidevo_[Ñ"))) << proposed.toStdString();
    EXPECT_TRUE(QFileInfo(proposed).fileName().contains(QString::fromUtf8(" Ruiz-Gómez]_["))) << proposed.toStdString();
    EXPECT_TRUE(proposed.endsWith(".zip"));
    EXPECT_TRUE(std::filesystem::exists(QFile::encodeName(proposed).toStdString()));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "Ruiz"));
    const std::string check = "unzip -t '" + QFile::encodeName(proposed).toStdString() + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

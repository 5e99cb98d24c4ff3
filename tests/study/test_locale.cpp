// A study written on a desktop whose C library writes a decimal comma
// (the toolkit sets the C locale from the desktop) holds the same bytes as
// one written in the C locale, and each opens under the other.
#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "study/TXmlFileErgoReportData.h"
#include "support/StudyDatabaseFixture.h"

#include <clocale>
#include <filesystem>
#include <map>
#include <string>

namespace {

// Gives the locale test one helper to snapshot a folder's files and one to write an identical
// study into any database.
class StudyLocale : public StudyDatabaseFixture {
protected:
    // Every file of a folder database (relative name -> bytes).
    static std::map<std::string, std::string> files(const std::filesystem::path& folder)
    {
        // Walks the folder and its subfolders, keying each regular file by its path relative to
        // the root, so two folders compare file by file by name.
        std::map<std::string, std::string> all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                all[std::filesystem::relative(entry.path(), folder).string()] = readFileBytes(entry.path().string());
        return all;
    }

    // The same study with decimal values in every kind of file it writes.
    int writeStudy(TVclErgoDatabase& into)
    {
        PatientData p;
        fixedtext::store(p.name, "Ana");
        fixedtext::store(p.surname, "Iriarte");
        into.addPatient(&p);
        StudySummary s = recordingSummary();
        fixedtext::store(s.studyDateTime, "20261212101500");
        // Weight and height are stored as text with a decimal point. Height comes back through the
        // demographics below.
        fixedtext::store(s.patientWeight, "70.5");
        fixedtext::store(s.patientHeight, "1.75");
        TErgoStudy* study = into.createStudy(&s);
        const int id = study->id;
        record(study, 2000);
        TErgoEvent* e = study->events->addEvent();
        // Decimal values go into the events file, a protocol stage's duration and a report option,
        // so each kind of file holds a number a comma locale could write differently.
        e->position = 12.25;
        e->duration = 2.5;
        study->events->save();
        TErgoProtocol protocol;
        EXPECT_TRUE(into.getProtocol("Bruce", &protocol));
        protocol.getStage(1)->setDuration(150.5);
        *study->protocol = protocol;
        study->reportData->setOption("fullDisclosureHeightFactor", "1.5");
        study->reportData->save();
        into.saveStudy(study);
        into.closeStudy(study);
        // Both databases start in empty folders, so the same calls give the same study id, which
        // the test checks.
        return id;
    }
};

class TLocale {
public:
    // setlocale's returned string may be overwritten by a later call, so it is copied into saved
    // before the new locale is set. ok is false when the system lacks the locale.
    explicit TLocale(const char* name) : saved(std::setlocale(LC_ALL, nullptr)) { ok = std::setlocale(LC_ALL, name); }
    // Restores the previous locale even when an assertion leaves the scope early.
    ~TLocale() { std::setlocale(LC_ALL, saved.c_str()); }
    TLocale(const TLocale&) = delete;
    TLocale& operator=(const TLocale&) = delete;
    bool ok = false;

private:
    std::string saved;
};

TEST_F(StudyLocale, spanishDesktopWritesTheSameBytesAndEachOpensUnderTheOther)
{
    TTempDir plainFolder;
    TTempDir commaFolder;
    int id = 0;
    {
        TLocale c("C.UTF-8");
        auto plain = openDatabase(plainFolder);
        id = writeStudy(*plain);
    }
    {
        // In this locale the C library writes 1,5 rather than 1.5.
        TLocale es("es_ES.UTF-8");
        ASSERT_TRUE(es.ok) << "scripts/install-deps.sh generates es_ES.UTF-8";
        auto comma = openDatabase(commaFolder);
        EXPECT_EQ(writeStudy(*comma), id);
    }
    const auto plainFiles = files(plainFolder.path());
    const auto commaFiles = files(commaFolder.path());
    ASSERT_FALSE(plainFiles.empty());
    for (const auto& [name, bytes] : plainFiles) {
        // Each plain file must exist in the comma folder with the same bytes. The size check below
        // catches files found only in the comma folder.
        ASSERT_TRUE(commaFiles.count(name)) << name;
        EXPECT_TRUE(commaFiles.at(name) == bytes) << name << " differs";
    }
    EXPECT_EQ(commaFiles.size(), plainFiles.size());

    // Each opens under the other's locale with the same values.
    for (const auto& [folder, locale] : {std::pair{&plainFolder, "es_ES.UTF-8"}, std::pair{&commaFolder, "C.UTF-8"}}) {
        // Each folder is reopened under the locale it was not written in.
        TLocale other(locale);
        SCOPED_TRACE(locale);
        auto again = openDatabase(*folder);
        TErgoStudy* back = again->openStudy(id);
        ASSERT_NE(back, nullptr);
        ASSERT_GE(back->events->count(), 2);
        // The event added in writeStudy is expected to be the last one listed.
        EXPECT_DOUBLE_EQ(back->events->getEvent(back->events->count() - 1)->position, 12.25);
        EXPECT_DOUBLE_EQ(back->protocol->getStage(1)->getDuration(), 150.5);
        EXPECT_EQ(back->reportData->getOption("fullDisclosureHeightFactor"), "1.5");
        EXPECT_EQ(back->demographics["patient/height"], "1.75");
        again->closeStudy(back);
    }
}

}  // namespace

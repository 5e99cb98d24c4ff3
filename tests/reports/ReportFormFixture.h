#pragma once
// A private copy of the recorded demo study's database, installed as the
// program's database and opened, for building its reports; and the text of
// an exported PDF read back with pdftotext.
#include "DemoStudy.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/i18n/Translation.h"
#include "reports/forms/ReportForms.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"
#include "support/Built.h"
#include "support/PdfTools.h"
#include "support/TempDir.h"
#include "support/qt/TScriptedDialogs.h"
#include "support/qt/TScriptedMessages.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace reportformtest {

inline const TDemoStudy& demoStudy()
{
    return programDemoStudy();
}

// Every page of the PDF as text, laid out as on the page; empty when
// pdftotext is missing or reads nothing (see ASSERT_READ_FROM_PDF).
inline QStringList pdfPages(const QString& file)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!process.waitForFinished(60000)) return {};
    // Whatever poppler says of the file is a fault of the file (see pdftools::read).
    EXPECT_EQ(process.readAllStandardError().toStdString(), "") << "poppler finds fault with " << file.toStdString() << " (pdftotext)";
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

class TReportFormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_BUILT(demoRecordingPath());
        reportforms::registerReportForms();
        setenv("XDG_CONFIG_HOME", temp.file("settings").c_str(), 1);
        const std::string folder = temp.file("database");
        std::filesystem::copy(demoStudy().databaseFolder, folder, std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(temp.file("config"));
        const auto demoConfig = std::filesystem::path(demoStudy().configFolder) / "DB.ini";
        if (std::filesystem::exists(demoConfig)) std::filesystem::copy(demoConfig, temp.file("config/DB.ini"));
        database = std::make_unique<TVclErgoDatabase>(folder, std::make_unique<TIniConfiguration>(temp.file("config/DB.ini")));
        ErgoDatabase = database.get();
        i18n::setLanguage("es");
        i18n::setTextDomain(i18n::kDomainDefault);
    }
    void TearDown() override
    {
        if (study) database->closeStudy(study);
        study = nullptr;
        ErgoDatabase = nullptr;
        database.reset();
        i18n::setTextDomain(i18n::kDomainDefault);
        i18n::setLanguage("es");
    }
    TErgoStudy& open()
    {
        if (!study) study = database->openStudy(demoStudy().studyId);
        return *study;
    }
    std::string file(const std::string& name) const { return temp.file(name); }

    TTempDir temp;
    std::unique_ptr<TVclErgoDatabase> database;
    TErgoStudy* study = nullptr;
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
};

}  // namespace reportformtest

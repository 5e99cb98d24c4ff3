#pragma once
// A private copy of the recorded demo study opened through a scratch database
// (settings redirected too), with scripted messages and dialogs; reopen()
// closes the study through the database, as the study window does, and
// opens it again from its files.
#include "../app/ShellFixture.h"

#include "study/TErgoDatabase.h"
#include "study/TErgoStudy.h"
#include "support/Built.h"
#include "support/TempDir.h"
#include "support/qt/TScriptedDialogs.h"
#include "support/qt/TScriptedMessages.h"
#include "support/qt/TTestDatabase.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace reviewtest {

class TReviewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_BUILT(demoRecordingPath());
        const TDemoStudy& demo = shelltest::demoStudy();
        std::filesystem::copy(demo.databaseFolder, temp.file("database"), std::filesystem::copy_options::recursive);
        std::filesystem::copy(demo.configFolder, temp.file("config"), std::filesystem::copy_options::recursive);
        database = std::make_unique<TTestDatabase>(temp.file("database"), temp.file("config"));
        studyId = demo.studyId;
        study = ErgoDatabase->openStudy(studyId);
    }
    void TearDown() override
    {
        if (study) ErgoDatabase->closeStudy(study);
        study = nullptr;
        database.reset();
    }
    // The views built over the study must be gone before this.
    void reopen()
    {
        ErgoDatabase->closeStudy(study);
        study = ErgoDatabase->openStudy(studyId);
    }
    // The study as the next start opens it: a new database object over the
    // same folder. The views built over the study must be gone before this.
    void startAgain()
    {
        ErgoDatabase->closeStudy(study);
        study = nullptr;
        database.reset();
        database = std::make_unique<TTestDatabase>(temp.file("database"), temp.file("config"));
        study = ErgoDatabase->openStudy(studyId);
        ASSERT_NE(study, nullptr);
    }
    // What a save says whose list of studies the disk refused (an
    // input/output error) and whose study file could not be put back.
    std::string keptInTheStudyFileText() const
    {
        return "No se puede escribir en el archivo " + temp.file("database") +
               "/STUDIES: error de entrada/salida del disco.\n"
               "El cambio quedó guardado en el archivo del estudio " +
               (*database)->studyPath(studyId, ".study") + ": no se pudo devolverlo a como estaba.";
    }

    TTempDir temp;
    std::unique_ptr<TTestDatabase> database;
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    TErgoStudy* study = nullptr;
    int studyId = 0;
};

}  // namespace reviewtest

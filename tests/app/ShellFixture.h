#pragma once
// A main window over a private copy of the recorded demo study's database,
// with its own configuration and screen settings, scripted messages and
// scripted dialogs. Every test may change its copy freely.
#include "DemoStudy.h"
#include "app/TMainForm.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/i18n/Translation.h"
#include "study/TVclErgoDatabase.h"
#include "support/Built.h"
#include "support/TempDir.h"
#include "support/qt/TScriptedDialogs.h"
#include "support/qt/TScriptedMessages.h"

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <memory>


namespace shelltest {

// The demo study is recorded once per test program, in the build tree.
inline const TDemoStudy& demoStudy()
{
    return programDemoStudy();
}

class TShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_BUILT(demoRecordingPath());
        setenv("XDG_CONFIG_HOME", temp.file("settings").c_str(), 1);
        databaseFolder = temp.file("database");
        std::filesystem::copy(demoStudy().databaseFolder, databaseFolder, std::filesystem::copy_options::recursive);
        configFile = temp.file("config/DB.ini");
        std::filesystem::create_directories(temp.file("config"));
        config().setConfig("language/application", "es");
        studyId = demoStudy().studyId;
        i18n::setLanguage("es");
    }
    void TearDown() override
    {
        window.reset();
        i18n::setLanguage("es");
    }

    // The store the main window reads (a second object on the same file:
    // the store caches nothing).
    TIniConfiguration& config()
    {
        if (!store) store = std::make_unique<TIniConfiguration>(configFile);
        return *store;
    }

    TMainForm& start()
    {
        auto db = std::make_unique<TVclErgoDatabase>(databaseFolder, std::make_unique<TIniConfiguration>(configFile));
        window = std::make_unique<TMainForm>(nullptr, std::move(db));
        window->createDialogs();
        return *window;
    }

    // Opens the demo study through File > Open, choosing it in the list;
    // seen is given the list's dialog first.
    void openThroughDialog(int id, const std::function<void(QDialog&)>& seen = {})
    {
        dialogs.expect([id, seen](QDialog& d) {
            if (seen) seen(d);
            auto* list = d.findChild<QTreeWidget*>("listStudies");
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                if (list->topLevelItem(i)->text(0).toInt() == id) list->setCurrentItem(list->topLevelItem(i));
            }
            QMetaObject::invokeMethod(d.findChild<QPushButton*>("btOK"), "click");
            return d.result();
        });
        window->action("FileOpen")->trigger();
    }

    TTempDir temp;
    std::string databaseFolder;
    std::string configFile;
    int studyId = 0;
    std::unique_ptr<TIniConfiguration> store;
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
    std::unique_ptr<TMainForm> window;
};

}  // namespace shelltest

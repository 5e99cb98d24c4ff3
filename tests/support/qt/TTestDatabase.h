#pragma once
// A scratch folder database installed as the application's database for the
// life of a test, with the user's settings (form settings, configuration
// keys) redirected to a scratch folder too, so no test reads or writes the
// developer's own files.
#include "platform/config/TIniConfiguration.h"
#include "study/TErgoDatabase.h"
#include "study/TVclErgoDatabase.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class TTestDatabase {
public:
    // folder: an existing database folder to open (the demo study's), or
    // empty for a new one.
    explicit TTestDatabase(const std::string& folder = {}, const std::string& configFolder = {})
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old != nullptr) previousConfigHome = old;
        setenv("XDG_CONFIG_HOME", settings.path().c_str(), 1);
        databaseFolder = folder.empty() ? (data.path() / "database").string() : folder;
        std::filesystem::create_directories(databaseFolder);
        const std::filesystem::path dbIni = configFolder.empty() ? settings.path() / "Quorix" / "Orvanta Zurizarozu" / "DB.ini"
                                                                 : std::filesystem::path(configFolder) / "DB.ini";
        db = std::make_unique<TVclErgoDatabase>(databaseFolder, std::make_unique<TIniConfiguration>(dbIni));
        previous = ErgoDatabase;
        ErgoDatabase = db.get();
    }
    ~TTestDatabase()
    {
        ErgoDatabase = previous;
        db.reset();
        if (previousConfigHome) {
            setenv("XDG_CONFIG_HOME", previousConfigHome->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }
    TTestDatabase(const TTestDatabase&) = delete;
    TTestDatabase& operator=(const TTestDatabase&) = delete;

    TVclErgoDatabase& operator*() { return *db; }
    TVclErgoDatabase* operator->() { return db.get(); }
    const std::filesystem::path& configHome() const { return settings.path(); }
    std::string databaseFolder;

private:
    TTempDir data;
    TTempDir settings;
    std::unique_ptr<TVclErgoDatabase> db;
    TErgoDatabase* previous = nullptr;
    std::optional<std::string> previousConfigHome;
};

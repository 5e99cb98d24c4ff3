#pragma once
// The recorded demo study opened for looking at it: the folder database of
// prepareDemoStudy, installed as the program's database while it is open,
// and the study closed again (through the database, which writes its class
// and event files back) when this goes out of scope.
#include "DemoStudy.h"

#include "platform/config/TIniConfiguration.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"

#include <filesystem>
#include <memory>

class TOpenDemoStudy {
public:
    explicit TOpenDemoStudy(const TDemoStudy& demo)
        : database(demo.databaseFolder,
                   std::make_unique<TIniConfiguration>(std::filesystem::path(demo.configFolder) / "DB.ini"))
    {
        ErgoDatabase = &database;
        study = database.openStudy(demo.studyId);
    }
    ~TOpenDemoStudy()
    {
        if (study)
            database.closeStudy(study);
        ErgoDatabase = nullptr;
    }
    TOpenDemoStudy(const TOpenDemoStudy&) = delete;
    TOpenDemoStudy& operator=(const TOpenDemoStudy&) = delete;

    TErgoStudy* get() const { return study; }
    TErgoStudy* operator->() const { return study; }

private:
    TVclErgoDatabase database;
    TErgoStudy* study = nullptr;
};

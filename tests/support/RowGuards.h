#pragma once
// What one row of a table of cases changes for itself, put back when the row
// ends however it ends: a failed assertion leaves the test midway, an
// exception escapes the row, a study opens where the row expected it
// refused. The next rows, and the tests after it in the same program, start
// as the first row did, and fail only for their own fault.
#include "platform/i18n/Translation.h"
#include "study/TErgoDatabase.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <utility>

// A row said in a language of its own: the language it found comes back.
class TRowLanguage {
public:
    explicit TRowLanguage(const std::string& language) : before(i18n::language()) { i18n::setLanguage(language); }
    ~TRowLanguage() { i18n::setLanguage(before); }
    TRowLanguage(const TRowLanguage&) = delete;
    TRowLanguage& operator=(const TRowLanguage&) = delete;

private:
    const std::string before;
};

// A study a row opens, or tries to: still open when the row ends (the row
// failed before its own close, or the study opened where a refusal was
// expected), it is closed there, before the database that holds it goes.
// Opening an open study answers the open one, which is how it is found.
class TRowStudyClosed {
public:
    TRowStudyClosed(TErgoDatabase& db, int id) : db(db), id(id) {}
    ~TRowStudyClosed()
    {
        try {
            while (db.isStudyOpen(id)) db.closeStudy(db.openStudy(id));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "study " << id << " left open by the row could not be closed: " << e.what();
        }
    }
    TRowStudyClosed(const TRowStudyClosed&) = delete;
    TRowStudyClosed& operator=(const TRowStudyClosed&) = delete;

private:
    TErgoDatabase& db;
    const int id;
};

// A file a row writes its case into: the bytes it held before the row come
// back when the row ends, after the row's study is closed (a guard made
// before TRowStudyClosed goes after it).
class TRowFileBytes {
public:
    TRowFileBytes(std::string path, std::string bytes) : path(std::move(path)), bytes(std::move(bytes)) {}
    ~TRowFileBytes() { writeFileBytes(path, bytes); }
    TRowFileBytes(const TRowFileBytes&) = delete;
    TRowFileBytes& operator=(const TRowFileBytes&) = delete;

private:
    const std::string path;
    const std::string bytes;
};

#pragma once
// The fixed set of named results of a study: maxima, predictions, values
// per stage, trends and the ST results of 16 leads. The test manager fills
// them while the protocol runs; views and reports look them up by name.
#include "engine/TResult.h"

#include <map>
#include <memory>
#include <string>

class TErgoResultSet {
public:
    TErgoResultSet();
    TErgoResultSet(const TErgoResultSet&) = delete;
    TErgoResultSet& operator=(const TErgoResultSet&) = delete;

    // Null for a name that is not in the set; callers cast to the known kind.
    TResult* getResult(const char* name) const;

    // One name iteration at a time, in byte order of the names; the texts
    // live as long as the set.
    const char* getFirstResultName();
    const char* getNextResultName();

    int getResultCount() const { return static_cast<int>(results.size()); }

private:
    void addResult(const std::string& name, std::unique_ptr<TResult> result);

    std::map<std::string, std::unique_ptr<TResult>> results;
    std::map<std::string, std::unique_ptr<TResult>>::const_iterator cursor;
};

#pragma once
// A study's report data: the print options of its reports and the report
// values the operator typed over the computed ones. Both are key/value
// texts; options fall back to built-in defaults.
#include <functional>
#include <string>
#include <vector>

class TErgoReportData {
public:
    virtual ~TErgoReportData() = default;

    virtual bool hasUserData(const std::string& key) const = 0;
    // Empty for a key without a user value.
    virtual std::string getUserData(const std::string& key) const = 0;
    virtual void setUserData(const std::string& key, const std::string& value) = 0;
    virtual void removeUserData(const std::string& key) = 0;
    // "" for a key without a built-in default.
    virtual std::string getDefaultOption(const std::string& key) const = 0;
    // The stored value (even an empty one), else the default.
    virtual std::string getOption(const std::string& key) const = 0;
    virtual void setOption(const std::string& key, const std::string& value) = 0;
    virtual void save() = 0;
    // Makes edit and saves the data as one change: when either throws, the
    // data holds again what it held before the edit, and the error passes
    // on. A refused save never leaves the reports printing values the file
    // lacks.
    virtual void saveEdit(const std::function<void()>& edit) = 0;

    // The 31 option keys a new study takes over from the database's
    // report-option defaults, in their fixed order.
    static const std::vector<std::string>& reportOptionKeys();
};

#pragma once
// Report data kept in an XML file whose root is ergoReport (a study's
// .report file and the database's DefaultReportOptions).
#include "study/TErgoReportData.h"

#include <functional>
#include <map>
#include <string>

class TXmlFileErgoReportData : public TErgoReportData {
public:
    // create: write the (empty) file at once, replacing any file of that
    // name; otherwise read it when it exists. A file that is not XML throws
    // EParserError; a file that cannot be created throws EAppError.
    // readOnly: save() refuses with the read-only study's message.
    TXmlFileErgoReportData(const std::string& fileName, bool create, bool readOnly = false);

    bool hasUserData(const std::string& key) const override;
    std::string getUserData(const std::string& key) const override;
    void setUserData(const std::string& key, const std::string& value) override;
    void removeUserData(const std::string& key) override;
    std::string getDefaultOption(const std::string& key) const override;
    std::string getOption(const std::string& key) const override;
    void setOption(const std::string& key, const std::string& value) override;
    void save() override;
    void saveEdit(const std::function<void()>& edit) override;

    // Called before each save; throws when the file may not be written
    // (the folder's lock was lost), and nothing is written. None: nothing
    // to check.
    std::function<void()> beforeWrite;

    const std::string& fileName() const { return fileName_; }
    // Whether an option or a user value now reads otherwise than the file
    // last read or written says.
    bool isModified() const { return modified_; }

private:
    void fillDefaults();
    void readFile();
    void writeFile();

    // Ordered by the bytes of the key, as the file lists them.
    std::map<std::string, std::string> userData_;
    std::map<std::string, std::string> options_;
    std::map<std::string, std::string> defaults_;
    std::string fileName_;
    bool readOnly_ = false;
    bool modified_ = false;
};

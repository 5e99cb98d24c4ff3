#pragma once
// The event list kept in the study's .events file (root ergoEventList).
#include "study/TErgoEventList.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TXmlFileErgoEventList : public TErgoEventList {
public:
    enum TMode : unsigned char { OPEN = 0, CREATE = 1, READ_ONLY = 2 };

    // OPEN reads the file when it exists; CREATE writes the empty list at
    // once; READ_ONLY reads like OPEN and refuses to save a changed list
    // (the read-only study's message). A damaged file throws (EParserError, or EAppError for numbers
    // that do not convert and counts beyond any real study), and the list
    // is not made.
    TXmlFileErgoEventList(TRawFileSignal<short>* signal, const std::string& fileName, unsigned char mode);
    // Writes the list once more when it changed, so a removal not yet saved
    // still reaches the file; a failure here is swallowed (a destructor
    // cannot report it). A study's list is saved, and its failure said,
    // when the study closes: the database then keeps it from writing here.
    ~TXmlFileErgoEventList() override;

    int count() const override { return static_cast<int>(events_.size()); }
    TErgoEvent* getEvent(int index) override;
    TErgoEvent* addEvent() override;
    void removeEvent(int index) override;
    void save() override { writeFile(); }
    // Makes edit and saves the list as one change: when either throws, the
    // list holds again the events it held before the edit, in their order,
    // and the error passes on. A refused save never leaves the window or
    // the report showing events the file lacks, nor an edit for the closing
    // to write unasked.
    void saveEdit(const std::function<void()>& edit);
    // Whether a save would write the file.
    bool isChanged() const { return text() != stored_; }
    // Writes nothing more, closing included: the stored file stays as it
    // is, whatever changed in memory (changes the operator gave up).
    void keepStored() { readOnly_ = true; }
    // Called before each write of the file; throws when it may not be
    // written (the folder's lock was lost), and nothing is written. None:
    // nothing to check.
    std::function<void()> beforeWrite;

    // Far more events than any test produces: a count above it is a damaged
    // or hostile file, not a study.
    static constexpr int kMaxEvents = 100000;

private:
    void readFile();
    void writeFile() const;
    // The file's bytes for the list as it is now.
    std::string text() const;

    TRawFileSignal<short>* signal_;
    std::string fileName_;
    bool readOnly_ = false;
    std::vector<std::unique_ptr<TErgoEvent>> events_;
    // The file's bytes as last written, or as a save would write the list
    // just read.
    mutable std::string stored_;
};

#pragma once
// The event list kept in the study's .events file (root ergoEventList).
#include "study/TErgoEventList.h"

#include <memory>
#include <string>
#include <vector>

class TXmlFileErgoEventList : public TErgoEventList {
public:
    enum TMode : unsigned char { OPEN = 0, CREATE = 1 };

    // OPEN reads the file when it exists; CREATE writes the empty list at
    // once. A damaged file throws (EParserError, or EAppError for numbers
    // that do not convert and counts beyond any real study), and the list
    // is not made.
    TXmlFileErgoEventList(TRawFileSignal<short>* signal, const std::string& fileName, unsigned char mode);
    // Writes the list once more, so a removal not yet saved still reaches
    // the file; a failure here is swallowed (a destructor cannot report it).
    ~TXmlFileErgoEventList() override;

    int count() const override { return static_cast<int>(events_.size()); }
    TErgoEvent* getEvent(int index) override;
    TErgoEvent* addEvent() override;
    void removeEvent(int index) override;
    void save() override { writeFile(); }

    // Far more events than any test produces: a count above it is a damaged
    // or hostile file, not a study.
    static constexpr int kMaxEvents = 100000;

private:
    void readFile();
    void writeFile() const;

    TRawFileSignal<short>* signal_;
    std::string fileName_;
    std::vector<std::unique_ptr<TErgoEvent>> events_;
};

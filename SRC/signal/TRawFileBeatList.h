#pragma once
// The study's beat file: no header, one compact beat record per beat, the
// record's position being the beat's id. Deleted beats stay in the file with
// class id -1.
#include "signal/TBeatList.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TSignal;
class TAtomicFile;

class TRawFileBeatList : public TBeatList {
public:
    // mode 1 creates (truncates), mode 0 opens an existing file, mode 2 opens
    // one for reading only. Throws
    // "invalid open mode", "error creating file", "error opening file".
    // A record that cannot be read fails with "error reading file" (an
    // EReadError with the file and the cause).
    TRawFileBeatList(TSignal* signal, const char* fileName, char mode);
    ~TRawFileBeatList() override;
    TRawFileBeatList(const TRawFileBeatList&) = delete;
    TRawFileBeatList& operator=(const TRawFileBeatList&) = delete;

    int getCount() override { return count; }
    // Leaves only the first n beats in the list (n below the count); the
    // records after them are overwritten by the next beats added.
    void dropBeatsFrom(int n);
    bool getBeat(int id, TBeat& out) override;
    // Write failures raise "error writing file"; the count only covers
    // records that reached the file.
    int addBeat(const TBeat& beat) override;
    void updateBeat(const TBeat& beat) override;
    void markDeleted(int id) override;
    void markRestored(int id) override;

    // A beat edit of the review reaches the file whole or not at all: from
    // beginEdit on, the records it changes are kept in memory (and read from
    // there), and commitEdit writes the list with them to a temporary file
    // renamed over the old one. A commit that fails throws the file classes'
    // texts and keeps the changed records for the next commit; one that has
    // nothing to write writes nothing. Records change in place again after
    // a commit.
    void beginEdit() { editing = true; }
    void commitEdit();
    // The two halves of commitEdit, for an edit stored together with the
    // classes: prepareEdit writes the list with the changed records to a
    // temporary file beside it, synced, and opens it (throwing as
    // commitEdit does, the stored file untouched); placeEdit puts it in
    // place and reads and writes through it from then on, throwing only
    // when it could not be put in place. dropPreparedEdit removes a
    // prepared file that is not to be placed: the changed records wait for
    // the next commit.
    void prepareEdit();
    void placeEdit();
    void dropPreparedEdit();
    // Ends an edit that changed no record: records change in place again.
    // Changed records left by a failed commit wait for the next one.
    void endEdit() { editing = !edited.empty(); }
    // Whether changed records wait in memory for a commit.
    bool editPending() const { return !edited.empty(); }

    const std::string& getFileName() const { return fileName; }
    int getRecordSize() const { return recordSize; }

private:
    std::int64_t recordOffset(int id) const;
    void writeClassId(int id, int classId);
    // The stored bytes of a record, changed ones first.
    void readRecord(int id, unsigned char* out);

    TSignal* signal;
    std::string fileName;
    int file = -1;
    int count = 0;
    int channelCount;
    int recordSize;
    std::unique_ptr<unsigned char[]> record;
    bool editing = false;
    // The records an edit changed, by id, until its commit.
    std::map<int, std::vector<unsigned char>> edited;
    // The list with the edit, written and synced, until placeEdit, and the
    // file opened on it.
    std::unique_ptr<TAtomicFile> prepared;
    int preparedFile = -1;
};

#pragma once
// The beat classes of a study, kept in memory and stored in its .class file.
//
// The file has no header: one record per class (class -1, class 0, then the
// ordinary classes by ascending id) holding the class's beat ids and running
// sums, so that reopening a study restores templates and RR statistics without
// re-reading the beats. Labels are stored as language-independent type codes
// ("%N", "%V", "%F", "%S", "%P", "%U") plus the subtype text.
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "signal/TBeatClassification.h"

class TAtomicFile;

class TRawFileBeatClassification : public TBeatClassification {
public:
    // mode 0 opens and loads an existing file; mode 1 creates an empty one;
    // mode 2 opens and loads an existing file that is never written.
    TRawFileBeatClassification(TSignal* signal, TBeatList* beats, const std::string& fileName,
                               char mode);
    // Saves what changed (unless read-only), then releases the classes. A save failure cannot leave a
    // destructor: the previous file is then kept whole and the failure is
    // written to standard error. Callers that must know call save() first.
    ~TRawFileBeatClassification() override;

    int32_t getClassCount() override;
    TBeatClass* getClass(int32_t id) override;
    TBeatClass* newClass(int32_t id) override;
    TBeatClass* newClass() override;
    void mergeClasses(int32_t targetId, int32_t sourceId) override;
    void deleteClass(int32_t id) override;
    TBeatClass* firstClass() override;
    TBeatClass* nextClass() override;
    TBeatClass* unclassifiedClass() override;
    TBeatClass* falseBeatClass() override;
    // Writes every class to a temporary file beside the class file and
    // renames it over the old one, so a failure part-way never destroys the
    // stored classification. Throws "error writing file" on any failed
    // write (and for a changed read-only classification).
    void save() override;
    // The same save for a beat edit, which stores the beat list first: the
    // file is synced but not its folder, as a power cut that brings the old
    // classes back, whole, leaves them apart from the beat list in the way
    // the next opening mends.
    void saveEdit();
    // The two halves of a save, for classes stored together with the beat
    // list: prepareEdit writes the changed classes to a temporary file
    // beside the class file, synced (throwing as save does, the stored file
    // untouched; unchanged classes write nothing); placeEdit puts it in
    // place, its folder synced, and answers whether it placed one.
    // dropPreparedEdit removes a prepared file that is not to be placed:
    // the classes stay changed in memory.
    void prepareEdit();
    bool placeEdit();
    void dropPreparedEdit();
    // Puts back the classes the last placeEdit replaced, as a save does:
    // the edit is then changed in memory only again, waiting as before it
    // was placed. Throws as save does, the placed classes then staying.
    void takeBackEdit();
    // Writes nothing more, closing included: the stored file stays as it
    // is, whatever changed in memory (changes the operator gave up).
    void keepStored() { readOnly = true; }
    // The classes as they are now count as unchanged: what opening left out
    // of them (entries naming beats it left out) is written with the next
    // change only, never by a close alone.
    void takeAsStored() { stored = contents(); }

    // Whether the classes differ from what the file holds: a study must
    // close on a full disk and on read-only media when nothing was edited.
    bool isChanged();

    const std::string& getFileName() const { return fileName; }
    // Whether the file opened held whole class records only: a cut tail is
    // read as far as it goes, but the file is not what was written.
    bool readWhole() const { return whole; }

    // Refuses, as opening the file for the signal would (ETextError, or
    // EOpenError with the system's cause for a file that would not open or
    // read), a class file whose records cannot be right; a cut tail is
    // taken as opening takes it. Reads the file once and builds no class.
    static void checkFile(const std::string& fileName, TSignal* signal);

    // Byte length of one record for C leads, template length m and n beats.
    static int64_t recordSize(int32_t channels, int32_t templateLength, int32_t beatCount);

private:
    class TRecordReader;

    void store(bool syncFolder);
    // Writes bytes to a temporary file beside the class file, synced.
    std::unique_ptr<TAtomicFile> prepare(const std::string& bytes);
    // Renames the prepared file over the class file and follows it.
    void place(TAtomicFile& out, std::string bytes, bool syncFolder);
    void loadAll();
    TBeatClass* readClassRecord(TRecordReader& in);
    // The file's bytes for the classes as they are now.
    std::string contents();
    void appendClassRecord(std::string& record, TBeatClass& beatClass);
    void eraseClass(std::map<int32_t, TBeatClass*>::iterator it);
    void releaseClasses();
    int32_t channelCount() const;

    std::FILE* file = nullptr;
    std::string fileName;
    std::map<int32_t, TBeatClass*> classes;
    std::map<int32_t, TBeatClass*>::iterator cursor;
    TBeatClass* unclassified = nullptr;
    TBeatClass* falseBeats = nullptr;
    int32_t highestId = 0;
    bool readOnly = false;
    bool whole = true;
    // The file's bytes as last written, or as a save would write the
    // classes just read.
    std::string stored;
    // The classes of an edit, written and synced until placeEdit, and
    // their bytes.
    std::unique_ptr<TAtomicFile> prepared;
    std::string preparedBytes;
    // What the last placeEdit replaced, for takeBackEdit.
    std::string replacedBytes;
};

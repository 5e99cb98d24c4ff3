#include "signal/TRawFileBeatList.h"

#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/files/AtomicFile.h"
#include "signal/BeatRecord.h"
#include "platform/base/LittleEndian.h"
#include "signal/RawFile.h"
#include "signal/TSignal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <stdexcept>
#include <string_view>
#include <utility>

TRawFileBeatList::TRawFileBeatList(TSignal* signal_, const char* fileName_, char mode)
    : signal(signal_)
{
    if (mode != 0 && mode != 1 && mode != 2) {
        throw ETextError("invalid open mode");
    }
    if (!signal || !fileName_ || signal->getChannelCount() < 1 ||
        signal->getChannelCount() > TBeat::maxLeads) {
        throw std::invalid_argument("TRawFileBeatList: a signal of 1 to 16 channels and a file name");
    }
    fileName = fileName_;
    channelCount = signal->getChannelCount();
    recordSize = beatrecord::recordSize(channelCount);
    file = rawfile::open(fileName, mode);
    if (mode != 1) {
        try {
            // A trailing partial record (a file cut short) is ignored.
            const std::int64_t records = rawfile::size(file) / recordSize;
            count = static_cast<int>(std::min<std::int64_t>(records, INT_MAX));
        } catch (...) {
            rawfile::close(file);
            throw;
        }
    }
    record = std::make_unique<unsigned char[]>(static_cast<std::size_t>(recordSize));
}

void TRawFileBeatList::dropBeatsFrom(int n)
{
    if (n >= 0 && n < count) count = n;
}

TRawFileBeatList::~TRawFileBeatList()
{
    rawfile::close(preparedFile);
    rawfile::close(file);
}

std::int64_t TRawFileBeatList::recordOffset(int id) const
{
    return static_cast<std::int64_t>(id) * recordSize;
}

void TRawFileBeatList::readRecord(int id, unsigned char* out)
{
    const auto changed = edited.find(id);
    if (changed != edited.end()) {
        std::copy(changed->second.begin(), changed->second.end(), out);
        return;
    }
    const std::size_t got = rawfile::readAt(file, out, recordSize, recordOffset(id));
    if (got < static_cast<std::size_t>(recordSize)) {
        // The file was cut short after it was opened.
        throw EReadError("error reading file", 0, fileName);
    }
}

bool TRawFileBeatList::getBeat(int id, TBeat& out)
{
    if (id < 0 || id >= count) {
        return false;
    }
    out.clear();
    readRecord(id, record.get());
    out.set(id, signal);
    beatrecord::decode(record.get(), out, channelCount, beatrecord::fileSlopeSentinel);
    return true;
}

int TRawFileBeatList::addBeat(const TBeat& beat)
{
    beatrecord::encode(beat, record.get(), channelCount, beatrecord::fileSlopeSentinel);
    // Right after the last whole record: a fragment left by a failed write
    // or a damaged file is overwritten, so records stay aligned.
    rawfile::writeAt(file, record.get(), recordSize, recordOffset(count));
    return count++;
}

void TRawFileBeatList::updateBeat(const TBeat& beat)
{
    if (beat.id < 0 || beat.id >= count) {
        return;
    }
    beatrecord::encode(beat, record.get(), channelCount, beatrecord::fileSlopeSentinel);
    if (editing) {
        edited[beat.id].assign(record.get(), record.get() + recordSize);
        return;
    }
    rawfile::writeAt(file, record.get(), recordSize, recordOffset(beat.id));
}

void TRawFileBeatList::writeClassId(int id, int classId)
{
    if (id < 0 || id >= count) {
        return;
    }
    // Only the class id changes; the rest of the record stays as it is.
    unsigned char field[4];
    le::putI32(field, classId);
    if (editing) {
        std::vector<unsigned char> changed(static_cast<std::size_t>(recordSize));
        readRecord(id, changed.data());
        std::copy(field, field + sizeof field, changed.begin() + beatrecord::classIdOffset);
        edited[id] = std::move(changed);
        return;
    }
    rawfile::writeAt(file, field, sizeof field, recordOffset(id) + beatrecord::classIdOffset);
}

void TRawFileBeatList::commitEdit()
{
    prepareEdit();
    placeEdit();
}

void TRawFileBeatList::prepareEdit()
{
    dropPreparedEdit();
    if (edited.empty()) return;
    auto out = std::make_unique<TAtomicFile>(fileName);
    if (!out->isOpen()) {
        diskfull::fail("error creating file", errno, fileName);
    }
    // The whole file as it is, the changed records in their places; a chunk
    // holds whole records, so each changed record lies in one chunk.
    const std::int64_t total = rawfile::size(file);
    const std::int64_t chunkSize = static_cast<std::int64_t>(recordSize) * 1024;
    std::vector<unsigned char> chunk(static_cast<std::size_t>(chunkSize));
    auto next = edited.begin();
    for (std::int64_t at = 0; at < total; at += chunkSize) {
        const std::size_t wanted = static_cast<std::size_t>(std::min(chunkSize, total - at));
        if (rawfile::readAt(file, chunk.data(), wanted, at) < wanted) {
            throw EReadError("error reading file", 0, fileName);
        }
        for (; next != edited.end() && recordOffset(next->first) < at + chunkSize; ++next) {
            std::copy(next->second.begin(), next->second.end(),
                      chunk.begin() + static_cast<std::ptrdiff_t>(recordOffset(next->first) - at));
        }
        if (!out->write(std::string_view(reinterpret_cast<const char*>(chunk.data()), wanted))) {
            diskfull::fail("error writing file", errno, fileName);
        }
    }
    if (!out->prepare()) {
        diskfull::fail("error writing file", errno, fileName);
    }
    // The list is read and written through the new file once it is in
    // place; it is opened now, while a failure still refuses the edit
    // whole, so that nothing is left to fail once the rename has made the
    // edit stored (an edit in place is never said refused).
    int fresh = -1;
    try {
        fresh = rawfile::open(out->temporaryPath(), 0);
    } catch (const EOpenError& e) {
        throw EOpenError(e.what(), e.error(), fileName);
    }
    prepared = std::move(out);
    preparedFile = fresh;
}

void TRawFileBeatList::placeEdit()
{
    if (!prepared) {
        if (edited.empty()) editing = false;
        return;
    }
    const std::unique_ptr<TAtomicFile> out = std::move(prepared);
    const int fresh = std::exchange(preparedFile, -1);
    // The classes, placed before this file, tell the next opening where a
    // power cut left this rename unwritten: the folder is not synced here.
    if (!out->commit(false)) {
        const int error = errno;
        rawfile::close(fresh);
        diskfull::fail("error writing file", error, fileName);
    }
    // The open file is the replaced one: the new one, opened before the
    // rename, takes its place.
    rawfile::close(file);
    file = fresh;
    edited.clear();
    editing = false;
}

void TRawFileBeatList::dropPreparedEdit()
{
    prepared.reset();
    rawfile::close(std::exchange(preparedFile, -1));
}

void TRawFileBeatList::markDeleted(int id)
{
    writeClassId(id, -1);
}

void TRawFileBeatList::markRestored(int id)
{
    writeClassId(id, 0);
}

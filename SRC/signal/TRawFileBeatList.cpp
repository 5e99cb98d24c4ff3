#include "signal/TRawFileBeatList.h"

#include "platform/base/Errors.h"
#include "signal/BeatRecord.h"
#include "platform/base/LittleEndian.h"
#include "signal/RawFile.h"
#include "signal/TSignal.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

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
    rawfile::close(file);
}

std::int64_t TRawFileBeatList::recordOffset(int id) const
{
    return static_cast<std::int64_t>(id) * recordSize;
}

bool TRawFileBeatList::getBeat(int id, TBeat& out)
{
    if (id < 0 || id >= count) {
        return false;
    }
    out.clear();
    const std::size_t got = rawfile::readAt(file, record.get(), recordSize, recordOffset(id));
    if (got < static_cast<std::size_t>(recordSize)) {
        // The file was cut short after it was opened.
        throw ETextError("error reading file");
    }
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
    rawfile::writeAt(file, field, sizeof field, recordOffset(id) + beatrecord::classIdOffset);
}

void TRawFileBeatList::markDeleted(int id)
{
    writeClassId(id, -1);
}

void TRawFileBeatList::markRestored(int id)
{
    writeClassId(id, 0);
}

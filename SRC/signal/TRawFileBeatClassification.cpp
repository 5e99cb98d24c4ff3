#include "signal/TRawFileBeatClassification.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/base/LittleEndian.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileLook.h"
#include "platform/files/TFolderLock.h"
#include "signal/LabelText.h"
#include "signal/TSignal.h"

namespace {

constexpr size_t labelFieldSize = 64;

// The label code of a class: type code, then "/" and the subtype for the
// five basic types. Cut at a character boundary so the field keeps its NUL.
std::string labelCode(const TBeatClass& beatClass)
{
    static const char* const codes[] = {"%N", "%V", "%F", "%S", "%P"};
    const int32_t type = beatClass.getType();
    if (type < 0 || type > 4)
        return "%U";
    std::string code = codes[type];
    const std::string subtype = beatClass.getSubtypeLabel();
    if (!subtype.empty())
        code += "/" + subtype;
    size_t length = std::min(code.size(), labelFieldSize - 1);
    while (length > 0 && length < code.size() &&
           (static_cast<unsigned char>(code[length]) & 0xC0) == 0x80)
        --length; // never split a UTF-8 sequence
    code.resize(length);
    return code;
}

int32_t typeOfOlderLabel(const std::string& text)
{
    if (beatlabels::equalsIgnoreCase(text, "Normal"))
        return 0;
    if (beatlabels::equalsIgnoreCase(text, "Ventricular"))
        return 1;
    if (beatlabels::equalsIgnoreCase(text, "Supra ventricular"))
        return 3;
    return 4;
}

int32_t typeOfCode(char letter)
{
    switch (letter) {
    case 'N': return 0;
    case 'V': return 1;
    case 'F': return 2;
    case 'S': return 3;
    default: return 4;
    }
}

// A record's label field: false where the file ends within it (the file
// ends there, as opening ends it); a field without its terminator is damage.
template <class Reader>
bool readLabelField(Reader& in, std::string& text)
{
    const unsigned char* field = in.take(labelFieldSize);
    if (field == nullptr)
        return false;
    const void* nul = std::memchr(field, 0, labelFieldSize);
    if (nul == nullptr)
        throw ETextError("TRawFileBeatClassification::readClassRecord : etiqueta sin terminador");
    text.assign(reinterpret_cast<const char*>(field), static_cast<const unsigned char*>(nul) - field);
    return true;
}

} // namespace

// The whole file in memory, read field by field; every size is checked
// against what remains before it is trusted. A plain end of data is the
// truncated tail the format tolerates; a size that cannot be right is not.
class TRawFileBeatClassification::TRecordReader {
public:
    explicit TRecordReader(std::vector<unsigned char> owned)
        : bytes(std::move(owned)), data(bytes.data()), size(bytes.size())
    {
    }
    // Bytes held elsewhere, for as long as the reader reads them.
    TRecordReader(const unsigned char* data, size_t size) : data(data), size(size) {}

    size_t remaining() const { return size - position; }
    bool atEnd() const { return position >= size; }

    bool readInt32(int32_t& out)
    {
        if (remaining() < 4)
            return false;
        out = le::getI32(&data[position]);
        position += 4;
        return true;
    }

    bool readDouble(double& out)
    {
        if (remaining() < 8)
            return false;
        out = le::getF64(&data[position]);
        position += 8;
        return true;
    }

    const unsigned char* take(size_t count)
    {
        if (remaining() < count)
            return nullptr;
        const unsigned char* p = &data[position];
        position += count;
        return p;
    }

private:
    std::vector<unsigned char> bytes;
    const unsigned char* data;
    size_t size;
    size_t position = 0;
};

TRawFileBeatClassification::TRawFileBeatClassification(TSignal* signal, TBeatList* beats,
                                                       const std::string& fileName, char mode)
    : TBeatClassification(signal, beats), fileName(fileName)
{
    cursor = classes.end();
    if (mode != 0 && mode != 1 && mode != 2)
        throw ETextError("invalid open mode");
    readOnly = mode == 2;
    unclassified = new TBeatClass(0, signal, beats);
    falseBeats = new TBeatClass(-1, signal, beats);
    try {
        if (mode == 0 || mode == 2) {
            file = std::fopen(fileName.c_str(), readOnly ? "rb" : "rb+");
            if (file == nullptr)
                throw EOpenError("error opening file", errno, fileName);
            loadAll();
        } else {
            file = std::fopen(fileName.c_str(), "wb+");
            if (file == nullptr)
                diskfull::fail("error creating file", errno, fileName);
            TFolderLock::shareLikeFolder(::fileno(file), fileName);
        }
    } catch (...) {
        // The destructor does not run for a half-built object.
        if (file)
            std::fclose(file);
        releaseClasses();
        throw;
    }
}

TRawFileBeatClassification::~TRawFileBeatClassification()
{
    try {
        // Unchanged classes are not written again: a study only reviewed
        // closes on a full disk without a failure to report.
        if (!readOnly && isChanged())
            save();
    } catch (const std::exception& e) {
        std::cerr << fileName << ": " << e.what() << std::endl;
    }
    if (file)
        std::fclose(file);
    releaseClasses();
}

void TRawFileBeatClassification::releaseClasses()
{
    for (auto& entry : classes)
        delete entry.second;
    classes.clear();
    cursor = classes.end();
    delete unclassified;
    delete falseBeats;
    unclassified = nullptr;
    falseBeats = nullptr;
}

int32_t TRawFileBeatClassification::channelCount() const
{
    return signal ? std::min(signal->getChannelCount(), TBeatClass::maxLeads) : 0;
}

int64_t TRawFileBeatClassification::recordSize(int32_t channels, int32_t templateLength,
                                               int32_t beatCount)
{
    return 92 + 4 * int64_t(beatCount) + 8 * int64_t(templateLength) * channels + 20 * int64_t(channels);
}

int32_t TRawFileBeatClassification::getClassCount()
{
    return static_cast<int32_t>(classes.size());
}

TBeatClass* TRawFileBeatClassification::getClass(int32_t id)
{
    auto it = classes.find(id);
    return it == classes.end() ? nullptr : it->second;
}

TBeatClass* TRawFileBeatClassification::newClass(int32_t id)
{
    TBeatClass* created = new TBeatClass(id, signal, beats);
    auto [it, inserted] = classes.emplace(id, created);
    if (!inserted) {
        // The system never reuses a live id; should it happen, the newer
        // class takes the place and the displaced one is released.
        delete it->second;
        it->second = created;
    }
    if (id > highestId)
        highestId = id;
    return created;
}

TBeatClass* TRawFileBeatClassification::newClass()
{
    return newClass(highestId + 1);
}

void TRawFileBeatClassification::eraseClass(std::map<int32_t, TBeatClass*>::iterator it)
{
    if (cursor == it)
        ++cursor; // keep a running iteration valid
    delete it->second;
    classes.erase(it);
}

void TRawFileBeatClassification::mergeClasses(int32_t targetId, int32_t sourceId)
{
    TBeatClass* target = getClass(targetId);
    TBeatClass* source = getClass(sourceId);
    if (target == nullptr || source == nullptr || target == source)
        return;
    target->merge(*source);
    eraseClass(classes.find(sourceId));
}

void TRawFileBeatClassification::deleteClass(int32_t id)
{
    auto it = classes.find(id);
    if (it != classes.end())
        eraseClass(it);
}

TBeatClass* TRawFileBeatClassification::firstClass()
{
    cursor = classes.begin();
    return nextClass();
}

TBeatClass* TRawFileBeatClassification::nextClass()
{
    if (cursor == classes.end())
        return nullptr;
    TBeatClass* current = cursor->second;
    ++cursor;
    return current;
}

TBeatClass* TRawFileBeatClassification::unclassifiedClass()
{
    return unclassified;
}

TBeatClass* TRawFileBeatClassification::falseBeatClass()
{
    return falseBeats;
}

void TRawFileBeatClassification::loadAll()
{
    std::vector<unsigned char> bytes;
    // Opening is reading the file whole: a read that fails is said as an
    // opening that fails, with the file and the system's cause.
    if (std::fseek(file, 0, SEEK_SET) != 0)
        throw EOpenError("error opening file", errno, fileName);
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    if (std::ferror(file))
        throw EOpenError("error opening file", errno, fileName);
    TRecordReader in(std::move(bytes));
    whole = true;
    while (!in.atEnd()) {
        if (readClassRecord(in) == nullptr) {
            whole = false;
            break;
        }
    }
    // What a save would write of the classes as read: a reload turns the
    // label of never labelled classes 0 and -1 into type 4, which is
    // written at the next save of a change, not at every close.
    stored = contents();
}

void TRawFileBeatClassification::checkFile(const std::string& fileName, TSignal* signal)
{
    struct TOpened {
        int fd;
        ~TOpened()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } file{::open(fileName.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        throw EOpenError("error opening file", errno, fileName);
    // The file whole, in as few reads as its size allows, into memory
    // that is not cleared first (a check runs over thousands of studies).
    struct stat st {};
    if (!filelook::open(file.fd, st))
        throw EOpenError("error opening file", errno, fileName);
    size_t got = 0;
    size_t room = static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + 1;
    auto bytes = std::make_unique_for_overwrite<unsigned char[]>(room);
    for (;;) {
        if (got == room) {
            // The file grew since its size was read.
            auto more = std::make_unique_for_overwrite<unsigned char[]>(room * 2);
            std::memcpy(more.get(), bytes.get(), got);
            bytes = std::move(more);
            room *= 2;
        }
        const ssize_t n = ::read(file.fd, bytes.get() + got, room - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EOpenError("error opening file", errno, fileName);
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    // The sizes a class of this signal has, as readClassRecord takes them.
    const TBeatClass probe(0, signal, nullptr);
    const int32_t channels = signal ? std::min(signal->getChannelCount(), TBeatClass::maxLeads) : 0;
    const int32_t templateLength = probe.getTemplateLength();
    TRecordReader in(bytes.get(), got);
    // The same refusals as readClassRecord, in its order; a record that
    // ends early ends the file as opening ends it.
    while (!in.atEnd()) {
        int32_t id;
        if (!in.readInt32(id))
            return;
        std::string text;
        if (!readLabelField(in, text))
            return;
        // Labelling the class asks for its type's label, which throws
        // where none was given.
        if (!text.empty() && text[0] == '%') {
            const int32_t type = typeOfCode(text.size() > 1 ? text[1] : '\0');
            const size_t slash = text.find('/');
            if (slash != std::string::npos && slash + 1 == text.size())
                throw ETextError("TBeatClassification::addSubtypeLabel : la etiqueta no puede ser vacía");
            if (getBasicTypeLabel(type) == nullptr && slash != std::string::npos)
                throw ETextError("TBeatClassification::addSubtypeLabel : código de tipo inválido");
        } else {
            getBasicTypeLabel(typeOfOlderLabel(text));
        }
        int32_t count;
        if (!in.readInt32(count))
            return;
        if (count < 0 || static_cast<uint64_t>(count) * 4 > in.remaining())
            throw ETextError("TRawFileBeatClassification::readClassRecord : cantidad de latidos inválida");
        in.take(static_cast<size_t>(count) * 4);
        int32_t length;
        if (!in.readInt32(length))
            return;
        if (length < templateLength || static_cast<uint64_t>(length) * 8 * channels > in.remaining())
            throw ETextError(
                "TRawFileBeatClassification::readClassRecord : longitud de plantilla inválida");
        in.take(static_cast<size_t>(length) * 8 * static_cast<size_t>(channels));
        // The RR sum, a QRS width sum a lead, the RR difference sum, a
        // reserved double a lead and a polarity sum a lead.
        const size_t sums = 8 + 8 * size_t(channels) + 8 + 8 * size_t(channels) + 4 * size_t(channels);
        if (in.take(sums) == nullptr)
            return;
    }
}

TBeatClass* TRawFileBeatClassification::readClassRecord(TRecordReader& in)
{
    int32_t id;
    if (!in.readInt32(id))
        return nullptr;
    TBeatClass* beatClass = id == -1 ? falseBeats : id == 0 ? unclassified : newClass(id);

    std::string text;
    if (!readLabelField(in, text))
        return nullptr;
    if (!text.empty() && text[0] == '%') {
        const int32_t type = typeOfCode(text.size() > 1 ? text[1] : '\0');
        const size_t slash = text.find('/');
        if (slash != std::string::npos) {
            const std::string subtype = text.substr(slash + 1);
            addSubtypeLabel(type, subtype.c_str());
            beatClass->setLabel(type, subtype.c_str());
        } else {
            beatClass->setLabel(type, nullptr);
        }
    } else {
        beatClass->setLabel(typeOfOlderLabel(text), nullptr);
    }

    int32_t count;
    if (!in.readInt32(count))
        return nullptr;
    if (count < 0 || static_cast<uint64_t>(count) * 4 > in.remaining())
        throw ETextError("TRawFileBeatClassification::readClassRecord : cantidad de latidos inválida");
    std::vector<int32_t> ids(count);
    for (int32_t& beatId : ids)
        in.readInt32(beatId);
    beatClass->setBeatIds(count, ids.data());

    int32_t length;
    if (!in.readInt32(length))
        return nullptr;
    const int32_t channels = channelCount();
    const int32_t templateLength = beatClass->getTemplateLength();
    if (length < templateLength ||
        static_cast<uint64_t>(length) * 8 * channels > in.remaining())
        throw ETextError(
            "TRawFileBeatClassification::readClassRecord : longitud de plantilla inválida");
    std::vector<double> values(length);
    for (int32_t lead = 0; lead < channels; ++lead) {
        for (double& v : values)
            in.readDouble(v);
        // Longer stored templates come from another sampling rate: their
        // first samples are the ones this class can hold.
        beatClass->setTemplateSum(lead, values.data());
    }

    double sum;
    if (!in.readDouble(sum))
        return nullptr;
    beatClass->setRRSum(sum);
    for (int32_t lead = 0; lead < channels; ++lead) {
        if (!in.readDouble(sum))
            return nullptr;
        beatClass->setQRSWidthSum(lead, sum);
    }
    if (!in.readDouble(sum))
        return nullptr;
    beatClass->setRRDifferenceSum(sum);
    if (in.take(8 * size_t(channels)) == nullptr)
        return nullptr;
    for (int32_t lead = 0; lead < channels; ++lead) {
        int32_t polarity;
        if (!in.readInt32(polarity))
            return nullptr;
        beatClass->setQRSPolaritySum(lead, polarity);
    }
    return beatClass;
}

void TRawFileBeatClassification::appendClassRecord(std::string& record, TBeatClass& beatClass)
{
    const int32_t channels = channelCount();
    const int32_t length = beatClass.getTemplateLength();
    record.reserve(record.size() +
                   static_cast<size_t>(recordSize(channels, length, beatClass.getBeatCount())));

    le::appendI32(record, beatClass.getId());
    std::string label = labelCode(beatClass);
    label.resize(labelFieldSize, '\0');
    record += label;

    std::vector<int32_t> ids(beatClass.getBeatCount());
    beatClass.getBeatIds(ids.data());
    le::appendI32(record, static_cast<int32_t>(ids.size()));
    for (int32_t beatId : ids)
        le::appendI32(record, beatId);

    le::appendI32(record, length);
    std::vector<double> values(length);
    for (int32_t lead = 0; lead < channels; ++lead) {
        beatClass.getTemplateSum(lead, values.data());
        for (double v : values)
            le::appendF64(record, v);
    }
    le::appendF64(record, beatClass.getRRSum());
    for (int32_t lead = 0; lead < channels; ++lead)
        le::appendF64(record, beatClass.getQRSWidthSum(lead));
    le::appendF64(record, beatClass.getRRDifferenceSum());
    record.append(8 * size_t(channels), '\0');
    for (int32_t lead = 0; lead < channels; ++lead)
        le::appendI32(record, static_cast<int32_t>(beatClass.getQRSPolaritySum(lead)));
}

std::string TRawFileBeatClassification::contents()
{
    std::string bytes;
    appendClassRecord(bytes, *falseBeats);
    appendClassRecord(bytes, *unclassified);
    for (auto& entry : classes)
        appendClassRecord(bytes, *entry.second);
    return bytes;
}

bool TRawFileBeatClassification::isChanged()
{
    return contents() != stored;
}

void TRawFileBeatClassification::save()
{
    store(true);
}

void TRawFileBeatClassification::saveEdit()
{
    store(false);
}

void TRawFileBeatClassification::store(bool syncFolder)
{
    std::string bytes = contents();
    if (readOnly) {
        if (bytes != stored)
            throw ETextError("error writing file");
        return;
    }
    const std::unique_ptr<TAtomicFile> out = prepare(bytes);
    place(*out, std::move(bytes), syncFolder);
}

std::unique_ptr<TAtomicFile> TRawFileBeatClassification::prepare(const std::string& bytes)
{
    auto out = std::make_unique<TAtomicFile>(fileName);
    if (!out->isOpen())
        diskfull::fail("error creating file", errno, fileName);
    if (std::fwrite(bytes.data(), 1, bytes.size(), out->stream()) != bytes.size())
        diskfull::fail("error writing file", errno, fileName);
    if (!out->prepare())
        diskfull::fail("error writing file", errno, fileName);
    return out;
}

void TRawFileBeatClassification::place(TAtomicFile& out, std::string bytes, bool syncFolder)
{
    if (!out.commit(syncFolder))
        diskfull::fail("error writing file", errno, fileName);
    stored = std::move(bytes);
    // The open stream still names the replaced file: follow the new one.
    // The classes are stored by now and are written only through
    // replacements, so a stream that cannot follow them refuses nothing:
    // an edit whose classes are in place is not said refused.
    if (file)
        std::fclose(file);
    file = std::fopen(fileName.c_str(), "rb+");
}

void TRawFileBeatClassification::prepareEdit()
{
    dropPreparedEdit();
    std::string bytes = contents();
    if (bytes == stored)
        return;
    if (readOnly)
        throw ETextError("error writing file");
    prepared = prepare(bytes);
    preparedBytes = std::move(bytes);
}

bool TRawFileBeatClassification::placeEdit()
{
    if (!prepared)
        return false;
    const std::unique_ptr<TAtomicFile> out = std::move(prepared);
    // The classes are the edit's record on disk (the beat list follows
    // them): once placed they must stay placed, a power cut included.
    std::string replaced = stored;
    place(*out, std::move(preparedBytes), true);
    preparedBytes.clear();
    replacedBytes = std::move(replaced);
    return true;
}

void TRawFileBeatClassification::takeBackEdit()
{
    if (readOnly)
        throw ETextError("error writing file");
    std::string bytes = replacedBytes;
    const std::unique_ptr<TAtomicFile> out = prepare(bytes);
    place(*out, std::move(bytes), true);
}

void TRawFileBeatClassification::dropPreparedEdit()
{
    prepared.reset();
    preparedBytes.clear();
}

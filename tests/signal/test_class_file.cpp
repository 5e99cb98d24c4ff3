// The .class file: layout, label codes, loading of damaged files and the
// replace-on-save that keeps the stored classification whole.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "signal/TBufferedSignal.h"
#include "signal/TRawFileBeatClassification.h"
#include "support/ErrorText.h"
#include "support/Sanitized.h"
#include "support/TMemoryBeatList.h"
#include "support/TempDir.h"
#include "support/TestBeatLabels.h"

namespace {

constexpr int channels = 13;
constexpr int templateLength = 125;
// Per record: id, 64-byte label, beat count and m take 76 bytes; RR sum and RR difference sum take
// 16 (92). Templates take 8 x 125 x 13, and 8 + 8 + 4 bytes per lead take 20 x 13, giving 13352.
// Each beat id adds 4.
constexpr size_t emptyRecord = 13352; // 92 + 8 x 125 x 13 + 20 x 13

// Writes little-endian without the code under test, so the layout is checked against an
// independent encoding.
void putInt32(std::string& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}

// Copies the double's bits and writes them as eight little-endian bytes.
void putDouble(std::string& out, double v)
{
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Reads a little-endian int32 at a byte offset, as putInt32 wrote it.
int32_t int32At(const std::string& bytes, size_t offset)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= uint32_t(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return static_cast<int32_t>(u);
}

// One record as the format table lays it out, written independently of the
// class under test. The template value of lead l, sample i is l + i / 1000.
std::string record(int32_t id, const std::string& label, const std::vector<int32_t>& ids,
                   int32_t m = templateLength, bool terminated = true)
{
    std::string out;
    putInt32(out, id);
    std::string field = label;
    // The label field is always 64 bytes. The unterminated form pads with 'x', so the field has no
    // zero byte; a label longer than 64 bytes is cut.
    field.resize(64, terminated ? '\0' : 'x');
    out += field;
    putInt32(out, static_cast<int32_t>(ids.size()));
    for (int32_t beatId : ids)
        putInt32(out, beatId);
    putInt32(out, m);
    for (int lead = 0; lead < channels; ++lead)
        for (int i = 0; i < m; ++i)
            putDouble(out, lead + i / 1000.0);
    // After the templates come the RR sum, one width sum per lead (0.01 x lead), the RR difference
    // sum, 8 zero bytes per lead and one int32 polarity sum per lead (lead - 6).
    putDouble(out, 2.4); // RR sum
    for (int lead = 0; lead < channels; ++lead)
        putDouble(out, 0.01 * lead);
    putDouble(out, -0.3); // RR difference sum
    out.append(8 * channels, '\0');
    for (int lead = 0; lead < channels; ++lead)
        putInt32(out, lead - 6);
    return out;
}

class ClassFileTest : public ::testing::Test {
protected:
    // Registers the labels every case needs before a classification is built; their texts appear
    // in the expectations below.
    void SetUp() override
    {
        registerTestBeatLabels();
        signal = std::make_unique<TBufferedSignal<short>>(1024, 4096, channels, 250);
        beats = std::make_unique<TMemoryBeatList>(signal.get());
        path = dir.file("00000042.class");
    }

    // Mode 0 opens an existing file and mode 1 creates one; the tests below show 3 is refused.
    std::unique_ptr<TRawFileBeatClassification> open(char mode = 0)
    {
        return std::make_unique<TRawFileBeatClassification>(signal.get(), beats.get(), path, mode);
    }

    // Returns the ETextError message, or "(no error)" if the opening succeeds, in which case the
    // object is destroyed at once.
    std::string openError()
    {
        try {
            open();
        } catch (const ETextError& e) {
            return e.what();
        }
        return "(no error)";
    }

    TTempDir dir;
    std::unique_ptr<TBufferedSignal<short>> signal;
    std::unique_ptr<TMemoryBeatList> beats;
    std::string path;
};

} // namespace

// Creating then destroying at once writes only the false-beat class (id -1) and the unclassified
// class (id 0). Both are labelled "%U", with beat count 0 at offset 68 and m at offset 72.
TEST_F(ClassFileTest, newClassification_destroyedAtOnce_leavesTheTwoFixedRecords)
{
    open(1).reset();
    const std::string bytes = readFileBytes(path);
    ASSERT_EQ(bytes.size(), 2 * emptyRecord);
    EXPECT_EQ(int32At(bytes, 0), -1);
    EXPECT_EQ(bytes.substr(4, 3), std::string("%U\0", 3));
    EXPECT_EQ(int32At(bytes, 68), 0);              // no beats
    EXPECT_EQ(int32At(bytes, 72), templateLength); // m
    EXPECT_EQ(int32At(bytes, emptyRecord), 0);
    EXPECT_EQ(bytes.substr(emptyRecord + 4, 3), std::string("%U\0", 3));
    // The class's own size formula matches the hand count of 13352 bytes.
    EXPECT_EQ(bytes.size(), size_t(TRawFileBeatClassification::recordSize(13, 125, 0)) * 2);
}

// Type 4 with a subtype is written as "%P/" plus the subtype, then a zero. The third record
// carries three beat ids, adding 12 bytes.
TEST_F(ClassFileTest, undeterminedSubtype_isWrittenAsP_andReadBackRegistered)
{
    {
        auto c = open(1);
        TBeatClass* k = c->newClass(3);
        k->setBeatIds(3, std::vector<int32_t>{4, 9, 2}.data());
        c->addSubtypeLabel(4, "RR prematuro");
        k->setLabel(4, "RR prematuro");
    }
    const std::string bytes = readFileBytes(path);
    ASSERT_EQ(bytes.size(), 2 * emptyRecord + emptyRecord + 12);
    const size_t third = 2 * emptyRecord;
    EXPECT_EQ(int32At(bytes, third), 3);
    EXPECT_EQ(bytes.substr(third + 4, 16), std::string("%P/RR prematuro\0", 16));
    EXPECT_EQ(bytes.substr(third + 4 + 16, 48), std::string(48, '\0'));
    EXPECT_EQ(int32At(bytes, third + 68), 3);
    // The beat ids follow the count at offset 68, in the order given, so the first id sits at
    // offset 72.
    EXPECT_EQ(int32At(bytes, third + 72), 4);

    auto c = open();
    TBeatClass* k = c->getClass(3);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->getType(), 4);
    EXPECT_STREQ(k->getSubtypeLabel(), "RR prematuro");
    EXPECT_STREQ(k->getLabel(), "Indeterminado/RR prematuro");
    // Loading registers the subtype again after the five basic labels, giving six labels, with the
    // combined text at index 5.
    ASSERT_EQ(c->getLabelCount(), 6);
    EXPECT_STREQ(c->getSubtypeLabel(5), "Indeterminado/RR prematuro");
    std::vector<int32_t> ids(3);
    k->getBeatIds(ids.data());
    EXPECT_EQ(ids, (std::vector<int32_t>{4, 9, 2}));
}

TEST_F(ClassFileTest, overlongSubtype_isCutAtACharacterBoundary)
{
    std::string subtype = "x";
    for (int i = 0; i < 40; ++i)
        subtype += "é"; // two bytes each
    {
        auto c = open(1);
        c->newClass(1)->setLabel(4, subtype.c_str());
    }
    // The field must end with at least one zero, so at most 63 bytes of text fit. "%P/x" takes 4
    // bytes and 29 two-byte characters take 58, reaching 62; a 30th would split at byte 63.
    const std::string field = readFileBytes(path).substr(2 * emptyRecord + 4, 64);
    // "%P/x" and 29 whole characters take 62 bytes: half a character would
    // be the 63rd, so it is left out and zeros end the field.
    EXPECT_EQ(field, "%P/" + subtype.substr(0, 59) + std::string(2, '\0'));
}

// A '%' followed by N, V, F, S or P/U picks the type. Any other letter, a bare '%' or an empty
// field gives 4. Other text is matched to the type names regardless of case.
TEST_F(ClassFileTest, labelField_decodesCodesAndOlderLabels)
{
    struct Case {
        std::string field;
        int type;
        const char* subtype;
    };
    const std::vector<Case> cases = {
        {"%N", 0, ""},
        {"%V/RR normal", 1, "RR normal"},
        {"%F", 2, ""},
        {"%S", 3, ""},
        {"%P", 4, ""},
        {"%U", 4, ""},
        {"%n", 4, ""}, // the code letter is case-sensitive
        {"%", 4, ""},
        {"Normal", 0, ""},
        {"VENTRICULAR", 1, ""},
        {"supra VENTRICULAR", 3, ""},
        {"Normal/RR normal", 4, ""}, // older labels never carry a subtype
        {"", 4, ""},
    };
    for (const Case& k : cases) {
        // Each case writes the two fixed records and a class 5 with one beat. reset destroys the
        // classification before the next case rewrites the file.
        writeFileBytes(path, record(-1, "%U", {}) + record(0, "%U", {}) + record(5, k.field, {1}));
        auto c = open();
        TBeatClass* loaded = c->getClass(5);
        ASSERT_NE(loaded, nullptr) << k.field;
        EXPECT_EQ(loaded->getType(), k.type) << k.field;
        EXPECT_STREQ(loaded->getSubtypeLabel(), k.subtype) << k.field;
        c.reset();
    }
}

// The fixed classes are not counted in getClassCount. The false-beat class gets beat 7 and the
// unclassified class reads "%P" as type 4.
TEST_F(ClassFileTest, loading_restoresEverySum_andContinuesIdsAfterTheHighest)
{
    writeFileBytes(path, record(-1, "%U", {7}) + record(0, "%P", {}) + record(57, "%N", {1, 2}) +
                             record(12, "%V", {3}));
    auto c = open();
    EXPECT_EQ(c->getClassCount(), 2);
    EXPECT_EQ(c->falseBeatClass()->getBeatCount(), 1);
    EXPECT_EQ(c->unclassifiedClass()->getType(), 4);
    TBeatClass* k = c->getClass(57);
    ASSERT_NE(k, nullptr);
    EXPECT_DOUBLE_EQ(k->getRRSum(), 2.4);
    EXPECT_DOUBLE_EQ(k->getRRDifferenceSum(), -0.3);
    EXPECT_DOUBLE_EQ(k->getQRSWidthSum(12), 0.12);
    // Stored polarity sums are lead - 6: lead 0 gives -6, and lead 12 sums to +6, which
    // getQRSPolarity reports as 1.
    EXPECT_EQ(k->getQRSPolaritySum(0), -6);
    EXPECT_EQ(k->getQRSPolarity(12), 1);
    std::vector<double> sum(templateLength);
    k->getTemplateSum(3, sum.data());
    EXPECT_DOUBLE_EQ(sum[0], 3.0);
    EXPECT_DOUBLE_EQ(sum[124], 3.124);
    // New ids continue after the highest stored id, 57, even though a record with a lower id (12)
    // comes after it in the file.
    EXPECT_EQ(c->newClass()->getId(), 58);
}

TEST_F(ClassFileTest, truncatedTail_keepsWhatWasRead_withoutReport)
{
    // Cut inside the QRS width sums of the third record: its id, label, beat
    // ids and templates are complete and stay.
    const std::string third = record(9, "%S", {1, 2});
    // Cut 20 bytes into the width sums: leads 0 and 1 are whole (16 bytes) and lead 2 has only 4
    // of its 8 bytes. Everything before the cut is kept.
    const size_t cut = 4 + 64 + 4 + 8 + 4 + 8 * templateLength * channels + 8 + 20;
    writeFileBytes(path, record(-1, "%U", {}) + record(0, "%U", {5}) + third.substr(0, cut));
    auto c = open();
    EXPECT_EQ(c->unclassifiedClass()->getBeatCount(), 1);
    TBeatClass* k = c->getClass(9);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->getType(), 3);
    EXPECT_EQ(k->getBeatCount(), 2);
    EXPECT_DOUBLE_EQ(k->getRRSum(), 2.4);
    EXPECT_DOUBLE_EQ(k->getQRSWidthSum(1), 0.01);
    EXPECT_DOUBLE_EQ(k->getQRSWidthSum(2), 0.0); // cut half-way

    // A file that stops inside the label field or the id of a record, too.
    writeFileBytes(path, record(-1, "%U", {}) + std::string("\x05\x00\x00\x00%N", 6));
    // A record that stops inside its label still yields the class; one that stops inside its id
    // yields none.
    EXPECT_NE(open()->getClass(5), nullptr);
    writeFileBytes(path, record(-1, "%U", {}) + std::string("\x05\x00", 2));
    EXPECT_EQ(open()->getClassCount(), 0);
}

TEST_F(ClassFileTest, damagedSizes_areRefusedWithAClearError)
{
    const std::string head = record(-1, "%U", {}) + record(0, "%U", {});
    struct Case {
        const char* what;
        std::string tail;
        const char* error;
    };
    std::string hugeCount = record(3, "%N", {1});
    // The beat count at offset 68 becomes 0x7fffffff, far more ids than the file holds.
    hugeCount.replace(68, 4, std::string("\xff\xff\xff\x7f", 4));
    std::string negativeCount = record(3, "%N", {1});
    negativeCount.replace(68, 4, std::string("\xfe\xff\xff\xff", 4));
    std::string hugeLength = record(3, "%N", {});
    // With no beat ids, m sits at offset 72; 0x40000000 samples cannot fit in the file.
    hugeLength.replace(72, 4, std::string("\x00\x00\x00\x40", 4));
    const std::vector<Case> cases = {
        {"label without terminator", record(3, "%N", {}, templateLength, false),
         "TRawFileBeatClassification::readClassRecord : etiqueta sin terminador"},
        {"beat count beyond the file", hugeCount,
         "TRawFileBeatClassification::readClassRecord : cantidad de latidos inválida"},
        {"negative beat count", negativeCount,
         "TRawFileBeatClassification::readClassRecord : cantidad de latidos inválida"},
        {"template shorter than the class's", record(3, "%N", {}, 100),
         "TRawFileBeatClassification::readClassRecord : longitud de plantilla inválida"},
        {"template length beyond the file", hugeLength,
         "TRawFileBeatClassification::readClassRecord : longitud de plantilla inválida"},
    };
    for (const Case& k : cases) {
        writeFileBytes(path, head + k.tail);
        EXPECT_EQ(openError(), k.error) << k.what;
        // Refusing leaves the file as it was.
        EXPECT_TRUE(sameBytes(readFileBytes(path), head + k.tail)) << k.what;
    }
}

// A stored template of 150 samples keeps its first 125. The rest is skipped, so the RR sum after
// it is still read from the right place.
TEST_F(ClassFileTest, longerStoredTemplate_keepsItsFirstSamples)
{
    writeFileBytes(path, record(-1, "%U", {}) + record(0, "%U", {}) + record(3, "%N", {1}, 150));
    auto c = open();
    TBeatClass* k = c->getClass(3);
    ASSERT_NE(k, nullptr);
    std::vector<double> sum(templateLength);
    k->getTemplateSum(12, sum.data());
    EXPECT_DOUBLE_EQ(sum[124], 12.124);
    EXPECT_DOUBLE_EQ(k->getRRSum(), 2.4); // the fields after the template line up
}

TEST_F(ClassFileTest, emptySubtypeAfterSlash_failsTheOpening)
{
    // An empty subtype after "/" makes addSubtypeLabel throw, and the whole opening fails.
    writeFileBytes(path, record(-1, "%U", {}) + record(0, "%U", {}) + record(3, "%N/", {}));
    EXPECT_EQ(openError(), "TBeatClassification::addSubtypeLabel : la etiqueta no puede ser vacía");
}

TEST_F(ClassFileTest, saveAndReload_roundTripsByteExactly_andDropsRemovedClasses)
{
    {
        auto c = open(1);
        // Type 4 with a null subtype.
        c->falseBeatClass()->setLabel(4, nullptr);
        c->unclassifiedClass()->setLabel(4, nullptr);
        for (int id : {2, 5, 9, 30}) {
            TBeatClass* k = c->newClass(id);
            const std::vector<int32_t> ids = {id, id + 100, id + 1000};
            k->setBeatIds(3, ids.data());
            std::vector<double> t(templateLength);
            for (int lead = 0; lead < channels; ++lead) {
                for (int i = 0; i < templateLength; ++i)
                    t[i] = std::sin(0.1 * i * (lead + 1) + id);
                k->setTemplateSum(lead, t.data());
                k->setQRSPolaritySum(lead, id - lead);
                k->setQRSWidthSum(lead, 0.001 * id * lead);
            }
            k->setRRSum(0.7 * id);
            k->setRRDifferenceSum(-0.01 * id);
        }
        c->addSubtypeLabel(4, "RR compensatorio");
        c->getClass(2)->setLabel(0, nullptr);
        c->getClass(5)->setLabel(4, "RR compensatorio");
        c->getClass(9)->setLabel(1, nullptr);
        c->getClass(30)->setLabel(3, nullptr);
    }
    const std::string first = readFileBytes(path);
    open().reset(); // load and save again
    EXPECT_TRUE(sameBytes(readFileBytes(path), first));

    {
        auto c = open();
        // Merging 5 into 2 gives 3 + 3 beats. The file then holds the two empty fixed records and
        // classes 2 and 9 with 6 + 3 beat ids, so 9 x 4 bytes.
        c->mergeClasses(2, 5);
        c->deleteClass(30);
        c->save();
        EXPECT_EQ(readFileBytes(path).size(), 2 * emptyRecord + 2 * emptyRecord + 4 * 9);
    }
    auto c = open();
    EXPECT_EQ(c->getClassCount(), 2);
    EXPECT_EQ(c->getClass(2)->getBeatCount(), 6);
    EXPECT_EQ(c->getClass(30), nullptr);
}

// The file keeps the width sums but not how many beats carry a width: a
// class read back counts them in the beat list, so its mean width is still
// over the beats that have one.
TEST_F(ClassFileTest, readBackClass_meanWidthOverTheBeatsThatHaveOne)
{
    // Three beats on lead 2: widths 0.08, none and 0.16. The fiducials 1, 2 and 3 keep them
    // distinct.
    for (double width : {0.08, 0.0, 0.16}) {
        TBeat beat(0, signal.get());
        beat.setLeadValue(0, TBeat::lvFiducial, 1.0 + beats->getCount());
        if (width > 0.0)
            beat.setLeadValue(2, TBeat::lvQRSWidth, width);
        beats->addBeat(beat);
    }
    {
        auto c = open(1);
        TBeatClass* k = c->newClass(4);
        for (int id = 0; id < 3; ++id)
            k->addBeat(id);
        // (0.08 + 0.16) / 2: the beat without a width is not counted.
        EXPECT_DOUBLE_EQ(k->getMeanQRSWidth(2), 0.12);
    }
    auto c = open();
    TBeatClass* k = c->getClass(4);
    ASSERT_NE(k, nullptr);
    EXPECT_DOUBLE_EQ(k->getQRSWidthSum(2), 0.24);
    EXPECT_DOUBLE_EQ(k->getMeanQRSWidth(2), 0.12);
    // The count of two is recounted from the beat list after reloading.
    EXPECT_EQ(k->getQRSWidthCount(2), 2);
    // A lead with no widths gives 0.0 rather than a division by zero.
    EXPECT_DOUBLE_EQ(k->getMeanQRSWidth(3), 0.0);
    k->removeBeat(0);
    // Removing beat 0 leaves 0.16 over one beat.
    EXPECT_DOUBLE_EQ(k->getMeanQRSWidth(2), 0.16);
}

TEST_F(ClassFileTest, neverLabelledFixedClasses_comeBackUndetermined)
{
    // Never-labelled fixed classes are written as "%U" and read back as type 4.
    open(1).reset();
    auto reopened = open();
    EXPECT_EQ(reopened->unclassifiedClass()->getType(), 4);
    EXPECT_EQ(reopened->falseBeatClass()->getType(), 4);
    // Written so at the next save of a change.
    reopened->newClass(1)->setLabel(0, nullptr);
    reopened.reset();
    const std::string bytes = readFileBytes(path);
    // After a change is saved they are written as "%P".
    EXPECT_EQ(bytes.substr(4, 3), std::string("%P\0", 3));
    EXPECT_EQ(bytes.substr(emptyRecord + 4, 3), std::string("%P\0", 3));
}

TEST_F(ClassFileTest, openModes_andMissingFiles)
{
    // Mode 0 on a missing file.
    EXPECT_EQ(openError(), "error opening file");
    try {
        TRawFileBeatClassification c(signal.get(), beats.get(), path, 3);
        ADD_FAILURE();
    } catch (const ETextError& e) {
        EXPECT_STREQ(e.what(), "invalid open mode");
    }
    try {
        // Mode 1 in a folder that does not exist.
        TRawFileBeatClassification c(signal.get(), beats.get(), dir.file("no/such/folder.class"), 1);
        ADD_FAILURE();
    } catch (const ETextError& e) {
        EXPECT_STREQ(e.what(), "error creating file");
    }
}

TEST_F(ClassFileTest, failedSave_keepsTheStoredClassificationWhole)
{
    auto c = open(1);
    c->newClass(1)->setLabel(0, nullptr);
    c->save();
    const std::string stored = readFileBytes(path);

    for (int i = 0; i < 40; ++i)
        c->newClass()->setLabel(1, nullptr);

    // The temporary file cannot be made (no file descriptor left): nothing
    // is touched. The refusal as the save makes it is checked while a
    // descriptor is left (see typeCheckedOnce).
    typeCheckedOnce<EWriteError, ETextError, std::runtime_error, std::exception>(EWriteError("", EMFILE, ""));
    {
        struct rlimit files;
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
        // dup returns the lowest free descriptor. Once it is closed, a soft limit equal to its
        // number leaves no descriptor to open, so the temporary file cannot be made.
        const int lowest = ::dup(0);
        ASSERT_GE(lowest, 0);
        ::close(lowest);
        struct rlimit none = files;
        none.rlim_cur = static_cast<rlim_t>(lowest);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
        EXPECT_THROW(c->save(), ETextError);
        // Restores the limit before anything else needs a descriptor.
        setrlimit(RLIMIT_NOFILE, &files);
        EXPECT_TRUE(sameBytes(readFileBytes(path), stored));
    }

    // A write that runs out of room part-way: the old file stays, no
    // temporary is left behind.
    std::string error;
    // Two fixed records and 41 classes take about 574000 bytes, well over the 100000-byte limit,
    // so the write fails part-way.
    withFileSizeLimit(100000, [&] { error = errorText<ETextError>([&] { c->save(); }); });
    EXPECT_EQ(error, "error writing file");
    EXPECT_TRUE(sameBytes(readFileBytes(path), stored));
    // Only the .class file is left in the folder.
    EXPECT_EQ(filesIn(std::filesystem::path(path).parent_path()), 1u);

    c->save();
    // The 1 + 40 classes made above, saved once nothing stops the write.
    EXPECT_EQ(open()->getClassCount(), 41);
}

// What work writes to standard error (through a pipe: a file size limit
// does not stop it).
std::string standardErrorOf(const std::function<void()>& work)
{
    // Points descriptor 2 at a pipe while work runs, restores it, then reads back everything
    // written.
    int fds[2];
    if (::pipe(fds) != 0)
        return "(no pipe)";
    const int saved = ::dup(2);
    ::dup2(fds[1], 2);
    ::close(fds[1]);
    work();
    // Flushes buffered text into the pipe before descriptor 2 is restored.
    std::cerr.flush();
    ::dup2(saved, 2);
    ::close(saved);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    ::close(fds[0]);
    return text;
}

// Closing writes what changed and only that: classes made by a
// classification reach the file when the object goes; an unchanged
// classification leaves the file alone, on a full disk too, with nothing to
// report.
TEST_F(ClassFileTest, destruction_writesOnlyAChangedClassification)
{
    {
        // A created classification reaches the file when it is destroyed.
        auto created = open(1);
        created->newClass(1)->setLabel(0, nullptr);
    }
    EXPECT_EQ(open()->getClassCount(), 1);
    const std::string stored = readFileBytes(path);
    struct stat before {};
    // The inode tells a replaced file from one left in place.
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    open().reset();
    // With a size limit of 0, any write would fail. An unchanged classification writes nothing, so
    // nothing is reported.
    EXPECT_EQ(standardErrorOf([&] { withFileSizeLimit(0, [&] { open().reset(); }); }), "");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A save replaces the file with a new one and so changes the inode; an equal inode shows no
    // save happened.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_TRUE(sameBytes(readFileBytes(path), stored));
    {
        auto reviewed = open();
        // A new class makes the classification changed, so it is written at destruction.
        reviewed->newClass()->setLabel(1, nullptr);
    }
    EXPECT_EQ(open()->getClassCount(), 2);
}

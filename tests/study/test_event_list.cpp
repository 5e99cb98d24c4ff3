/*
 * Exercises the XML event list kept in a study's ".events" file. The tests cover the bytes written
 * on creation and save, and renumbering of indexes on write. They check how positions round
 * through text, and that the description's escapes and accented characters round-trip. They also
 * cover what the reader tolerates and what it refuses. Each test works on its own temporary
 * folder.
 */
#include "platform/base/Errors.h"
#include "study/TXmlFileErgoEventList.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Every written file starts with this declaration. Its ISO-8859-1 encoding stores an accented
// letter such as the one in "Recuperación" as a single byte.
const std::string kDecl = "<?xml version='1.0' encoding='ISO-8859-1'?>";

class EventList : public ::testing::Test {
protected:
    std::string path() const { return dir.file("00000001.events"); }
    TTempDir dir;
};

TEST_F(EventList, createWritesAnEmptyList)
{
    TXmlFileErgoEventList list(nullptr, path(), TXmlFileErgoEventList::CREATE);
    // A new list is saved at once with count zero. Lookups outside the range give nullptr, and
    // removing from an empty list changes nothing.
    EXPECT_EQ(readFileBytes(path()), kDecl + "<ergoEventList count='0'/>");
    EXPECT_EQ(list.getEvent(0), nullptr);
    EXPECT_EQ(list.getEvent(-1), nullptr);
    list.removeEvent(0);
    EXPECT_EQ(list.count(), 0);
}

// Removing the first event leaves the in-memory indexes 1 and 2 unchanged; save writes them as 0
// and 1. Positions are written with six significant digits. So 1234567 becomes '1.23457e+06' and
// reads back as 1234570, and 1234.5678 reads back as 1234.57.
TEST_F(EventList, positionsAreRenumberedOnWriteAndIndexesOnRead)
{
    {
        TXmlFileErgoEventList list(nullptr, path(), TXmlFileErgoEventList::CREATE);
        for (double pos : {1234.5678, 7.0, 1234567.0}) {
            TErgoEvent* e = list.addEvent();
            e->position = pos;
            e->duration = 7;
            e->setDescription("Fin de etapa <1> & \"x\" 'y' Recuperación");
        }
        // This flag belongs to the 1234567 event, which becomes the second after the removal.
        list.getEvent(2)->showReport = false;
        list.removeEvent(0);
        EXPECT_EQ(list.getEvent(0)->index, 1);
        EXPECT_EQ(list.getEvent(1)->index, 2);
        list.save();
        const std::string text = readFileBytes(path());
        EXPECT_NE(text.find("<ergoEventList count='2'><event index='0' position='7' duration='7' description="),
                  std::string::npos);
        EXPECT_NE(text.find("position='1.23457e+06'"), std::string::npos);
        EXPECT_NE(text.find("Recuperaci\xF3n"), std::string::npos);
    }
    TXmlFileErgoEventList back(nullptr, path(), TXmlFileErgoEventList::OPEN);
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.getEvent(1)->index, 1);
    EXPECT_DOUBLE_EQ(back.getEvent(1)->position, 1234570.0);
    EXPECT_STREQ(back.getEvent(0)->getDescription(), "Fin de etapa <1> & \"x\" 'y' Recuperación");
    EXPECT_TRUE(back.getEvent(0)->showReport);
    EXPECT_FALSE(back.getEvent(1)->showReport);

    TXmlFileErgoEventList::TMode create = TXmlFileErgoEventList::CREATE;
    TXmlFileErgoEventList six(nullptr, dir.file("six"), create);
    six.addEvent()->position = 1234.5678;
    six.save();
    TXmlFileErgoEventList sixBack(nullptr, dir.file("six"), TXmlFileErgoEventList::OPEN);
    EXPECT_DOUBLE_EQ(sixBack.getEvent(0)->position, 1234.57);
}

// The event removed after the last save still reaches the file, so the reopened list holds one
// event.
TEST_F(EventList, destructionWritesARemovalNotYetSaved)
{
    {
        TXmlFileErgoEventList list(nullptr, path(), TXmlFileErgoEventList::CREATE);
        list.addEvent();
        list.addEvent();
        list.save();
        list.removeEvent(1);
    }
    TXmlFileErgoEventList back(nullptr, path(), TXmlFileErgoEventList::OPEN);
    EXPECT_EQ(back.count(), 1);
}

// The reader ignores the root's name and reads events inside nested elements. It skips an event
// with no index or with an index beyond count. A later element with the same index replaces the
// earlier one, including its flags. A slot with no element keeps the defaults: position 0 and
// showReport true. A position such as ' 12.5abc' gives its leading number, and an unparsable
// duration gives 0.
TEST_F(EventList, readerPlacesEventsByIndexAndSkipsWhatItCannotPlace)
{
    writeFileBytes(path(), kDecl + "<anyRoot count='3'><event index='1' position=' 12.5abc' duration='x' "
                                   "description='d' showReport='2'/><event index='7' position='9'/>"
                                   "<event position='8'/><group><event index='2' position='3' showReport='1'/>"
                                   "</group><event index='2' position='4'/></anyRoot>");
    TXmlFileErgoEventList list(nullptr, path(), TXmlFileErgoEventList::OPEN);
    ASSERT_EQ(list.count(), 3);
    EXPECT_DOUBLE_EQ(list.getEvent(0)->position, 0.0);
    EXPECT_TRUE(list.getEvent(0)->showReport);
    EXPECT_DOUBLE_EQ(list.getEvent(1)->position, 12.5);
    EXPECT_DOUBLE_EQ(list.getEvent(1)->duration, 0.0);
    EXPECT_FALSE(list.getEvent(1)->showReport);  // only "1" prints
    EXPECT_DOUBLE_EQ(list.getEvent(2)->position, 4.0);  // the later element of an index stands
    EXPECT_TRUE(list.getEvent(2)->showReport);
}

// Each of these inputs must raise std::runtime_error. A negative count is instead read as an empty
// list.
TEST_F(EventList, damagedFilesAreRefused)
{
    struct Case { std::string text; };
    const Case cases[] = {
        {"<ergoEventList count='2'><event index='0'"},                     // not XML
        {kDecl + "<ergoEventList><event index='0'/></ergoEventList>"},      // no count
        {kDecl + "<ergoEventList count='many'/>"},                          // not a number
        {kDecl + "<ergoEventList count='2000000000'/>"},                    // no study has that many
        {kDecl + "<ergoEventList count='1'><event index='zero'/></ergoEventList>"},
    };
    for (const Case& c : cases) {
        writeFileBytes(path(), c.text);
        EXPECT_THROW(TXmlFileErgoEventList(nullptr, path(), TXmlFileErgoEventList::OPEN), std::runtime_error) << c.text;
    }
    writeFileBytes(path(), kDecl + "<ergoEventList count='-4'/>");
    EXPECT_EQ(TXmlFileErgoEventList(nullptr, path(), TXmlFileErgoEventList::OPEN).count(), 0);
}

TEST_F(EventList, aSaveThatCannotWriteIsReported)
{
    TXmlFileErgoEventList list(nullptr, dir.file("no/such/dir/x.events"), 2);  // neither opens nor creates
    list.addEvent();
    // The failed save throws EAppError and keeps the unsaved event in memory.
    EXPECT_THROW(list.save(), EAppError);
    EXPECT_EQ(list.count(), 1);
}

}  // namespace

/*
 * Checks the study document's initial state, its name-keyed registry of analyses and how it
 * notifies observers. The observer test runs notifications in which an observer removes itself or
 * another observer while the notification is in progress. The expected logs show the effect. A
 * removed observer that has not yet been reached is skipped. An observer added twice is called
 * once per registration.
 */
#include "engine/TErgoProtocol.h"
#include "engine/TErgoResultSet.h"
#include "platform/base/Errors.h"
#include "study/TErgoStudy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ErgoStudy, newDocumentIsEmptyAndUnset)
{
    TErgoStudy s;
    EXPECT_EQ(s.id, 0);
    EXPECT_EQ(s.status, NEW_STUDY);
    EXPECT_STREQ(s.studyDateTime, "00000000000000");
    EXPECT_STREQ(s.recordingDateTime, "00000000000000");
    EXPECT_TRUE(s.analyzed);
    ASSERT_NE(s.protocol, nullptr);
    EXPECT_EQ(s.protocol->getStageCount(), 0);
    ASSERT_NE(s.results, nullptr);
    EXPECT_EQ(s.signal, nullptr);
}

TEST(ErgoStudy, analysesAreRegisteredOncePerNameCaseSensitively)
{
    TErgoStudy s;
    // The fake addresses are only identities to compare. The test relies on registration storing
    // them without using them.
    auto* pvc = reinterpret_cast<TErgoAnalysis*>(0x10);
    s.registerAnalysis("PVC", pvc);
    try {
        s.registerAnalysis("PVC", reinterpret_cast<TErgoAnalysis*>(0x20));
        FAIL() << "registered twice";
    } catch (const ETextError& e) {
        EXPECT_STREQ(e.what(), "ya existe un análisis registrado con el mismo nombre");
    }
    EXPECT_EQ(s.getAnalysis("PVC"), pvc);
    // Lookup is case-sensitive: "pvc" misses the "PVC" entry and yields nullptr.
    EXPECT_EQ(s.getAnalysis("pvc"), nullptr);
}

struct TRecorder : IErgoStudyObserver {
    std::vector<std::string>* log;
    std::string name;
    TErgoStudy* study = nullptr;
    IErgoStudyObserver* removeOnCall = nullptr;
    TRecorder(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void onBeatsChanged(TErgoStudy* s) override
    {
        log->push_back(name + ":beats");
        if (removeOnCall) s->removeObserver(removeOnCall);
    }
    void onAnalysisDone(TErgoStudy*) override { log->push_back(name + ":analysis"); }
};

// The list starts as a, b, c, b. Calling a drops a, and calling b drops c before c is reached, so
// b is notified twice. After b's two calls to removeObserver, nothing further is notified.
TEST(ErgoStudy, observersMayRemoveThemselvesOrOthersWhileNotified)
{
    TErgoStudy s;
    std::vector<std::string> log;
    TRecorder a(&log, "a"), b(&log, "b"), c(&log, "c");
    a.removeOnCall = &a;  // removes itself
    b.removeOnCall = &c;  // removes one not yet called
    s.addObserver(&a);
    s.addObserver(&b);
    s.addObserver(&c);
    s.addObserver(&b);  // twice: notified twice
    s.notifyBeatsChanged();
    EXPECT_EQ(log, (std::vector<std::string>{"a:beats", "b:beats", "b:beats"}));
    log.clear();
    s.notifyAnalysisDone();
    EXPECT_EQ(log, (std::vector<std::string>{"b:analysis", "b:analysis"}));
    s.removeObserver(&b);
    s.removeObserver(&b);  // absent: nothing
    log.clear();
    s.notifyAnalysisDone();
    EXPECT_TRUE(log.empty());
}

}  // namespace

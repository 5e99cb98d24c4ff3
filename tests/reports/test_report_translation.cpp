// Translating a report template's memos in the current language and domain.
#include "platform/i18n/Translation.h"
#include "support/Built.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrRichView.h"
#include "reports/engine/TranslateReportMemos.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// SetUp stops every test unless the English catalogue has been built. TearDown puts back the
// default domain and the message-id language, whatever a test chose.
class ReportTranslation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_BUILT(built::catalogue("en"));
    }
    void TearDown() override
    {
        i18n::setTextDomain(i18n::kDomainDefault);
        i18n::setLanguage(i18n::kMessageIdLanguage);
    }
};

}  // namespace

// A text given as an array becomes one memo line per element, each translated on its own. The
// three lines of Gap come back as three lines.
TEST_F(ReportTranslation, everyMemoLineIsAMessageIdOfItsOwn)
{
    TfrReport report;
    report.loadFromJson(R"({"pages": [
        {"objects": [{"name": "Pair", "text": ["Atención", "[REPORT_NAME]"]},
                     {"name": "Gap", "text": ["Aceptar", "", "Cancelar"]},
                     {"class": "TfrRichView", "name": "Rich", "text": "Atención"}]},
        {"objects": [{"name": "Other", "text": "Cancelar"}]}]})");
    i18n::setLanguage("en");
    translateReportMemos(report);
    // Casts without checking, so it is only used for names that this JSON makes plain memos.
    auto lines = [&](const char* name) { return static_cast<TfrMemoView*>(report.findObject(name))->lines(); };
    EXPECT_EQ(lines("Pair"), (QStringList{"Attention", "[REPORT_NAME]"})) << "a line without an entry stays as it is";
    EXPECT_EQ(lines("Gap"), (QStringList{"OK", "", "Cancel"})) << "an empty line does not fetch the catalogue header";
    EXPECT_EQ(lines("Other"), (QStringList{"Cancel"})) << "every page";
    EXPECT_EQ(static_cast<TfrRichView*>(report.findObject("Rich"))->richText(), "Atención") << "rich text is left alone";
}

// The same word that the default domain translates in the test above stays untranslated once the
// report domain is current. This shows the lookup uses the domain in force at the call.
TEST_F(ReportTranslation, linesTranslateInTheDomainCurrentAtTheCall)
{
    TfrReport report;
    report.loadFromJson(R"({"pages": [{"objects": [{"name": "M", "text": "Atención"}]}]})");
    i18n::setLanguage("en");
    i18n::setTextDomain(i18n::kDomainErgoReport);
    translateReportMemos(report);
    EXPECT_EQ(static_cast<TfrMemoView*>(report.findObject("M"))->text(), "Atención") << "a form text is not a report text";
}

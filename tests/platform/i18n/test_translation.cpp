#include "platform/base/DiskFull.h"
#include "platform/files/AtomicFile.h"
#include "platform/i18n/FileFailureText.h"
#include "platform/i18n/Translation.h"
#include "support/Built.h"
#include "support/Catalogues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr const char* kUnspecified = "Error no especificado de la aplicación";

class Translation : public ::testing::Test {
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

// The message ids a compiled catalogue translates.
std::set<std::string> translatedIds(const std::string& language, const std::string& domain)
{
    std::set<std::string> ids;
    for (const auto& [id, text] : catalogues::entries(language, domain)) ids.insert(id);
    return ids;
}

}  // namespace

// A text one language translates is translated in every other: the English
// words missing are as wrong as the Italian ones.
TEST_F(Translation, everyLanguageTranslatesEveryTextAnotherTranslates)
{
    for (const char* language : {"it", "pt"}) ASSERT_BUILT(built::catalogue(language));
    for (const char* domain : {i18n::kDomainDefault, i18n::kDomainErgoReport, i18n::kDomainTypeLabels,
                               i18n::kDomainLanguageNames}) {
        std::map<std::string, std::set<std::string>> translated;
        std::set<std::string> any;
        for (const char* language : {"en", "it", "pt"}) {
            translated[language] = translatedIds(language, domain);
            EXPECT_FALSE(translated[language].empty()) << language << "/" << domain;
            any.insert(translated[language].begin(), translated[language].end());
        }
        for (const auto& [language, ids] : translated) {
            for (const std::string& id : any) {
                EXPECT_TRUE(ids.count(id)) << language << "/" << domain << " lacks \"" << id << "\"";
            }
        }
    }
}

// Every failure of a file the program can say (each cause it has words of
// its own for, and each sentence a cause is said in) is said in each
// language's words: a cause not translated reads in Spanish in an English
// program. The causes are taken from the program's own table, every error
// number through.
TEST_F(Translation, everyFileFailureIsSaidInEachLanguagesWords)
{
    for (const char* language : {"it", "pt"}) ASSERT_BUILT(built::catalogue(language));
    // The program's own refusals are numbers among the system's.
    static_assert(atomicfile::kReplacedAtItsName > 0 && atomicfile::kReplacedAtItsName < 256);
    std::vector<int> errors;
    for (int error = 1; error < 256; ++error) errors.push_back(error);
    // A cause without words of ours (said in the system's): each sentence
    // then differs from the Spanish by its own words alone.
    const int systemsWords = E2BIG;
    const auto sentences = [&] {
        return std::vector<std::string>{
            filefailure::text(EOpenError("", systemsWords, "F")), filefailure::text(EReadError("", systemsWords, "F")),
            filefailure::text(EReadError("", 0, "F")),            filefailure::writeText("F", systemsWords),
            filefailure::writeText("F", 0),                       filefailure::damagedText("F")};
    };
    i18n::setLanguage(i18n::kMessageIdLanguage);
    ASSERT_EQ(filefailure::causeText(systemsWords), std::strerror(systemsWords)) << "no words of ours";
    const std::vector<std::string> spanish = sentences();
    std::vector<std::string> causes;
    for (int error : errors) {
        const std::string cause = filefailure::causeText(error);
        if (cause != std::strerror(error)) causes.push_back(cause);
    }
    EXPECT_GE(causes.size(), 15u) << "the table of causes is not read";
    for (const char* language : {"en", "it", "pt"}) {
        const std::map<std::string, std::string> catalogue = catalogues::entries(language, i18n::kDomainDefault);
        for (const std::string& cause : causes) {
            const auto found = catalogue.find(cause);
            EXPECT_TRUE(found != catalogue.end() && !found->second.empty())
                << language << " lacks the cause \"" << cause << "\"";
        }
        i18n::setLanguage(language);
        const std::vector<std::string> said = sentences();
        for (size_t i = 0; i < said.size(); ++i) {
            EXPECT_NE(said[i], spanish[i]) << language << " says it in Spanish";
        }
    }
}

// A count is said in the form its number takes in each language: one beat is
// "1 latido", never "1 latidos"; Spanish, the message ids' language, by the
// ids' own rule.
TEST_F(Translation, aCountIsSaidInTheFormItsNumberTakes)
{
    for (const char* language : {"it", "pt"}) ASSERT_BUILT(built::catalogue(language));
    const struct {
        const char* language;
        unsigned long count;
        const char* beats;
        const char* groups;
    } cases[] = {
        {"es", 1, "%1 latido", "%1 grupo"},       {"es", 0, "%1 latidos", "%1 grupos"},
        {"es", 140, "%1 latidos", "%1 grupos"},   {"en", 1, "%1 beat", "%1 group"},
        {"en", 2, "%1 beats", "%1 groups"},       {"it", 1, "%1 battito", "%1 gruppo"},
        {"it", 8, "%1 battiti", "%1 gruppi"},     {"pt", 1, "%1 batimento", "%1 grupo"},
        {"pt", 140, "%1 batimentos", "%1 grupos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
        i18n::setLanguage(c.language);
        EXPECT_STREQ(i18n::translatePlural("%1 latido", "%1 latidos", c.count), c.beats);
        EXPECT_STREQ(i18n::translatePlural("%1 grupo", "%1 grupos", c.count), c.groups);
    }
}

// Words an operator reported in another language than the program's, or in
// the other Portuguese: each as the program's language says it.
TEST_F(Translation, theReportedWordsAreSaidInTheProgramsLanguage)
{
    for (const char* language : {"it", "pt"}) ASSERT_BUILT(built::catalogue(language));
    const struct {
        const char* language;
        const char* msgid;
        const char* said;
    } cases[] = {
        {"pt", "Informe guardado en %1", "Laudo salvo em %1"},
        {"pt", "Guardando el informe…", "Salvando o laudo…"},
        {"pt", "Preparando el informe…", "Preparando o laudo…"},
        {"pt", " seg.", " s"},
        {"en", " seg.", " s"},
        {"it", " seg.", " s"},
        {"pt", " mm/seg", " mm/s"},
        {"pt", "máx. %1", "máx. %1"},
        {"en", "máx. %1", "max. %1"},
        {"pt", "Contenido|Contenido de la ayuda", "Conteúdo|O manual do operador, em inglês: não há manual em português"},
        {"it", "Contenido|Contenido de la ayuda",
         "Sommario|Il manuale dell'operatore, in inglese: non c'è un manuale in italiano"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " \"" + c.msgid + "\"");
        i18n::setLanguage(c.language);
        EXPECT_STREQ(i18n::translate(c.msgid), c.said);
    }
}

// A study is called by one word in each language: the word of the
// interface's own captions ("Estudio", "Abrir estudio"). A message that says
// another word ("studio", "estudo") reads as another thing to the operator.
namespace {

// Whether text holds one of words as a word of its own, in any case: a
// word is a run of letters and digits, any byte of a letter beyond ASCII
// counting as one (so "estudió" is not "estudio").
bool holdsWord(std::string_view text, std::initializer_list<std::string_view> words)
{
    const auto inWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || (c & 0x80) != 0; };
    for (size_t at = 0; at < text.size();) {
        if (!inWord(text[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        std::string word;
        for (; end < text.size() && inWord(text[end]); ++end) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[end])));
        }
        if (std::find(words.begin(), words.end(), word) != words.end()) return true;
        at = end;
    }
    return false;
}

}  // namespace

TEST_F(Translation, everyMessageCallsAStudyByTheInterfacesWord)
{
    for (const char* language : {"it", "pt"}) ASSERT_BUILT(built::catalogue(language));
    const struct {
        const char* language;
        std::initializer_list<std::string_view> word;   // what the interface calls a study, singular and plural
        std::initializer_list<std::string_view> other;  // the word it does not use
    } cases[] = {
        {"en", {"study", "studies"}, {"exam", "exams", "examination", "examinations"}},
        {"it", {"esame", "esami"}, {"studio", "studi"}},
        {"pt", {"exame", "exames"}, {"estudo", "estudos"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_TRUE(holdsWord(i18n::translateTo(c.language, i18n::kDomainDefault, "Estudio"), c.word))
            << "the interface's own caption";
        for (const char* domain : {i18n::kDomainDefault, i18n::kDomainErgoReport}) {
            for (const auto& [id, text] : catalogues::entries(c.language, domain)) {
                EXPECT_FALSE(holdsWord(text, c.other)) << domain << ": \"" << text << "\"";
                if (holdsWord(id, {"estudio", "estudios"})) {
                    EXPECT_TRUE(holdsWord(text, c.word)) << domain << ": \"" << id << "\" => \"" << text << "\"";
                }
            }
        }
    }
}

TEST_F(Translation, catalogueIsFoundBesideTheExecutable)
{
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(i18n::localeFolder()).parent_path(), ORVANTA_BIN_DIR));
}

TEST_F(Translation, switchingTheLanguageTakesEffectAtOnce)
{
    struct Case { const char* language; const char* text; };
    const Case cases[] = {
        {"en", "Unspecified application error"},
        {"it", "Errore dell'applicazione non specificato"},
        {"pt", "Erro não especificado da aplicação"},  // UTF-8 whatever the desktop's code set
        {"es", kUnspecified},                           // the message ids' own language
        {"xx", kUnspecified},                           // no catalogue
        {"en", "Unspecified application error"},        // back again: nothing stale is cached
    };
    for (const Case& c : cases) {
        i18n::setLanguage(c.language);
        EXPECT_EQ(i18n::language(), c.language);
        EXPECT_STREQ(i18n::translate(kUnspecified), c.text) << c.language;
    }
}

TEST_F(Translation, lookupsFollowTheCurrentDomain)
{
    i18n::setLanguage("en");
    EXPECT_EQ(i18n::textDomain(), i18n::kDomainDefault);
    i18n::setTextDomain(i18n::kDomainErgoReport);
    EXPECT_EQ(i18n::textDomain(), i18n::kDomainErgoReport);
    EXPECT_STREQ(i18n::translate(kUnspecified), kUnspecified) << "a form text is not a report text";
    EXPECT_STREQ(i18n::translateIn(i18n::kDomainDefault, kUnspecified), "Unspecified application error");
    EXPECT_STREQ(i18n::translate("texto sin traducción"), "texto sin traducción");
}

// A text stored in one language is read under another: the lookup in a
// named language leaves the current one (and its cached lookups) alone.
TEST_F(Translation, lookupInANamedLanguageLeavesTheCurrentOne)
{
    const std::pair<const char*, const char*> named[] = {{"es", kUnspecified},
                                                         {"en", "Unspecified application error"},
                                                         {"it", "Errore dell'applicazione non specificato"},
                                                         {"pt", "Erro não especificado da aplicação"}};
    for (const char* current : {"es", "en", "pt"}) {
        i18n::setLanguage(current);
        const std::string before = i18n::translate(kUnspecified);
        for (const auto& [language, text] : named) {
            EXPECT_EQ(i18n::translateTo(language, i18n::kDomainDefault, kUnspecified), text)
                << language << " under " << current;
            EXPECT_EQ(i18n::translate(kUnspecified), before) << language << " under " << current;
        }
        EXPECT_EQ(i18n::language(), current);
    }
}

// A report prepared on a thread of its own speaks the report's language
// in the report's domain while the interface goes on in its own at the same
// moment, each lookup after lookup.
TEST_F(Translation, aThreadsOwnLanguageLeavesTheProgramsToOtherThreads)
{
    i18n::setLanguage("es");
    int wrongAside = 0;
    std::string saidAside;
    std::thread aside([&] {
        const i18n::TThreadLanguage own("en", i18n::kDomainErgoReport);
        saidAside = i18n::language() + "/" + i18n::textDomain();
        for (int i = 0; i < 20000; ++i) {
            if (std::string(i18n::translate(kUnspecified)) != kUnspecified) ++wrongAside;  // not a report text
            if (std::string(i18n::translateIn(i18n::kDomainDefault, kUnspecified)) != "Unspecified application error")
                ++wrongAside;
        }
    });
    int wrongHere = 0;
    for (int i = 0; i < 20000; ++i)
        if (std::string(i18n::translate(kUnspecified)) != kUnspecified || i18n::language() != "es") ++wrongHere;
    aside.join();
    EXPECT_EQ(saidAside, std::string("en/") + i18n::kDomainErgoReport);
    EXPECT_EQ(wrongAside, 0) << "lookups of the thread with its own language";
    EXPECT_EQ(wrongHere, 0) << "lookups of the program meanwhile";
    i18n::setLanguage("it");
    EXPECT_STREQ(i18n::translate(kUnspecified), "Errore dell'applicazione non specificato") << "nothing stale is cached";
}

TEST(DesktopLanguage, languagePartOfLocaleNames)
{
    struct Case { const char* name; const char* code; };
    for (const Case& c : {Case{"pt_BR.UTF-8", "pt"}, Case{"en:es", "en"}, Case{"it_IT@euro", "it"},
                          Case{"es", "es"}, Case{"C", ""}, Case{"C.UTF-8", ""}, Case{"POSIX", ""}, Case{"", ""}}) {
        EXPECT_EQ(i18n::languageCodeOf(c.name), c.code) << c.name;
    }
}

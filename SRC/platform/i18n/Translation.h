#pragma once
// Run-time translation of the user-visible texts over GNU gettext. Every text
// is a Spanish literal (the message id); the catalogues for the other
// languages are <executable folder>/locale/<language>/LC_MESSAGES/<domain>.mo.
// One language and one text domain are current for the whole program: forms
// and messages translate in "default", beat-type labels in "TypeLabels",
// reports in "ErgoReport" (while a report is prepared), language names in
// "IsoToLanguageNames". A thread may translate in a language and domain of
// its own meanwhile (TThreadLanguage).
#include <string>

namespace i18n {

inline constexpr const char* kDomainDefault = "default";
inline constexpr const char* kDomainTypeLabels = "TypeLabels";
inline constexpr const char* kDomainErgoReport = "ErgoReport";
inline constexpr const char* kDomainLanguageNames = "IsoToLanguageNames";

// The language the message ids are written in: needs no catalogue.
inline constexpr const char* kMessageIdLanguage = "es";

// Makes code ("es", "en", "it", "pt") the current language. A language
// without catalogues leaves every text as its message id. Call it on the
// user-interface thread while no other thread translates (start-up, the
// language dialog, around report preparation).
void setLanguage(const std::string& code);
std::string language();

// Switches the current text domain (kDomainDefault at start).
void setTextDomain(const std::string& domain);
std::string textDomain();

// The translation of msgid in the current language and domain; msgid itself
// when the catalogue lacks it. The result stays valid for the program's life
// (gettext keeps its catalogues loaded).
const char* translate(const char* msgid);
// The same in the named domain, whatever domain is current.
const char* translateIn(const char* domain, const char* msgid);
// The form of a text that says a count n, as the current language says
// that count (gettext's plural forms: "1 latido", "2 latidos"); singular or
// plural by the message ids' own rule when the catalogue lacks it.
const char* translatePlural(const char* singular, const char* plural, unsigned long n);
// The translation of msgid as one window says it (gettext's message
// context, msgctxt in the catalogues): the same Spanish text may need other
// words elsewhere. msgid itself when the catalogue lacks it.
const char* translateInContext(const char* context, const char* msgid);

// While it lives, what the thread that made it translates is in language
// (empty: the program's) and domain, and language() and textDomain() say
// them there; every other thread goes on in the program's. For a report
// prepared on a thread of its own while the interface speaks on.
class TThreadLanguage {
public:
    TThreadLanguage(const std::string& language, const std::string& domain);
    ~TThreadLanguage();
    TThreadLanguage(const TThreadLanguage&) = delete;
    TThreadLanguage& operator=(const TThreadLanguage&) = delete;

    const std::string language;
    const std::string domain;

private:
    const TThreadLanguage* outer;
};

// The languages the program speaks, the message ids' own first.
inline constexpr const char* kLanguages[] = {"es", "en", "it", "pt"};
// msgid in the named language and domain, whatever language is current (a
// text stored in one language and read in another). Same threading rule as
// setLanguage.
std::string translateTo(const std::string& language, const char* domain, const char* msgid);

// The language code of the desktop's interface language as the program
// found it at start ("en", "pt", ...; empty when the desktop says "C" or
// nothing): the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set.
// The layer takes over LANGUAGE to select catalogues, so this is the one
// place that still knows the desktop's choice.
std::string desktopLanguage();
// The language part of a locale or LANGUAGE text: "pt_BR.UTF-8" -> "pt",
// "en:es" -> "en", "C" or "POSIX" -> "".
std::string languageCodeOf(const std::string& localeName);

// The folder the catalogues are read from: "locale" beside the executable.
std::string localeFolder();

}  // namespace i18n

#include "platform/i18n/Translation.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#ifndef ORVANTA_LOCALE_SUBDIR
#define ORVANTA_LOCALE_SUBDIR "locale"
#endif

namespace i18n {

namespace {

std::once_flag bound;
std::once_flag desktopSeen;
std::string desktopCode;

void noteDesktopLanguage()
{
    std::call_once(desktopSeen, [] {
        for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value && *value) {
                desktopCode = languageCodeOf(value);
                return;
            }
        }
    });
}
std::string currentLanguage = kMessageIdLanguage;
std::string currentDomain = kDomainDefault;

// gettext reads the language from LANGUAGE and the domain from its own
// global: a thread with a language of its own switches both for its lookup
// alone, so every lookup and every switch holds this.
std::recursive_mutex switching;
thread_local const TThreadLanguage* own = nullptr;

// Puts the thread's own language and domain in place for one lookup, and
// the program's back after it.
class TOwnLookup {
public:
    TOwnLookup() : hold(switching)
    {
        if (own == nullptr) return;
        setenv("LANGUAGE", own->language.c_str(), 1);
        textdomain(own->domain.c_str());
    }
    ~TOwnLookup()
    {
        if (own == nullptr) return;
        setenv("LANGUAGE", currentLanguage.c_str(), 1);
        textdomain(currentDomain.c_str());
    }
    TOwnLookup(const TOwnLookup&) = delete;
    TOwnLookup& operator=(const TOwnLookup&) = delete;

private:
    std::lock_guard<std::recursive_mutex> hold;
};

std::string executableFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// The language is chosen through LANGUAGE, which gettext ignores while the
// message locale is "C"; C.UTF-8 behaves like "C" in every other respect.
void bindOnce()
{
    noteDesktopLanguage();
    std::call_once(bound, [] {
        const char* messages = std::setlocale(LC_MESSAGES, nullptr);
        if (!messages || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0) {
            std::setlocale(LC_MESSAGES, "C.UTF-8");
        }
        const std::string folder = localeFolder();
        for (const char* domain : {kDomainDefault, kDomainTypeLabels, kDomainErgoReport, kDomainLanguageNames}) {
            bindtextdomain(domain, folder.c_str());
            // Texts in memory are UTF-8 whatever the desktop's code set.
            bind_textdomain_codeset(domain, "UTF-8");
        }
        // The user's own LANGUAGE must not pick the program's language: that
        // is the start-up's choice.
        setenv("LANGUAGE", currentLanguage.c_str(), 1);
        textdomain(currentDomain.c_str());
    });
}

}  // namespace

std::string languageCodeOf(const std::string& localeName)
{
    const std::string first = localeName.substr(0, localeName.find(':'));
    const std::string code = first.substr(0, first.find_first_of("_.@"));
    if (code == "C" || code == "POSIX") return {};
    return code;
}

std::string desktopLanguage()
{
    noteDesktopLanguage();
    return desktopCode;
}

std::string localeFolder()
{
    return (std::filesystem::path(executableFolder()) / ORVANTA_LOCALE_SUBDIR).string();
}

TThreadLanguage::TThreadLanguage(const std::string& code, const std::string& textDomain)
    : language(code.empty() ? i18n::language() : code), domain(textDomain), outer(own)
{
    bindOnce();
    own = this;
}

TThreadLanguage::~TThreadLanguage()
{
    own = outer;
}

void setLanguage(const std::string& code)
{
    bindOnce();
    const std::lock_guard<std::recursive_mutex> hold(switching);
    currentLanguage = code;
    setenv("LANGUAGE", code.c_str(), 1);
    // Re-selecting the domain tells gettext that its cached lookups are stale.
    textdomain(currentDomain.c_str());
}

std::string language()
{
    const std::lock_guard<std::recursive_mutex> hold(switching);
    return own != nullptr ? own->language : currentLanguage;
}

void setTextDomain(const std::string& domain)
{
    bindOnce();
    const std::lock_guard<std::recursive_mutex> hold(switching);
    currentDomain = domain;
    textdomain(domain.c_str());
}

std::string textDomain()
{
    const std::lock_guard<std::recursive_mutex> hold(switching);
    return own != nullptr ? own->domain : currentDomain;
}

const char* translate(const char* msgid)
{
    bindOnce();
    const TOwnLookup lookup;
    return gettext(msgid);
}

const char* translateIn(const char* domain, const char* msgid)
{
    bindOnce();
    const TOwnLookup lookup;
    return dgettext(domain, msgid);
}

const char* translatePlural(const char* singular, const char* plural, unsigned long n)
{
    bindOnce();
    const TOwnLookup lookup;
    return ngettext(singular, plural, n);
}

const char* translateInContext(const char* context, const char* msgid)
{
    bindOnce();
    // A catalogue keeps a text of a context under the context, an EOT and
    // the id; gettext hands back the key itself when it has no translation.
    const std::string key = std::string(context) + '\004' + msgid;
    const TOwnLookup lookup;
    const char* found = gettext(key.c_str());
    return found == key.c_str() ? msgid : found;
}

std::string translateTo(const std::string& language, const char* domain, const char* msgid)
{
    bindOnce();
    const std::lock_guard<std::recursive_mutex> hold(switching);
    setenv("LANGUAGE", language.c_str(), 1);
    textdomain(currentDomain.c_str());
    std::string text = dgettext(domain, msgid);
    setenv("LANGUAGE", currentLanguage.c_str(), 1);
    textdomain(currentDomain.c_str());
    return text;
}

}  // namespace i18n

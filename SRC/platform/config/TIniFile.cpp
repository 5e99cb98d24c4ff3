#include "platform/config/TIniFile.h"

#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileLook.h"
#include "platform/i18n/FileFailureText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace {

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string hexEscape(unsigned char c)
{
    static const char digits[] = "0123456789ABCDEF";
    return std::string("\\x") + digits[c >> 4] + digits[c & 0x0F];
}

// Escapes backslashes and control bytes everywhere, the characters in
// `special` everywhere, the characters in `leading` at the start, and blanks
// at either end.
std::string escapeText(const std::string& text, const std::string& special, const std::string& leading)
{
    std::string out;
    const size_t firstKept = text.find_first_not_of(' ');
    const size_t lastKept = text.find_last_not_of(' ');
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool edgeBlank = c == ' ' && (firstKept == std::string::npos || i < firstKept || i > lastKept);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F || edgeBlank || special.find(static_cast<char>(c)) != std::string::npos ||
                   (i == 0 && leading.find(static_cast<char>(c)) != std::string::npos)) {
            out += hexEscape(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Trims unescaped blanks at both ends: an escaped blank ("\x20") stays.
std::string trimRaw(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && (isBlank(text[end - 1]) || text[end - 1] == '\r')) --end;
    return text.substr(begin, end - begin);
}

// A value line: the name before the first "=" (never escaped in names) and
// the value after it, both still escaped and trimmed. False for lines that
// are no value (blank, comment, section, garbage).
bool splitEntry(const std::string& line, std::string& name, std::string& value)
{
    const std::string trimmed = trimRaw(line);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#' || trimmed[0] == '[') return false;
    const size_t eq = trimmed.find('=');
    if (eq == std::string::npos) return false;
    name = TIniFile::unescape(trimRaw(trimmed.substr(0, eq)));
    value = TIniFile::unescape(trimRaw(trimmed.substr(eq + 1)));
    return true;
}

// A section line: its name, unescaped. False for any other line.
bool splitSection(const std::string& line, std::string& section)
{
    const std::string trimmed = trimRaw(line);
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return false;
    section = TIniFile::unescape(trimmed.substr(1, trimmed.size() - 2));
    return true;
}

std::string sectionLine(const std::string& section)
{
    // Built up step by step: GCC 12 sees a false overlap (-Wrestrict) in
    // "[" + text + "]" at -O3.
    std::string line(1, '[');
    line += escapeText(section, "[]", "");
    line += ']';
    return line;
}

}  // namespace

TIniFile::TIniFile(std::filesystem::path path) : path(std::move(path)) {}

std::filesystem::path TIniFile::configHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return xdg;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".config";
}

std::filesystem::path TIniFile::pathForRegistryKey(const std::string& key)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(key);
    while (std::getline(in, part, '\\')) {
        if (!part.empty()) parts.push_back(part);
    }
    if (!parts.empty() && sameName(parts.front(), "Software")) parts.erase(parts.begin());
    std::filesystem::path result = configHome();
    for (size_t i = 0; i + 1 < parts.size(); ++i) result /= parts[i];
    result /= (parts.empty() ? std::string("settings") : parts.back()) + ".ini";
    return result;
}

std::string TIniFile::escapeName(const std::string& name)
{
    return escapeText(name, "=", ";#[");
}

std::string TIniFile::escapeValue(const std::string& value)
{
    return escapeText(value, "", "");
}

std::string TIniFile::unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char e = text[i + 1];
        if (e == '\\') {
            out += '\\';
            ++i;
        } else if (e == 'n') {
            out += '\n';
            ++i;
        } else if (e == 'r') {
            out += '\r';
            ++i;
        } else if (e == 't') {
            out += '\t';
            ++i;
        } else if (e == 'x' && i + 3 < text.size() && hexDigit(text[i + 2]) >= 0 && hexDigit(text[i + 3]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
            i += 3;
        } else {
            out += '\\';  // not an escape this store writes: kept as typed
        }
    }
    return out;
}

namespace {

// A settings file the system would not look at, open or read, said in the
// program's words with the file and the cause; typed as the disk's refusal
// where the cause is the disk's, so a road that tells it from a study's own
// data never says it as the data's.
template <class TFailure>
[[noreturn]] void refuseReading(const TFailure& failure)
{
    if (failure.error() == 0 || filelook::nothingThere(failure.error())) throw EAppError(filefailure::text(failure));
    throw EDiskRefusal(filefailure::text(failure), failure.error());
}

struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::vector<std::string> TIniFile::readLines() const
{
    std::vector<std::string> lines;
    // Read as empty on a look the disk would not answer, the next change
    // would write its one value over every stored setting.
    try {
        if (!filelook::there(path.string())) return lines;
    } catch (const EOpenError& e) {
        refuseReading(e);
    }
    errno = 0;
    const std::unique_ptr<std::FILE, TFileCloser> in(std::fopen(path.c_str(), "rb"));
    if (!in) refuseReading(EOpenError("Cannot read settings file", errno, path.string()));
    std::string text;
    char buffer[4096];
    for (size_t n = sizeof buffer; n == sizeof buffer;) {
        errno = 0;
        n = std::fread(buffer, 1, sizeof buffer, in.get());
        text.append(buffer, n);
    }
    // A cause the system did not give is still the disk's.
    if (std::ferror(in.get())) {
        refuseReading(EReadError("Cannot read settings file", errno != 0 ? errno : EIO, path.string()));
    }
    // Lines as getline gives them: a last line without its end is one.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

void TIniFile::writeLines(const std::vector<std::string>& lines) const
{
    const std::string failure = "Cannot write settings file " + path.string();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // The system's cause goes with the failure, so the operator reads why.
    if (ec) diskfull::fail(failure, ec.value(), path.string());
    std::string text;
    // Appended step by step: GCC 12 sees a false overlap (-Wrestrict) in
    // line + "\n" at -O3.
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    if (!atomicfile::replace(path.string(), text)) diskfull::fail(failure, errno, path.string());
}

std::optional<std::string> TIniFile::readValue(const std::string& section, const std::string& name) const
{
    bool inSection = false;
    std::string current, entryName, entryValue;
    for (const std::string& line : readLines()) {
        if (splitSection(line, current)) {
            inSection = sameName(current, section);
        } else if (inSection && splitEntry(line, entryName, entryValue) && sameName(entryName, name)) {
            return entryValue;
        }
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> TIniFile::readSection(const std::string& section) const
{
    std::vector<std::pair<std::string, std::string>> values;
    bool inSection = false;
    std::string current, entryName, entryValue;
    for (const std::string& line : readLines()) {
        if (splitSection(line, current)) {
            inSection = sameName(current, section);
        } else if (inSection && splitEntry(line, entryName, entryValue)) {
            bool seen = false;
            for (const auto& v : values) seen = seen || sameName(v.first, entryName);
            if (!seen) values.emplace_back(entryName, entryValue);
        }
    }
    return values;
}

void TIniFile::writeValue(const std::string& section, const std::string& name, const std::string& value)
{
    writeValues(section, {{name, value}});
}

void TIniFile::writeValues(const std::string& section,
                           const std::vector<std::pair<std::string, std::string>>& values)
{
    std::vector<std::string> lines = readLines();
    for (const auto& [name, value] : values) storeValue(lines, section, name, value);
    writeLines(lines);
}

void TIniFile::storeValue(std::vector<std::string>& lines, const std::string& section, const std::string& name,
                          const std::string& value)
{
    bool inSection = false;
    size_t insertAt = lines.size();
    bool sectionFound = false;
    std::string current, entryName, entryValue;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (splitSection(lines[i], current)) {
            if (inSection) break;  // end of the first matching section
            inSection = sameName(current, section);
            if (inSection) {
                sectionFound = true;
                insertAt = i + 1;
            }
        } else if (inSection) {
            if (splitEntry(lines[i], entryName, entryValue)) {
                if (sameName(entryName, name)) {
                    lines[i] = escapeName(entryName) + "=" + escapeValue(value);
                    return;
                }
                insertAt = i + 1;
            }
        }
    }
    const std::string entry = escapeName(name) + "=" + escapeValue(value);
    if (sectionFound) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    } else {
        if (!lines.empty() && !trimRaw(lines.back()).empty()) lines.emplace_back();
        lines.push_back(sectionLine(section));
        lines.push_back(entry);
    }
}

void TIniFile::deleteValue(const std::string& section, const std::string& name)
{
    std::vector<std::string> lines = readLines();
    std::vector<std::string> kept;
    bool inSection = false;
    bool changed = false;
    std::string current, entryName, entryValue;
    for (const std::string& line : lines) {
        if (splitSection(line, current)) {
            inSection = sameName(current, section);
        } else if (inSection && splitEntry(line, entryName, entryValue) && sameName(entryName, name)) {
            changed = true;
            continue;
        }
        kept.push_back(line);
    }
    if (changed) writeLines(kept);
}

#pragma once
// A small settings file in INI form, standing in for a registry key: one
// [section] per subkey, one name=value line per value. Value names and
// section names compare without regard to ASCII letter case, as registry
// names do. Every read goes to the file and every write rewrites it at once
// (to a temporary file renamed over the old one, so a crash never leaves half
// a file); nothing is cached, so two stores on the same file always agree.
//
// Escaping: a backslash starts an escape in names and values ("\\" a
// backslash, "\n", "\r", "\t", "\xHH" any byte). Written files escape control
// characters, "=" in names, "]" in section names, a leading ";", "#" or "["
// in names, and blanks at either end of a name or value (a value of one blank
// must read back as one blank, while blanks around "=" added by hand are
// ignored). Slashes and inner blanks are kept as they are, so
// "colorCode/Supra ventricular=16711680" reads naturally. Lines the store does
// not understand, and comments, are kept when the file is rewritten.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TIniFile {
public:
    explicit TIniFile(std::filesystem::path path);

    // The file of a registry key of the current user. The leading "Software"
    // is dropped, each further part of the key is a folder and the last one
    // names the file:
    //   Software\Quorix\Orvanta Zurizarozu\DB -> <home>/Quorix/Orvanta Zurizarozu/DB.ini
    //   Software\Quorix\Orvanta Zurizarozu     -> <home>/Quorix/Orvanta Zurizarozu.ini
    // where <home> is $XDG_CONFIG_HOME when it is an absolute path, else
    // ~/.config.
    static std::filesystem::path pathForRegistryKey(const std::string& key);
    static std::filesystem::path configHome();

    const std::filesystem::path& getPath() const { return path; }

    // The stored text, or nullopt when the file, the section or the value is
    // missing. Throws EAppError when the file exists but cannot be read.
    std::optional<std::string> readValue(const std::string& section, const std::string& name) const;
    // Every value of the section in file order (empty when missing).
    std::vector<std::pair<std::string, std::string>> readSection(const std::string& section) const;
    // Stores the text, creating the folders, the file and the section as
    // needed; an existing value keeps its spelling of the name. Throws
    // EAppError when the file cannot be written.
    void writeValue(const std::string& section, const std::string& name, const std::string& value);
    // Stores several values of the section with one rewrite of the file, so
    // a kill leaves all of them as they were or all of them new.
    void writeValues(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values);
    // Removes the value (every spelling of it); nothing when missing.
    void deleteValue(const std::string& section, const std::string& name);

    // The escaping, exposed for the tests of the file form.
    static std::string escapeName(const std::string& name);
    static std::string escapeValue(const std::string& value);
    static std::string unescape(const std::string& text);

private:
    std::vector<std::string> readLines() const;
    void writeLines(const std::vector<std::string>& lines) const;
    // One value set in the file's lines, as writeValue stores it.
    static void storeValue(std::vector<std::string>& lines, const std::string& section, const std::string& name,
                           const std::string& value);

    std::filesystem::path path;
};

#pragma once
// The colour-code list every display control draws with: ordered text lines
// "key=value", the value a colour in decimal (0x00BBGGRR, red in the low
// byte). Hosts store the keys of the user's colour group in it; a control
// reads the keys it knows and ignores the rest. Looking up a key ignores
// letter case, as the colour groups are typed by people.
#include <string>
#include <utility>
#include <vector>

class TColorCode {
public:
    // A colour that no drawing can use; a host passes it to remove a key.
    static constexpr int noColor = -1;

    struct TEntry {
        std::string key;
        int color;
    };

    TColorCode() = default;
    explicit TColorCode(const std::vector<TEntry>& defaults);

    // noColor removes the key's line (the key then reads as empty); any other
    // colour replaces the key's line or appends one.
    void set(const std::string& key, int color);
    // The value text of the key's line; "" when there is none.
    std::string value(const std::string& key) const;
    bool has(const std::string& key) const;
    // The key's colour; `fallback` when its line is missing, empty or not a
    // number (a removed fixed key draws in its built-in colour, never in -1).
    int color(const std::string& key, int fallback) const;
    // Colour of a beat class of the basic type `basicType`. The label up to
    // its first "/" is looked up first ("Ventricular/RR prematuro" reads
    // "Ventricular"), so a colour kept under the label of the run's language
    // wins; without one, the type's own key (basicTypeColorKey), which the
    // built-in colours and groups use in every language; `fallback` when
    // neither has a usable colour.
    int classColor(const std::string& classLabel, int basicType, int fallback) const;

    // The lines in order, as "key=value".
    std::vector<std::string> lines() const;
    int count() const { return static_cast<int>(entries.size()); }

private:
    int find(const std::string& key) const;

    std::vector<std::pair<std::string, std::string>> entries;
};

// The key a basic beat type's colour is kept under whatever the language:
// the type's label in the language of the message ids ("Normal",
// "Ventricular", "Fusión", "Supra ventricular", "Indeterminado" for the types
// 0 to 4); null for any other type (an unlabelled class).
const char* basicTypeColorKey(int basicType);
// The key of a class label: everything before the first "/".
std::string classColorKey(const std::string& classLabel);
// Whether two keys name the same line (letter case ignored).
bool sameColorKey(const std::string& a, const std::string& b);

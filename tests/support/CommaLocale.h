#pragma once
// Switches LC_NUMERIC to a decimal-comma locale for the life of the object
// when the machine has one, so file writers and readers are shown to keep
// "." whatever the operator's desktop uses.
#include <clocale>

class TCommaLocale {
public:
    TCommaLocale()
    {
        for (const char* name : {"es_ES.UTF-8", "es_ES.utf8", "de_DE.UTF-8", "es_ES", "de_DE"}) {
            if (std::setlocale(LC_NUMERIC, name)) {
                active_ = true;
                break;
            }
        }
    }
    ~TCommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
    TCommaLocale(const TCommaLocale&) = delete;
    TCommaLocale& operator=(const TCommaLocale&) = delete;

    // False on a machine without such a locale; the test then proves less.
    bool active() const { return active_; }

private:
    bool active_ = false;
};

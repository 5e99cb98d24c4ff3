#pragma once
// The desktop as QApplication sees it, for the life of the object: the C
// library's locale set from it (which changes what printf writes) and the
// toolkit's locale (separators, the short date form).
#include <QLocale>
#include <QString>

#include <clocale>
#include <string>

class TDesktopLocale {
public:
    explicit TDesktopLocale(const char* name) : saved(std::setlocale(LC_ALL, nullptr))
    {
        active_ = std::setlocale(LC_ALL, name) != nullptr;
        QLocale::setDefault(QLocale(QString::fromLatin1(name).section('.', 0, 0)));
    }
    ~TDesktopLocale()
    {
        std::setlocale(LC_ALL, saved.c_str());
        QLocale::setDefault(QLocale::system());
    }
    TDesktopLocale(const TDesktopLocale&) = delete;
    TDesktopLocale& operator=(const TDesktopLocale&) = delete;
    // False on a machine without that locale (scripts/install-deps.sh
    // generates the product's four).
    bool active() const { return active_; }

private:
    std::string saved;
    bool active_ = false;
};

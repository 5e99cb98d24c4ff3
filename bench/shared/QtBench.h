#pragma once
// The interface benchmarks draw real widgets: one offscreen QApplication for
// the whole program, with the product's fonts.
#include "platform/i18n/Translation.h"
#include "platform/qt/QtStartup.h"

#include <QApplication>

#include <cstdlib>

namespace benchsupport {

inline QApplication& qtApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto* a = new QApplication(argc, argv);
        installFonts();
        i18n::setLanguage(i18n::kMessageIdLanguage);
        return a;
    }();
    return *app;
}

}  // namespace benchsupport

// main() of the interface tests: one QApplication on the offscreen platform,
// the product's fonts, the message-id language and beat labels, then
// GoogleTest.
#include "platform/i18n/Translation.h"
#include "platform/qt/QtStartup.h"
#include "signal/BeatTypeLabels.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Orvanta Zurizarozu");
    installFonts();
    i18n::setLanguage(i18n::kMessageIdLanguage);
    // As the program does once at start-up: no study opens without them.
    registerBeatTypeLabels();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

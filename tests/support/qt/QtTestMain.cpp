// main() of the interface tests: one QApplication on the offscreen platform,
// no print service of the machine's, no message box nobody answers,
// the product's fonts, the message-id language (or the one the program is
// run in) and its beat labels, then GoogleTest.
#include "platform/i18n/Translation.h"
#include "platform/qt/QtStartup.h"
#include "signal/BeatTypeLabels.h"
#include "support/TestOutcome.h"
#include "support/qt/TScriptedMessages.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The tests never reach this machine's printers: the print service they
    // know is a socket nothing listens on, unless a test sets up its own.
    setenv("CUPS_SERVER", "/nonexistent/zurizarozu-tests/cups.sock", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Orvanta Zurizarozu");
    // A real box would wait for a click that never comes: the program would
    // hang until the suite's time limit instead of failing the test.
    messages::install(&TUnexpectedBoxes::instance());
    installFonts();
    // A program run once per language starts in the one it is given, as the
    // program does on that desktop (the beat labels follow the start-up
    // language for the whole run).
    const char* language = std::getenv("ORVANTA_TEST_LANGUAGE");
    i18n::setLanguage(language != nullptr && *language != '\0' ? language : i18n::kMessageIdLanguage);
    // As the program does once at start-up: no study opens without them.
    registerBeatTypeLabels();
    ::testing::InitGoogleTest(&argc, argv);
    return testoutcome::runAllTests();
}

#pragma once
// What the build makes beside the test programs for the tests to read: the
// demo recording, the message catalogues, the programs and tools. Every
// test program depends on them (tests/CMakeLists.txt), so one that is
// missing is a fault of the build and fails the test that needs it: a test
// skips only for what the machine lacks (a tool, a privilege), never for
// what the build should have made.
#include "platform/i18n/Translation.h"

#include <filesystem>
#include <string>

namespace built {

// The compiled catalogue of a language, beside the programs.
inline std::string catalogue(const std::string& language, const std::string& domain = "default")
{
    return i18n::localeFolder() + "/" + language + "/LC_MESSAGES/" + domain + ".mo";
}

}  // namespace built

// Fails the test, naming what is missing, unless the build made it.
#define ASSERT_BUILT(path)                                                                                \
    do {                                                                                                  \
        ASSERT_TRUE(std::filesystem::exists(path)) << (path) << " is missing, though the build makes it"; \
    } while (false)

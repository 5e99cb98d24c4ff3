/*
 * Tests TIniConfiguration, a settings store kept in an INI file under the XDG config home, with
 * one [Config] section whose keys are slash-separated names. In each fixture test, TConfigHome
 * points XDG_CONFIG_HOME at a new temporary folder before the store is made, so the order of the
 * members matters. Reads fall back to built-in defaults, and yes/no keys are stored as integers.
 * Every call goes to the file, so two stores on the same file see each other's writes at once.
 */
#include "platform/config/TIniConfiguration.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Points the settings home at a temporary folder for one test, so the user's
// real settings are never touched.
class TConfigHome {
public:
    // Keeps the earlier value, if any, so the destructor can restore it, or unset the variable
    // when there was none.
    explicit TConfigHome(const std::string& folder)
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved = old;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~TConfigHome()
    {
        if (saved) setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }

private:
    // Empty when the variable was unset, which is not the same as set to the empty text.
    std::optional<std::string> saved;
};

class IniConfiguration : public ::testing::Test {
protected:
    TTempDir dir;
    // Members are built in declaration order, so the home is set after dir exists and before the
    // store and the expected path are made.
    TConfigHome home{dir.path().string()};
    TIniConfiguration store;
    std::string file = dir.file("Quorix/Orvanta Zurizarozu/DB.ini");
};

}  // namespace

TEST_F(IniConfiguration, livesInTheConfigHomeMirroringTheRegistryKey)
{
    EXPECT_EQ(store.getPath(), std::filesystem::path(file));
    store.setConfig("colorCode/Supra ventricular", "255");
    EXPECT_EQ(readFileBytes(file), "[Config]\ncolorCode/Supra ventricular=255\n");
}

TEST_F(IniConfiguration, readsStoredTextsAndFallsBackToDefaults)
{
    struct Case {
        const char* what;
        const char* key;
        std::optional<std::string> stored;  // written under the spelling "key" unless storedAs is set
        const char* storedAs;
        std::string expected;
    };
    // Stored names match without regard to case, but defaults match exactly: "filter/Noise" has no
    // default while "filter/noise" has "notch50hz". A stored empty text falls back to the default,
    // while a single blank is kept as the value.
    const Case cases[] = {
        {"built-in default of the gain", "adquisition/ECGGain", std::nullopt, nullptr, "2.00"},
        {"colour default", "colorCode/Supra ventricular", std::nullopt, nullptr, "16711680"},
        {"defaults compare exactly", "filter/Noise", std::nullopt, nullptr, ""},
        {"stored empty text gives the default", "filter/noise", "", nullptr, "notch50hz"},
        {"one blank is a value", "filter/noise", " ", nullptr, " "},
        {"no default, nothing stored", "adquisition/source", std::nullopt, nullptr, ""},
        {"stored text wins", "filter/noise", "lowpass35hz", nullptr, "lowpass35hz"},
        {"names ignore case", "FILTER/NOISE", "notch60hz", "filter/noise", "notch60hz"},
        {"but defaults do not", "FILTER/NOISE", "", "filter/noise", ""},
        {"slashes and brackets in names", "institution/data[0]", "Hospital Central", nullptr, "Hospital Central"},
        {"non-ASCII text", "institution/name", "Clínica Señor", nullptr, "Clínica Señor"},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, home and store, so no case's write reaches another case.
        TTempDir caseDir;
        TConfigHome caseHome(caseDir.path().string());
        TIniConfiguration caseStore;
        // storedAs writes under a different spelling, so reading c.key tests the lookup that
        // ignores case.
        if (c.stored) caseStore.setConfig(c.storedAs ? c.storedAs : c.key, *c.stored);
        EXPECT_EQ(caseStore.getConfig(c.key), c.expected) << c.what;
    }
}

TEST_F(IniConfiguration, yesNoKeysAreIntegers)
{
    store.setConfigBool("show/CM5", true);
    EXPECT_EQ(readFileBytes(file), "[Config]\nshow/CM5=1\n");
    EXPECT_TRUE(store.getConfigBool("show/CM5"));
    store.setConfigBool("show/CM5", false);
    EXPECT_EQ(store.getConfig("show/CM5"), "0");
    EXPECT_FALSE(store.getConfigBool("show/CM5"));

    struct Case { const char* stored; bool expected; };
    // Any whole number other than zero is true, even with blanks around it. Words, trailing
    // letters, the empty text and 99999999999 all read as false.
    for (const Case& c : {Case{"2", true}, Case{"-1", true}, Case{" 1 ", true}, Case{"yes", false},
                          Case{"0", false}, Case{"", false}, Case{"1x", false}, Case{"99999999999", false}}) {
        store.setConfig("show/CM5", c.stored);
        EXPECT_EQ(store.getConfigBool("show/CM5"), c.expected) << '"' << c.stored << '"';
    }
    EXPECT_FALSE(store.getConfigBool("missing/key"));
    EXPECT_FALSE(store.getConfigBool("filter/baseline")) << "defaults play no part for yes/no keys";
}

TEST_F(IniConfiguration, nothingIsCached)
{
    // A second store on the same file: since nothing is cached, a write through one store is seen
    // through the other at once.
    TIniConfiguration other;
    store.setConfig("adquisition/source", "DEMO");
    EXPECT_EQ(other.getConfig("adquisition/source"), "DEMO");
    other.setConfig("Adquisition/Source", "USB");
    EXPECT_EQ(store.getConfig("adquisition/source"), "USB");
    // A write under a different spelling replaces the value on the existing line but keeps the
    // name as first written.
    EXPECT_EQ(readFileBytes(file), "[Config]\nadquisition/source=USB\n") << "the stored spelling stays";
    EXPECT_EQ(store.getDefaultConfig("process/STCalc"), "manual");
    EXPECT_EQ(store.getDefaultConfig("nothing"), "");
}

TEST(IniPaths, configHomeFollowsXdgOrHome)
{
    TTempDir dir;
    {
        TConfigHome home(dir.path().string());
        // The leading "Software" part is dropped, the last part becomes the .ini file name, and
        // the parts between become folders.
        EXPECT_EQ(TIniFile::pathForRegistryKey("Software\\Quorix\\Orvanta Zurizarozu"),
                  dir.path() / "Quorix" / "Orvanta Zurizarozu.ini");
    }
    {
        // With a relative XDG_CONFIG_HOME, the path falls back to $HOME/.config.
        TConfigHome relative("relative/folder");  // not absolute: ignored, as the XDG rules say
        const char* homeEnv = std::getenv("HOME");
        ASSERT_NE(homeEnv, nullptr);
        EXPECT_EQ(TIniFile::pathForRegistryKey("Software\\Quorix\\Orvanta Zurizarozu\\DB"),
                  std::filesystem::path(homeEnv) / ".config" / "Quorix" / "Orvanta Zurizarozu" / "DB.ini");
    }
}

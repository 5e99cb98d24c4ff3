// The configuration dialogs: each reads its keys when shown, writes them
// only through Aceptar after validating, and Cancelar writes nothing.
#include "ShellFixture.h"

#include "app/ConfigDialogs.h"
#include "app/TFormColorCodeConfig.h"
#include "support/SmallDisk.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>

#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <map>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Gives each test its own empty folder database, whose settings file is DB.ini in the temporary
// folder, installed as the global ErgoDatabase. Message boxes and dialogs opened by the forms are
// answered by the scripted members instead of a user.
class ConfigDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(temp.file("db"));
        db = std::make_unique<TVclErgoDatabase>(temp.file("db"), std::make_unique<TIniConfiguration>(iniPath()));
        // TearDown resets the global before the fixture's unique_ptr frees the database, so the
        // global never points at a destroyed object.
        ErgoDatabase = db.get();
    }
    void TearDown() override { ErgoDatabase = nullptr; }
    std::string iniPath() const { return temp.file("DB.ini"); }
    // Returns an empty string while the file does not exist yet, so a before/after comparison also
    // catches a file being created where there was none.
    std::string iniBytes() const
    {
        return std::filesystem::exists(iniPath()) ? readFileBytes(iniPath()) : std::string();
    }
    std::string key(const char* name) { return db->getConfig(name); }
    template <typename T>
    T* child(QWidget& w, const char* name)
    {
        // EXPECT_NE records a non-fatal failure naming the missing widget, and the test continues.
        T* c = w.findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Shows the dialog, lets the step change it and presses the button.
    void run(QDialog& d, const std::function<void()>& step, const char* button)
    {
        // The dialog is shown before the step because, per this file's rules, it reads its keys
        // when shown; the step then edits what was loaded. Hiding it afterwards lets the same
        // object be run again later in a test.
        d.show();
        step();
        child<QPushButton>(d, button)->click();
        d.hide();
    }

    TTempDir temp;
    std::unique_ptr<TVclErgoDatabase> db;
    TScriptedMessages messages;
    TScriptedDialogs dialogs;
};

}  // namespace

TEST_F(ConfigDialogs, everyDialog_cancelWritesNothing)
{
    // Writing one key first makes the settings file exist with content, so the byte comparison
    // after the cancels checks a real file.
    db->setConfig("adquisition/source", "usb");
    const std::string before = iniBytes();
    TFormSourceConfig source(nullptr);
    TFormFilterConfig filters(nullptr);
    TFormSTCalcConfig st(nullptr);
    TFormControllerConfig controller(nullptr);
    TFormWorkingUnitsConfig units(nullptr);
    TFormLanguageConfig language(nullptr);
    run(source, [&] { source.rbDemo->setChecked(true); source.cbCM5->setChecked(true); }, "btCancel");
    run(filters, [&] { filters.checkFilter->setChecked(false); }, "btCancel");
    run(st, [&] { st.rbAuto->setChecked(true); }, "btCancel");
    run(controller, [&] { controller.rbAutomatic->click(); }, "btCancel");
    run(units, [&] { units.rbSpeedMPH->setChecked(true); }, "btCancel");
    run(language, [&] { language.cbAppLanguage->setCurrentIndex(language.cbAppLanguage->count() - 1); }, "btCancel");
    EXPECT_EQ(iniBytes(), before);
}

// With the settings file on a full disk, each dialog's Aceptar says why
// nothing was saved, in the operator's words, and stays open with what was
// chosen; nothing goes through Qt's frames (left half done by an error),
// and the file is as it was.
TEST_F(ConfigDialogs, everyDialog_aSettingsFileOnAFullDiskIsSaidAndTheDialogStaysOpen)
{
    // The mount needs root; without it the test is skipped rather than failed.
    TSmallDisk disk(temp.file("small"), "size=1m");
    if (!disk.mounted()) GTEST_SKIP() << "left out: no tmpfs could be mounted (it needs root)";
    const std::string ini = (disk.folder() / "DB.ini").string();
    // The global is cleared before the old database is destroyed, and reinstalled once the new
    // one, whose settings file lives on the small disk, exists.
    ErgoDatabase = nullptr;
    db.reset();
    db = std::make_unique<TVclErgoDatabase>(temp.file("db"), std::make_unique<TIniConfiguration>(ini));
    ErgoDatabase = db.get();
    // These keys are written while the disk still has room, so the snapshot is a real file with
    // content.
    db->setConfig("controller/type", "simTreadmill");
    db->setConfig("controller/port", "/dev/ttyS0");
    const std::string before = readFileBytes(ini);
    disk.fillBytes();
    // The message expected after each OK, ending with the small disk's folder path.
    const QString said = QString::fromUtf8("No se guardaron los cambios: el disco está lleno, no se puede grabar en la "
                                           "carpeta ") +
                         QString::fromStdString(disk.folder().string());
    TFormSourceConfig source(nullptr);
    TFormFilterConfig filters(nullptr);
    TFormSTCalcConfig st(nullptr);
    TFormControllerConfig controller(nullptr);
    TFormWorkingUnitsConfig units(nullptr);
    TFormLanguageConfig language(nullptr);
    // Each case pairs a dialog with one change, so every form is tried with something to save.
    const struct {
        const char* dialog;
        QDialog& d;
        std::function<void()> choose;
    } cases[] = {
        {"source", source, [&] { source.rbDemo->setChecked(true); }},
        {"filters", filters, [&] { filters.checkBaseline->setChecked(false); }},
        {"ST", st, [&] { st.rbManual->setChecked(true); }},
        {"controller", controller, [&] { controller.rbManual->click(); }},
        {"units", units, [&] { units.rbSpeedMPH->setChecked(true); }},
        {"language", language, [&] { language.cbAppLanguage->setCurrentIndex(language.cbAppLanguage->count() - 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        // Cleared for each case, so each one must produce exactly one message by itself.
        messages.clear();
        c.d.show();
        c.choose();
        // A throw escaping the click would pass through Qt's event handling; the test requires the
        // dialog to handle the full disk itself.
        EXPECT_NO_THROW(child<QPushButton>(c.d, "btOK")->click());
        EXPECT_EQ(messages.texts(), QStringList{said});
        // An accepted dialog would close, so still being visible shows OK was refused and the
        // choice is kept.
        EXPECT_TRUE(c.d.isVisible()) << "still open";
        c.d.hide();
    }
    EXPECT_EQ(readFileBytes(ini), before);
}

TEST_F(ConfigDialogs, source_readsAnyCaseWritesCanonicalWordsAndRefusesNoChoice)
{
    TFormSourceConfig source(nullptr);
    // With no key stored, no radio button is set, so OK is refused with a message and the key
    // stays empty.
    run(source, [] {}, "btOK");
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Debe seleccionar el dispositivo de adquisición.")});
    EXPECT_EQ(key("adquisition/source"), "");
    // The lower-case "usb" must still select the USB radio, and the value is written back as
    // "USB".
    db->setConfig("adquisition/source", "usb");
    run(source, [&] {
        EXPECT_TRUE(source.rbUSBPort->isChecked());
        source.cbCM5->setChecked(true);
    }, "btOK");
    EXPECT_EQ(key("adquisition/source"), "USB");
    EXPECT_TRUE(db->getConfigBool("show/CM5"));
}

TEST_F(ConfigDialogs, filters_defaultsShowBothTickedAnd50HzAndValidateBeforeWriting)
{
    TFormFilterConfig filters(nullptr);
    // With no keys stored, both boxes are ticked and the 50 Hz notch is selected.
    run(filters, [&] {
        EXPECT_TRUE(filters.checkBaseline->isChecked());
        EXPECT_TRUE(filters.checkFilter->isChecked());
        EXPECT_TRUE(filters.rbNotch50hz->isChecked());
        filters.rbLowpass35hz->setChecked(true);
        filters.checkBaseline->setChecked(false);
    }, "btOK");
    EXPECT_EQ(key("filter/noise"), "lowpass35hz");
    EXPECT_EQ(key("filter/baseline"), "no");

    // With "no" stored, the filter box opens unticked and its type buttons disabled; OK keeps
    // "no".
    db->setConfig("filter/noise", "no");
    run(filters, [&] {
        EXPECT_FALSE(filters.checkFilter->isChecked());
        EXPECT_FALSE(filters.rbNotch60hz->isEnabled());
    }, "btOK");
    EXPECT_EQ(key("filter/noise"), "no");

    // A filter ticked with no type chosen is refused before anything is
    // written, the baseline key included.
    TFormFilterConfig fresh(nullptr);
    // The baseline is stored as "no" so that ticking it would change the file; the unchanged bytes
    // prove the refusal wrote nothing, the baseline included.
    db->setConfig("filter/baseline", "no");
    const std::string before = iniBytes();
    run(fresh, [&] {
        fresh.checkBaseline->setChecked(true);
        fresh.checkFilter->setChecked(true);
    }, "btOK");
    EXPECT_EQ(messages.texts().back(), "Debe seleccionar un tipo de filtro");
    EXPECT_EQ(iniBytes(), before);
    EXPECT_NE(fresh.result(), QDialog::Accepted);
}

TEST_F(ConfigDialogs, stCalc_storesTheFixedWord)
{
    // Upper-case "AUTO" must still select the automatic radio.
    db->setConfig("process/STCalc", "AUTO");
    TFormSTCalcConfig st(nullptr);
    run(st, [&] {
        EXPECT_TRUE(st.rbAuto->isChecked());
        st.rbManual->setChecked(true);
    }, "btOK");
    EXPECT_EQ(key("process/STCalc"), "manual");
}

TEST_F(ConfigDialogs, controller_manualAutomaticAndAStoredTypeInOtherCase)
{
    TFormControllerConfig controller(nullptr);
    // With no keys stored, manual control is chosen and the equipment list is disabled; OK writes
    // both keys empty.
    run(controller, [&] {
        EXPECT_TRUE(controller.rbManual->isChecked());
        EXPECT_FALSE(controller.cbControllerName->isEnabled());
    }, "btOK");
    EXPECT_EQ(key("controller/type"), "");
    EXPECT_EQ(key("controller/port"), "");

    // Upper-case type and port must still match the list entries: index 1 is selected, and the
    // port is shown and written back in its listed case.
    db->setConfig("controller/type", "SIMERGOMETER");
    db->setConfig("controller/port", "/DEV/TTYUSB0");
    run(controller, [&] {
        EXPECT_TRUE(controller.rbAutomatic->isChecked());
        EXPECT_EQ(controller.cbControllerName->currentIndex(), 1);
        EXPECT_EQ(controller.cbControllerPort->currentText(), "/dev/ttyUSB0");
    }, "btOK");
    EXPECT_EQ(key("controller/type"), "simErgometer");
    EXPECT_EQ(key("controller/port"), "/dev/ttyUSB0");
}

TEST_F(ConfigDialogs, controller_withAnEmptyListRefusesAutomaticControl)
{
    const char* const names[] = {"simTreadmill/Cinta simulada", nullptr};
    const char* const noPorts[] = {nullptr};
    // This constructor takes the equipment and port lists in place of the built-in ones: one
    // equipment and no ports. The stored type "old" is in neither list.
    TFormControllerConfig controller(nullptr, names, noPorts);
    db->setConfig("controller/type", "old");
    const std::string before = iniBytes();
    run(controller, [&] { controller.rbAutomatic->click(); }, "btOK");
    EXPECT_EQ(messages.texts(), QStringList{"Debe seleccionar un equipo de zurizarozu."});
    EXPECT_EQ(iniBytes(), before);
}

TEST_F(ConfigDialogs, units_defaultsCapitalsAndAnUnknownWorkload)
{
    TFormWorkingUnitsConfig units(nullptr);
    // With no keys stored, km/h and kgm/min are selected.
    run(units, [&] {
        EXPECT_TRUE(units.rbSpeedKMH->isChecked());
        EXPECT_TRUE(units.rbWorkloadKGMMIN->isChecked());
    }, "btCancel");
    // "KM/H" is recognised and written back in lower case; "lbs" matches no button, so OK names
    // the invalid key.
    db->setConfig("workingUnits/treadmillSpeed", "KM/H");
    db->setConfig("workingUnits/ergometerWorkload", "lbs");
    TFormWorkingUnitsConfig fresh(nullptr);
    run(fresh, [] {}, "btOK");
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Valor de configuración workingUnits/ergometerWorkload inválido")});
    EXPECT_EQ(key("workingUnits/treadmillSpeed"), "km/h");
    EXPECT_EQ(key("workingUnits/ergometerWorkload"), "lbs");  // nothing chosen, nothing written
}

TEST_F(ConfigDialogs, language_listsSystemDefaultThenCataloguesAndStoresCodes)
{
    TFormLanguageConfig language(nullptr);
    // Index 0 is the empty code, labelled as the system default, followed by the catalogued
    // languages.
    ASSERT_GE(language.appLanguageCodes.size(), 2);
    EXPECT_EQ(language.appLanguageCodes[0], "");
    EXPECT_TRUE(language.appLanguageCodes.contains("es"));
    EXPECT_EQ(language.cbAppLanguage->itemText(0), "(predeterminado del sistema)");
    // The stored "ES" must select "es". With no report key stored, the report list stays on index
    // 0, which is written as the empty code.
    db->setConfig("language/application", "ES");
    run(language, [&] {
        EXPECT_EQ(language.appLanguageCodes[language.cbAppLanguage->currentIndex()], "es");
        EXPECT_EQ(language.cbReportLanguage->currentIndex(), 0);
    }, "btOK");
    EXPECT_EQ(key("language/application"), "es");
    EXPECT_EQ(key("language/report"), "");
}

TEST_F(ConfigDialogs, colours_anUnknownGroupFallsBackToDefaultAndCancelRestoresColours)
{
    // A group name that does not exist makes the dialog fall back to "default".
    db->setConfig("colorGroup/name", "no existe");
    EcgColorData* group = db->getColorGroup("default");
    ASSERT_NE(group, nullptr);
    // group points at the same data the dialog edits, so colour changes show through it
    // immediately.
    const std::string normal = group->colorClass.value("Normal");
    {
        TFormColorCodeConfig colours(nullptr);
        colours.show();
        EXPECT_EQ(colours.cbGroupName->currentText(), "default");
        EXPECT_GT(colours.listColors1->count(), 0);
        colours.PageControl1->setCurrentIndex(2);
        colours.listColors3->setCurrentRow(0);
        // Scripted answer for the next dialog: it sets red and accepts without a user.
        dialogs.expect([](QDialog& d) {
            static_cast<QColorDialog&>(d).setCurrentColor(QColor(255, 0, 0));
            return int(QDialog::Accepted);
        });
        colours.btChangeColor->click();
        // The change is already in the group in memory before OK or Cancel.
        EXPECT_EQ(group->colorClass.value("Normal"), "255");
        colours.btCancel->click();
    }
    // Cancel puts back the colour that was there before the dialog opened and leaves the group
    // name key as it was.
    EXPECT_EQ(group->colorClass.value("Normal"), normal);
    EXPECT_EQ(key("colorGroup/name"), "no existe");

    TFormColorCodeConfig colours(nullptr);
    colours.show();
    colours.PageControl1->setCurrentIndex(2);
    colours.listColors3->setCurrentRow(0);
    dialogs.expect([](QDialog& d) {
        static_cast<QColorDialog&>(d).setCurrentColor(QColor(255, 0, 0));
        return int(QDialog::Accepted);
    });
    colours.btChangeColor->click();
    colours.btOK->click();
    EXPECT_EQ(key("colorGroup/name"), "default");
    // A second database read from the same folder and file proves both the colour and the group
    // name reached the disk.
    TVclErgoDatabase reread(temp.file("db"), std::make_unique<TIniConfiguration>(iniPath()));
    EXPECT_EQ(reread.getColorGroup("default")->colorClass.value("Normal"), "255");
}

namespace {

// Runs save in a child process that kills itself with SIGKILL the moment
// the settings file's folder sees the event: the first temporary file made,
// or the file first replaced. Answers whether the kill came.
bool killedWhileSaving(const std::string& folder, uint32_t event, const std::function<void()>& save)
{
    // The child is a copy of this process, so whatever its save changes in memory is discarded
    // when it dies; the parent only reads the files afterwards.
    const pid_t child = ::fork();
    if (child == 0) {
        const int watch = ::inotify_init1(IN_CLOEXEC);
        // Exit code 4 marks a failed inotify setup. Because that is not a signal, the function
        // answers false and the caller's ASSERT fails.
        if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), event) < 0) ::_exit(4);
        std::thread([watch] {
            alignas(inotify_event) char buffer[4096];
            for (;;) {
                const ssize_t got = ::read(watch, buffer, sizeof buffer);
                for (ssize_t at = 0; at < got;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                    const std::string_view name = e->len > 0 ? std::string_view(e->name) : std::string_view();
                    // The watched event for either DB.ini or a temporary file named
                    // "DB.ini.tmp..." triggers the kill.
                    if (name == "DB.ini" || name.starts_with("DB.ini.tmp")) ::kill(::getpid(), SIGKILL);
                    // Each record is a fixed header followed by a name of e->len bytes, so the
                    // next one starts after both.
                    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                }
            }
        }).detach();
        // The save runs on the child's main thread while the watcher thread waits for the event.
        save();
        ::sleep(5);  // the kill is on its way
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only death by SIGKILL counts; reaching _exit(3) means the event never came during the save.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace

// Every dialog whose OK sets two keys, killed while it saves them: at the
// first temporary file of the settings file, or right after the file is
// first replaced. The next start's store reads the keys all as they were or
// all as chosen (the report's language never new beside the program's old
// one), and finds no temporary file a kill left in its folder.
TEST_F(ConfigDialogs, okKilledWhileSaving_leavesTheKeysAllOldOrAllNew)
{
    using TKeys = std::vector<std::pair<const char*, const char*>>;
    struct TCase {
        const char* name;
        // Both lists name the same two keys in the same order; the comparison below relies on
        // that.
        TKeys before, chosen;
        std::function<void()> ok;
    } cases[] = {
        {"language", {{"language/application", "es"}, {"language/report", "es"}},
         {{"language/application", ""}, {"language/report", ""}},
         [&] {
             TFormLanguageConfig d(nullptr);
             run(d, [&] { d.cbAppLanguage->setCurrentIndex(0); d.cbReportLanguage->setCurrentIndex(0); }, "btOK");
         }},
        {"filters", {{"filter/baseline", "no"}, {"filter/noise", "no"}},
         {{"filter/baseline", "yes"}, {"filter/noise", "lowpass35hz"}},
         [&] {
             TFormFilterConfig d(nullptr);
             run(d, [&] {
                 d.checkBaseline->setChecked(true);
                 d.checkFilter->click();
                 d.rbLowpass35hz->setChecked(true);
             }, "btOK");
         }},
        {"device", {{"adquisition/source", "USB"}, {"show/CM5", "0"}},
         {{"adquisition/source", "DEMO"}, {"show/CM5", "1"}},
         [&] {
             TFormSourceConfig d(nullptr);
             run(d, [&] { d.rbDemo->setChecked(true); d.cbCM5->setChecked(true); }, "btOK");
         }},
        {"equipment", {{"controller/type", "simErgometer"}, {"controller/port", "/dev/ttyUSB0"}},
         {{"controller/type", ""}, {"controller/port", ""}},
         [&] {
             TFormControllerConfig d(nullptr);
             run(d, [&] { d.rbManual->click(); }, "btOK");
         }},
        {"units", {{"workingUnits/treadmillSpeed", "km/h"}, {"workingUnits/ergometerWorkload", "watts"}},
         {{"workingUnits/treadmillSpeed", "mph"}, {"workingUnits/ergometerWorkload", "kgm/min"}},
         [&] {
             TFormWorkingUnitsConfig d(nullptr);
             run(d, [&] { d.rbSpeedMPH->setChecked(true); d.rbWorkloadKGMMIN->setChecked(true); }, "btOK");
         }},
    };
    // IN_CREATE fires when a temporary file is made, and IN_MOVED_TO when a file is renamed into
    // place.
    const std::pair<uint32_t, const char*> moments[] = {{IN_CREATE, "at the first temporary file"},
                                                        {IN_MOVED_TO, "after the first replacement"}};
    // The settings file sits directly in this folder, so both the watch and the listing below
    // cover it.
    const std::string folder = temp.path().string();
    for (const TCase& c : cases) {
        for (const auto& [event, moment] : moments) {
            SCOPED_TRACE(std::string(c.name) + ", killed " + moment);
            // The parent restores the old values before every kill, because the previous run may
            // have left the chosen ones.
            for (const auto& [name, value] : c.before) db->setConfig(name, value);
            ASSERT_TRUE(killedWhileSaving(folder, event, c.ok));

            // A new store is opened before the file is read and the folder listed, as the next
            // start would do, so the checks see the folder afterwards.
            TIniConfiguration fresh(iniPath());
            const TIniFile file(iniPath());
            std::vector<std::string> values;
            for (const auto& entry : c.before) {
                // A missing key reads as "?", which matches neither list, so a lost key fails the
                // check.
                values.push_back(file.readValue(TIniConfiguration::section, entry.first).value_or("?"));
            }
            const auto same = [&](const TKeys& expected) {
                for (size_t i = 0; i < expected.size(); ++i)
                    if (values[i] != expected[i].second) return false;
                return true;
            };
            // The values must match one list in full; for example, a new report language beside
            // the old application language matches neither.
            EXPECT_TRUE(same(c.before) || same(c.chosen)) << "stored: " << values[0] << " / " << values[1];
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                // Any name containing ".tmp" left in the folder counts as debris from the kill.
                EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
            }
        }
    }
}


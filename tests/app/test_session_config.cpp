// The session screen's display settings: presets, templates and what
// "Aplicar" does to the manager and the two monitors.
#include "app/TSessionConfig.h"
#include "DemoStudy.h"
#include "displays/TSignalMonitorDisplay.h"
#include "engine/TErgoManager.h"
#include "engine/TErgoProtocol.h"
#include "engine/TSimRealTimeSourceDouble.h"
#include "platform/qt/TQtUiHandOver.h"
#include "study/TErgoStudy.h"
#include "support/Built.h"
#include "support/RecordingSummary.h"
#include "support/qt/TTestDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// Fixture that builds a study from the demo recording's summary, a simulated live source over that
// recording, a manager on the source, and two monitor displays that both show the manager's
// signal, so a test can check what the settings dialog applies to each.
class SessionConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_BUILT(demoRecordingPath());
        uihandover::install(&handOver);
        StudySummary summary = recordingSummary();
        study = db->createStudy(&summary);
        source = std::make_unique<TSimRealTimeSourceDouble>(demoRecordingPath().c_str(), 13, 250, 2.0, 2, 10, 0);
        manager = std::make_unique<TErgoManager>(source.get(), study, &protocol, nullptr);
        // Both columns show the same live signal, so a lead hidden or blanked by the dialog can be
        // checked on each monitor separately.
        for (auto* m : {&column1, &column2}) {
            m->setSignal(manager->getSignal());
            m->show();
        }
    }
    void TearDown() override
    {
        // The manager was built with the study pointer, so it is destroyed before the study is
        // closed.
        manager.reset();
        if (study != nullptr) db->closeStudy(study);
        uihandover::install(nullptr);
    }
    // findChild returns nullptr when no QCheckBox has that object name.
    QCheckBox* box(QDialog& d, const char* name) { return d.findChild<QCheckBox*>(name); }

    TTestDatabase db;
    TQtUiHandOver handOver;
    TErgoStudy* study = nullptr;
    TErgoProtocol protocol;
    std::unique_ptr<TSimRealTimeSourceDouble> source;
    std::unique_ptr<TErgoManager> manager;
    TSignalMonitorDisplay column1, column2;
};

}  // namespace

TEST(SessionConfigPresets, leadsOfEachPreset)
{
    // The first argument picks the preset and the second says whether CM5 is shown; index 12 is
    // CM5, as the message below states.
    const auto all = TSessionConfig::presetLeads(0, false);
    EXPECT_FALSE(all[12]) << "CM5 only when it is shown";
    EXPECT_TRUE(TSessionConfig::presetLeads(0, true)[12]);
    int checked = 0;
    for (bool on : TSessionConfig::presetLeads(6, true)) checked += on;
    EXPECT_EQ(checked, 3);
    EXPECT_TRUE(TSessionConfig::presetLeads(6, true)[9]);
    for (bool on : TSessionConfig::presetLeads(7, true)) EXPECT_FALSE(on);
}

TEST_F(SessionConfig, disabledLeadIsBlankedAndHiddenInBothColumns)
{
    TSessionConfig form(nullptr, manager.get(), &column1, &column2);
    form.show();
    // Checking a lead's "ch_" box disables its boxes for both monitors; V2 is lead index 7 in the
    // checks after the click.
    box(form, "ch_V2")->setChecked(true);
    EXPECT_FALSE(box(form, "v1_V2")->isEnabled());
    EXPECT_FALSE(box(form, "v2_V2")->isEnabled());
    form.findChild<QPushButton*>("Button1")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_NE(manager->getClearLeads()[7], 0);
    EXPECT_FALSE(column1.getVisibleChannel(7));
    EXPECT_FALSE(column2.getVisibleChannel(7));
    EXPECT_TRUE(column1.getVisibleChannel(1));
}

TEST_F(SessionConfig, templatesFillTheBoxesAndCancelAppliesNothing)
{
    AcqTemplateData limbs;
    limbs.name = "Miembros";
    for (int i = 0; i < 6; ++i) limbs.showLead1[static_cast<size_t>(i)] = true;
    limbs.clearLead[12] = true;
    limbs.useMonitor2 = false;
    // Templates are read when the form is built, so they are stored before the form is
    // constructed.
    db->acqTemplates = {limbs};
    TSessionConfig form(nullptr, manager.get(), &column1, &column2);
    form.show();
    auto* templates = form.findChild<QComboBox*>("cbTemplates");
    EXPECT_FALSE(templates->isEditable());
    // Index 0 fills the boxes from "Miembros": the first six leads shown, CM5 blanked, and a
    // single panel because useMonitor2 is false.
    templates->activated(0);
    EXPECT_TRUE(box(form, "v1_aVF")->isChecked());
    EXPECT_FALSE(box(form, "v1_V1")->isChecked());
    EXPECT_TRUE(box(form, "ch_CM5")->isChecked());
    EXPECT_FALSE(form.findChild<QToolButton*>("sbTwoPanels")->isChecked());
    // No template at that index: nothing happens.
    templates->activated(5);
    templates->activated(-1);
    // Rejecting applies nothing, so CM5 stays unblanked and channel 8 stays visible even though
    // the template changed the boxes.
    form.reject();
    EXPECT_EQ(manager->getClearLeads()[12], 0);
    EXPECT_TRUE(column1.getVisibleChannel(8));
}

TEST(SessionConfigConstruction, plainConstructorIsRefused)
{
    // The constructor that takes only a parent throws std::logic_error.
    EXPECT_THROW(TSessionConfig form(nullptr), std::logic_error);
}

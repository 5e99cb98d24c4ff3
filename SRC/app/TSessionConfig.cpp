/*
 * Builds and runs the screen-configuration dialog: three columns of thirteen lead boxes (blanked
 * leads, monitor column 1, monitor column 2), each with an eight-item presets menu, plus a
 * template list. build lays out the widgets once, and translate sets their texts. showEvent
 * reloads every box from the manager, the two monitors and the database's acquisition templates
 * each time the dialog opens, and button1Click writes them back. A checked box in the blanked
 * column greys that lead out in both monitor columns, and a blanked lead is never sent to a
 * monitor as visible.
 */
#include "app/TSessionConfig.h"

#include "displays/TSignalMonitorDisplay.h"
#include "engine/TErgoManager.h"
#include "platform/qt/QtText.h"
#include "study/TErgoDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Object names of the boxes, in lead order (also their tags).
const char* const kLeadIds[TSessionConfig::kLeads] = {"I",  "II", "III", "aVR", "aVL", "aVF", "V1",
                                                      "V2", "V3", "V4",  "V5",  "V6",  "CM5"};
// These three tables are indexed by the TPanel values: 0 blanked, 1 column 1, 2 column 2.
const char* const kPrefixes[3] = {"ch_", "v1_", "v2_"};
// The Spanish texts are the keys qtr translates in translate.
const char* const kGroupTitles[3] = {"Canales deshabilitados", "Visor Columna 1", "Visor Columna 2"};
const char* const kPanelNames[3] = {"pnlHabilitados", "pnlColumna1", "pnlColumna2"};
// Captions in the order presetLeads numbers its positions 0 to 7; "Ninguno" (7) falls to
// presetLeads' default and clears every box.
const char* const kPresetCaptions[8] = {"Todos",     "I, II, III, aVR, aVL, AVF", "I, II, III",
                                        "aVR, aVL, aVF", "V1, V2, V3, V4, V5, V6", "V1, V2, V3",
                                        "V4, V5, V6", "Ninguno"};
// Index of "CM5" in kLeadIds, the last of the thirteen.
constexpr int kCM5 = 12;

}  // namespace

TSessionConfig::TSessionConfig(QWidget* owner) : QDialog(owner)
{
    // The dialog has no use without a manager and its monitors, so this constructor always throws.
    throw std::logic_error("no debe invocarse este constructor");
}

TSessionConfig::TSessionConfig(QWidget* owner, TErgoManager* manager, TSignalMonitorDisplay* column1,
                               TSignalMonitorDisplay* column2)
    : QDialog(owner), manager(manager), column1(column1), column2(column2)
{
    // build must come first: translate sets texts on the widgets it creates.
    build();
    translate();
    // Two-panel toggle starts on only when a second monitor exists and is visible.
    sbTwoPanels->setChecked(column2 != nullptr && column2->isVisible());
}

void TSessionConfig::build()
{
    setObjectName("SessionConfig");
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    for (int g = 0; g < 3; ++g) {
        groups[g] = new QGroupBox(this);
        auto* layout = new QVBoxLayout(groups[g]);
        auto* panel = new QWidget(groups[g]);
        panel->setObjectName(kPanelNames[g]);
        auto* grid = new QGridLayout(panel);
        for (int lead = 0; lead < kLeads; ++lead) {
            auto* box = new QCheckBox(QString::fromLatin1(kLeadIds[lead]), panel);
            box->setObjectName(QString(kPrefixes[g]) + kLeadIds[lead]);
            // Seven rows per grid column: leads 0 to 6 fill the first column, 7 to 12 the second;
            // lead 9 (V4) lands at row 2, column 1.
            grid->addWidget(box, lead % 7, lead / 7);
            boxes[g][lead] = box;
            // Only blanked-column boxes react, to grey out the lead in the two monitor columns.
            if (g == DISABLED) connect(box, &QCheckBox::toggled, this, [this, lead] { chIClick(lead); });
        }
        layout->addWidget(panel);
        shortcuts[g] = new QToolButton(groups[g]);
        shortcuts[g]->setObjectName(QString("ToolButton%1").arg(g + 1));
        shortcuts[g]->setPopupMode(QToolButton::InstantPopup);
        menus[g] = new QMenu(shortcuts[g]);
        menus[g]->setObjectName(QString("PopupMenu%1").arg(g + 1));
        // Eight items with no text yet; translate gives them kPresetCaptions in the same order.
        for (int p = 0; p < 8; ++p) {
            QAction* item = menus[g]->addAction(QString());
            connect(item, &QAction::triggered, this, [this, g, p] { applyPreset(g, p); });
        }
        shortcuts[g]->setMenu(menus[g]);
        layout->addWidget(shortcuts[g]);
        columns->addWidget(groups[g]);
        // The toggle sits in the layout between the column 1 and column 2 groups.
        if (g == COLUMN1) {
            sbTwoPanels = new QToolButton(this);
            sbTwoPanels->setObjectName("sbTwoPanels");
            sbTwoPanels->setCheckable(true);
            sbTwoPanels->setText(">|");
            connect(sbTwoPanels, &QToolButton::clicked, this, &TSessionConfig::sbTwoPanelsClick);
            columns->addWidget(sbTwoPanels);
        }
    }
    outer->addLayout(columns);
    auto* bottom = new QHBoxLayout;
    Label1 = new QLabel(this);
    cbTemplates = new QComboBox(this);
    cbTemplates->setObjectName("cbTemplates");
    // A list to choose from, never a text to type: a name that matches no
    // template cannot reach the template lookup.
    cbTemplates->setEditable(false);
    cbTemplates->setMinimumWidth(200);
    connect(cbTemplates, &QComboBox::activated, this, &TSessionConfig::cbTemplatesChange);
    bottom->addWidget(Label1);
    bottom->addWidget(cbTemplates);
    bottom->addStretch();
    Button1 = new QPushButton(this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName("btCancel");
    connect(Button1, &QPushButton::clicked, this, &TSessionConfig::button1Click);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(Button1);
    bottom->addWidget(btCancel);
    outer->addLayout(bottom);
}

void TSessionConfig::translate()
{
    setWindowTitle(qtr("Configuración de pantalla"));
    for (int g = 0; g < 3; ++g) {
        groups[g]->setTitle(qtr(kGroupTitles[g]));
        shortcuts[g]->setText(qtr("Atajos..."));
        const QList<QAction*> items = menus[g]->actions();
        for (int p = 0; p < items.size(); ++p) items[p]->setText(qtr(kPresetCaptions[p]));
    }
    Label1->setText(qtr("Nombre del modelo:"));
    Button1->setText(qtr("Aplicar"));
    btCancel->setText(qtr("&Cancela"));
}

void TSessionConfig::setShowCM5(bool show)
{
    for (int g = 0; g < 3; ++g) boxes[g][kCM5]->setVisible(show);
}

std::array<bool, TSessionConfig::kLeads> TSessionConfig::presetLeads(int position, bool withCM5)
{
    // All leads start off; range marks both ends inclusive, so position 4 marks leads 6 to 11 (V1
    // to V6). CM5 is marked only by position 0 with withCM5.
    std::array<bool, kLeads> on{};
    auto range = [&](int from, int to) {
        for (int i = from; i <= to; ++i) on[static_cast<size_t>(i)] = true;
    };
    switch (position) {
    case 0:
        range(0, 11);
        on[kCM5] = withCM5;
        break;
    case 1: range(0, 5); break;
    case 2: range(0, 2); break;
    case 3: range(3, 5); break;
    case 4: range(6, 11); break;
    case 5: range(6, 8); break;
    case 6: range(9, 11); break;
    default: break;
    }
    return on;
}

void TSessionConfig::showEvent(QShowEvent* event)
{
    // One char per lead, nonzero meaning blanked; with no manager every lead starts unblanked.
    const char* cleared = manager != nullptr ? manager->getClearLeads() : nullptr;
    for (int lead = 0; lead < kLeads; ++lead) {
        boxes[DISABLED][lead]->setChecked(cleared != nullptr && cleared[lead] != 0);
        // Called explicitly because setChecked with an unchanged value emits no toggled signal,
        // which would leave the column boxes' enabled state stale.
        chIClick(lead);
        boxes[COLUMN1][lead]->setChecked(column1 != nullptr && column1->getVisibleChannel(lead));
        boxes[COLUMN2][lead]->setChecked(column2 != nullptr && column2->getVisibleChannel(lead));
    }
    // Rebuilt on every show; a template flagged selected becomes current, the last one if several
    // are. setCurrentIndex emits no activated signal, so the boxes are not overwritten here.
    cbTemplates->clear();
    if (ErgoDatabase != nullptr) {
        for (const AcqTemplateData& t : ErgoDatabase->acqTemplates) {
            cbTemplates->addItem(qtr(t.name.c_str()));
            if (t.selected) cbTemplates->setCurrentIndex(cbTemplates->count() - 1);
        }
    }
    QDialog::showEvent(event);
}

void TSessionConfig::chIClick(int lead)
{
    const bool enabled = !boxes[DISABLED][lead]->isChecked();
    boxes[COLUMN1][lead]->setEnabled(enabled);
    boxes[COLUMN2][lead]->setEnabled(enabled);
}

void TSessionConfig::sbTwoPanelsClick()
{
    // A column 2 box is enabled only while its lead is not blanked and the two-panel toggle is on.
    for (int lead = 0; lead < kLeads; ++lead)
        boxes[COLUMN2][lead]->setEnabled(!boxes[DISABLED][lead]->isChecked() && sbTwoPanels->isChecked());
}

void TSessionConfig::applyPreset(int panel, int position)
{
    const std::array<bool, kLeads> on = presetLeads(position, !boxes[DISABLED][kCM5]->isHidden());
    for (int lead = 0; lead < kLeads; ++lead) boxes[panel][lead]->setChecked(on[static_cast<size_t>(lead)]);
}

void TSessionConfig::cbTemplatesChange(int index)
{
    // The combo lists acqTemplates in order, so the index maps straight onto the vector; anything
    // out of range is ignored.
    if (ErgoDatabase == nullptr || index < 0 || index >= static_cast<int>(ErgoDatabase->acqTemplates.size())) return;
    const AcqTemplateData& t = ErgoDatabase->acqTemplates[static_cast<size_t>(index)];
    for (int lead = 0; lead < kLeads; ++lead) {
        boxes[DISABLED][lead]->setChecked(t.clearLead[static_cast<size_t>(lead)]);
        boxes[COLUMN1][lead]->setChecked(t.showLead1[static_cast<size_t>(lead)]);
        boxes[COLUMN2][lead]->setChecked(t.showLead2[static_cast<size_t>(lead)]);
    }
    sbTwoPanels->setChecked(t.useMonitor2);
}

void TSessionConfig::button1Click()
{
    for (int lead = 0; lead < kLeads; ++lead) {
        const bool disabled = boxes[DISABLED][lead]->isChecked();
        // A blanked lead is hidden from both monitors whatever its column box says; a missing
        // manager or monitor is skipped.
        if (manager != nullptr) manager->setClearLead(lead, disabled);
        if (column1 != nullptr) column1->setVisibleChannel(lead, !disabled && boxes[COLUMN1][lead]->isChecked());
        if (column2 != nullptr) column2->setVisibleChannel(lead, !disabled && boxes[COLUMN2][lead]->isChecked());
    }
    // Only the second monitor is shown or hidden; column 1 keeps its visibility.
    if (column2 != nullptr) column2->setVisible(sbTwoPanels->isChecked());
    accept();
}

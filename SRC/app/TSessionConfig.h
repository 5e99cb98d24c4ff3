#pragma once
// "Configuración de pantalla" of the session screen: which leads the
// acquisition blanks and which leads each monitor column shows, filled by
// hand, from presets or from an acquisition template, applied with
// "Aplicar" to the test manager and the two monitors.
#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class TErgoManager;
class TSignalMonitorDisplay;

class TSessionConfig : public QDialog {
    Q_OBJECT
public:
    static constexpr int kLeads = 13;

    TSessionConfig(QWidget* owner, TErgoManager* manager, TSignalMonitorDisplay* column1,
                   TSignalMonitorDisplay* column2);
    // The form is made for one manager and its monitors only.
    explicit TSessionConfig(QWidget* owner);

    // Whether the CM5 boxes show (the session screen's own choice).
    void setShowCM5(bool show);
    void translate();

    // The leads each preset of the "Atajos..." menus checks.
    static std::array<bool, kLeads> presetLeads(int position, bool withCM5);

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum TPanel { DISABLED = 0, COLUMN1 = 1, COLUMN2 = 2 };
    void build();
    void chIClick(int lead);
    void sbTwoPanelsClick();
    void applyPreset(int panel, int position);
    void cbTemplatesChange(int index);
    void button1Click();

    TErgoManager* manager = nullptr;
    TSignalMonitorDisplay* column1 = nullptr;
    TSignalMonitorDisplay* column2 = nullptr;
    std::array<QGroupBox*, 3> groups{};
    std::array<std::array<QCheckBox*, kLeads>, 3> boxes{};
    std::array<QToolButton*, 3> shortcuts{};
    std::array<QMenu*, 3> menus{};
    QToolButton* sbTwoPanels = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cbTemplates = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* btCancel = nullptr;
};

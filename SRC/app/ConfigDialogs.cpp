/*
 * Six configuration dialogs built on TConfigDialog, all following one cycle. The constructor
 * creates the widgets into fields and then calls finish(). translate() sets every visible text.
 * FormShow() reads the stored keys through ErgoDatabase and checks the matching widgets.
 * btOKClick() checks the choice, writes all of the dialog's keys in one setConfigs call, and calls
 * accept() only when that write succeeded. Small helpers in the anonymous namespaces create the
 * named controls and convert between the stored strings and Qt types.
 */
#include "app/ConfigDialogs.h"

#include "platform/config/IConfiguration.h"
#include "platform/controller/TErgoController.h"
#include "platform/i18n/Translation.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"
#include "signal/EcgFilterSettings.h"
#include "study/TErgoDatabase.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// The label starts without text; translate() fills it, so a language change only has to set the
// text again.
QLabel* boldLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Word wrap lets long notes break inside the dialog's width instead of widening it.
QLabel* noteLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    return label;
}

// The object name lets the button be looked up by name with findChild.
QRadioButton* radio(QWidget* parent, const char* name)
{
    auto* button = new QRadioButton(parent);
    button->setObjectName(name);
    return button;
}

QCheckBox* check(QWidget* parent, const char* name)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(name);
    return box;
}

// Radio buttons start with none selected, as a group whose stored value is
// unknown must show; a plain exclusive group would not allow that.
QButtonGroup* group(QWidget* parent, std::initializer_list<QRadioButton*> buttons)
{
    // The group is parented to the dialog, so Qt deletes it with the dialog. That is why callers
    // can drop the returned pointer.
    auto* g = new QButtonGroup(parent);
    for (QRadioButton* b : buttons) g->addButton(b);
    return g;
}

QString storedText(const char* key)
{
    // The stored std::string is read as UTF-8. Each FormShow compares this text against the values
    // it knows.
    return QString::fromStdString(ErgoDatabase->getConfig(key));
}

// The keys of one OK go to the settings file in one write: a kill then
// leaves all of them as they were or all of them new. A write refused is
// said over the dialog, which stays open; false then.
bool setConfigs(QWidget* owner, std::initializer_list<std::pair<const char*, QString>> values)
{
    // The values become std::string before the write. carryOut's result is passed back, and every
    // caller returns before accept() when it is false.
    std::vector<std::pair<std::string, std::string>> stored;
    for (const auto& [key, value] : values) stored.emplace_back(key, value.toStdString());
    return messages::carryOut(owner, [&stored] { ErgoDatabase->setConfigs(stored); });
}

}  // namespace

// ---------------------------------------------------------------- source

TFormSourceConfig::TFormSourceConfig(QWidget* owner) : TConfigDialog(owner)
{
    // Widgets are added to fields in display order: prompt, the two source radios, a gap, then the
    // CM5 box. finish() comes last, after every widget exists.
    setObjectName("FormSourceConfig");
    label = new QLabel(this);
    rbUSBPort = radio(this, "rbUSBPort");
    rbDemo = radio(this, "rbDemo");
    group(this, {rbUSBPort, rbDemo});
    cbCM5 = check(this, "cbCM5");
    fields->addWidget(label);
    fields->addWidget(rbUSBPort);
    fields->addWidget(rbDemo);
    fields->addSpacing(8);
    fields->addWidget(cbCM5);
    finish();
}

void TFormSourceConfig::translate()
{
    TConfigDialog::translate();
    setWindowTitle(qtr("Adquisición del ECG"));
    label->setText(qtr("Seleccione el dispositivo de adquisición"));
    rbUSBPort->setText(qtr("Puerto USB"));
    rbDemo->setText(qtr("Demostración (adquisición simulada)"));
    cbCM5->setText(qtr("Habilitar CM5"));
}

void TFormSourceConfig::FormShow()
{
    // The comparison ignores case, so the "USB" that btOKClick stores and a hand-written "usb"
    // both select the USB radio. Any other value leaves both radios unchecked, and OK then refuses
    // until one is picked.
    const QString source = storedText("adquisition/source");
    if (source.compare("usb", Qt::CaseInsensitive) == 0) rbUSBPort->setChecked(true);
    if (source.compare("demo", Qt::CaseInsensitive) == 0) rbDemo->setChecked(true);
    // CM5 is read through getConfigBool, not compared as text, and is written back below with
    // IConfiguration::boolText.
    cbCM5->setChecked(ErgoDatabase->getConfigBool("show/CM5"));
}

void TFormSourceConfig::btOKClick()
{
    // Upper-case "USB" or "DEMO" is stored; FormShow accepts either case when reading it back.
    QString source;
    if (rbUSBPort->isChecked()) source = "USB";
    else if (rbDemo->isChecked()) source = "DEMO";
    // An empty source means neither radio is checked. The operator is told, nothing is written,
    // and the dialog stays open.
    if (source.isEmpty()) {
        messages::inform(this, qtr("Debe seleccionar el dispositivo de adquisición."));
        return;
    }
    // Source and CM5 go in the same write, so they can only change together.
    if (!setConfigs(this, {{"adquisition/source", source}, {"show/CM5", IConfiguration::boolText(cbCM5->isChecked())}}))
        return;
    accept();
}

// ---------------------------------------------------------------- filters

TFormFilterConfig::TFormFilterConfig(QWidget* owner) : TConfigDialog(owner)
{
    // The three noise radios sit 24 px in from the left, under checkFilter, to show they depend on
    // it.
    setObjectName("FormFilterConfig");
    label = boldLabel(this);
    checkBaseline = check(this, "checkBaseline");
    checkFilter = check(this, "checkFilter");
    rbNotch50hz = radio(this, "rbNotch50hz");
    rbNotch60hz = radio(this, "rbNotch60hz");
    rbLowpass35hz = radio(this, "rbLowpass35hz");
    group(this, {rbNotch50hz, rbNotch60hz, rbLowpass35hz});
    fields->addWidget(label);
    fields->addWidget(checkBaseline);
    fields->addWidget(checkFilter);
    auto* indent = new QVBoxLayout;
    indent->setContentsMargins(24, 0, 0, 0);
    indent->addWidget(rbNotch50hz);
    indent->addWidget(rbNotch60hz);
    indent->addWidget(rbLowpass35hz);
    fields->addLayout(indent);
    // Binding the lambda to this as receiver disconnects it when the dialog is destroyed. Every
    // toggle of checkFilter enables or disables the radios.
    connect(checkFilter, &QCheckBox::toggled, this, [this] { checkFilterClick(); });
    // This runs once with checkFilter still unchecked, so the radios start disabled.
    checkFilterClick();
    finish();
}

void TFormFilterConfig::translate()
{
    TConfigDialog::translate();
    setWindowTitle(qtr("Filtros de ECG"));
    label->setText(qtr("Filtros de adquisición y visualización del ECG"));
    checkBaseline->setText(qtr("Eliminar movimiento de linea de base"));
    checkFilter->setText(qtr("Filtrar señal"));
    // Each radio's text comes from ecgfilter::noiseStageName for the same code that btOKClick
    // stores in filter/noise, and is then translated.
    rbNotch50hz->setText(qtr(ecgfilter::noiseStageName("notch50hz")));
    rbNotch60hz->setText(qtr(ecgfilter::noiseStageName("notch60hz")));
    rbLowpass35hz->setText(qtr(ecgfilter::noiseStageName("lowpass35hz")));
}

void TFormFilterConfig::checkFilterClick()
{
    // Disabling a radio keeps its checked state, so re-enabling the filter restores the earlier
    // choice.
    for (QRadioButton* b : {rbNotch50hz, rbNotch60hz, rbLowpass35hz}) b->setEnabled(checkFilter->isChecked());
}

void TFormFilterConfig::FormShow()
{
    // Only the exact, case-sensitive text "yes" checks the box; any other stored value leaves it
    // unchecked.
    checkBaseline->setChecked(storedText("filter/baseline") == "yes");
    const QString noise = storedText("filter/noise");
    // A stored "notch60hz" checks checkFilter and rbNotch60hz. "no", or any unknown value, gives
    // nullptr and leaves checkFilter unchecked.
    QRadioButton* chosen = noise == "notch50hz"     ? rbNotch50hz
                           : noise == "notch60hz"   ? rbNotch60hz
                           : noise == "lowpass35hz" ? rbLowpass35hz
                                                    : nullptr;
    checkFilter->setChecked(chosen != nullptr);
    if (chosen) chosen->setChecked(true);
    // setChecked emits toggled only when the state changes, so the enabled state is synced here
    // explicitly.
    checkFilterClick();
}

void TFormFilterConfig::btOKClick()
{
    // Both keys are checked before either is written, so a refused choice
    // leaves the configuration as it was.
    QString noise = "no";
    // With checkFilter unchecked, "no" is stored whatever radio is checked. With it checked, one
    // radio must be chosen.
    if (checkFilter->isChecked()) {
        noise = rbNotch50hz->isChecked()     ? "notch50hz"
                : rbNotch60hz->isChecked()   ? "notch60hz"
                : rbLowpass35hz->isChecked() ? "lowpass35hz"
                                             : QString();
        if (noise.isEmpty()) {
            messages::inform(this, qtr("Debe seleccionar un tipo de filtro"));
            return;
        }
    }
    // "yes"/"no" matches the exact "yes" test in FormShow.
    if (!setConfigs(this, {{"filter/baseline", checkBaseline->isChecked() ? "yes" : "no"}, {"filter/noise", noise}}))
        return;
    accept();
}

// ---------------------------------------------------------------- ST

TFormSTCalcConfig::TFormSTCalcConfig(QWidget* owner) : TConfigDialog(owner)
{
    // The two explanatory labels are indented 24 px with a 6 px gap below, so each reads as part
    // of the radio above it.
    setObjectName("FormSTCalcConfig");
    label = new QLabel(this);
    label->setWordWrap(true);
    rbManual = radio(this, "rbManual");
    rbAuto = radio(this, "rbAuto");
    group(this, {rbManual, rbAuto});
    manualText = noteLabel(this);
    autoText = noteLabel(this);
    manualText->setContentsMargins(24, 0, 0, 6);
    autoText->setContentsMargins(24, 0, 0, 6);
    for (QWidget* w : std::initializer_list<QWidget*>{label, rbManual, manualText, rbAuto, autoText}) fields->addWidget(w);
    finish(380);
}

void TFormSTCalcConfig::translate()
{
    TConfigDialog::translate();
    setWindowTitle(qtr("Cálculo de parámetros ST"));
    label->setText(qtr("Seleccione el método de cálculo de nivel y pendiente ST"));
    rbManual->setText(qtr("Manual"));
    manualText->setText(
        qtr("El usuario determina los puntos de medición mediante el ajuste de calipers sobre el latido promedio."));
    rbAuto->setText(qtr("Automático"));
    autoText->setText(qtr("El sistema calcula los parámetros automáticamente (se deben habilitar los filtros de "
                          "adquisición para usar este modo)."));
}

void TFormSTCalcConfig::FormShow()
{
    // Matching ignores case. A value other than manual or auto leaves both radios unchecked, and
    // OK then insists on a choice.
    const QString method = storedText("process/STCalc");
    if (method.compare("manual", Qt::CaseInsensitive) == 0) rbManual->setChecked(true);
    if (method.compare("auto", Qt::CaseInsensitive) == 0) rbAuto->setChecked(true);
}

void TFormSTCalcConfig::btOKClick()
{
    // Neither radio checked means no method was ever chosen. Nothing is written.
    if (!rbManual->isChecked() && !rbAuto->isChecked()) {
        messages::inform(this, qtr("Debe seleccionar un método de cálculo."));
        return;
    }
    // Lower-case "manual" or "auto" is written; FormShow reads either case back.
    if (!setConfigs(this, {{"process/STCalc", rbManual->isChecked() ? "manual" : "auto"}})) return;
    accept();
}

// ---------------------------------------------------------------- controller

namespace {

// Reads a C array of UTF-8 strings ended by a null pointer. A null array gives an empty list;
// {"a", "b", nullptr} gives ["a", "b"].
QStringList listOf(const char* const* items)
{
    QStringList out;
    for (; items && *items; ++items) out.append(QString::fromUtf8(*items));
    return out;
}

// Text before the first '/', or the whole entry when it has none: "abc/Display" gives "abc", and
// "abc" stays "abc".
QString typeOf(const QString& entry)
{
    const int slash = entry.indexOf('/');
    return slash < 0 ? entry : entry.left(slash);
}

}  // namespace

// Delegates to the list-taking constructor with the lists from TErgoController.
TFormControllerConfig::TFormControllerConfig(QWidget* owner)
    : TFormControllerConfig(owner, TErgoController::controllerNames(), TErgoController::controllerPorts())
{
}

// names and ports are filled in the initializer list, before the body uses ports. The name combo
// is not filled here; translate() fills it.
TFormControllerConfig::TFormControllerConfig(QWidget* owner, const char* const* nameList, const char* const* portList)
    : TConfigDialog(owner), names(listOf(nameList)), ports(listOf(portList))
{
    setObjectName("FormControllerConfig");
    label = new QLabel(this);
    label->setWordWrap(true);
    rbManual = radio(this, "rbManual");
    rbAutomatic = radio(this, "rbAutomatic");
    group(this, {rbManual, rbAutomatic});
    lbControllerNameLabel = new QLabel(this);
    lbControllerNameLabel->setObjectName("lbControllerNameLabel");
    cbControllerName = new QComboBox(this);
    cbControllerName->setObjectName("cbControllerName");
    lbControllerPortLabel = new QLabel(this);
    lbControllerPortLabel->setObjectName("lbControllerPortLabel");
    cbControllerPort = new QComboBox(this);
    cbControllerPort->setObjectName("cbControllerPort");
    fields->addWidget(label);
    fields->addWidget(rbManual);
    fields->addWidget(rbAutomatic);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(24, 0, 0, 0);
    grid->addWidget(lbControllerNameLabel, 0, 0);
    grid->addWidget(cbControllerName, 0, 1);
    grid->addWidget(lbControllerPortLabel, 1, 0);
    grid->addWidget(cbControllerPort, 1, 1);
    grid->setColumnStretch(1, 1);
    fields->addLayout(grid);
    cbControllerName->setMinimumWidth(180);
    for (const QString& port : ports) cbControllerPort->addItem(port);
    // No port is selected at first, so rbAutomaticClick can tell an untouched combo from an
    // earlier choice.
    cbControllerPort->setCurrentIndex(-1);
    // clicked fires on user clicks, not on setChecked, so FormShow applies the enabled state
    // itself after setting a radio.
    connect(rbManual, &QRadioButton::clicked, this, [this] { setListsEnabled(false); });
    connect(rbAutomatic, &QRadioButton::clicked, this, [this] { rbAutomaticClick(); });
    // The lists stay disabled until automatic control is chosen.
    setListsEnabled(false);
    finish();
}

void TFormControllerConfig::translate()
{
    TConfigDialog::translate();
    setWindowTitle(qtr("Control de equipo de zurizarozu"));
    label->setText(qtr("Seleccione el tipo de equipo de zurizarozu conectado a la PC"));
    rbManual->setText(qtr("Control manual  (sin conexión a PC)"));
    rbAutomatic->setText(qtr("Control automático"));
    lbControllerNameLabel->setText(qtr("Equipo"));
    lbControllerPortLabel->setText(qtr("Conexión"));
    // The whole entry is translated, so a catalogue may rename the display
    // part; an entry without a translation shows its own display name.
    const int current = cbControllerName->currentIndex();
    cbControllerName->clear();
    for (const QString& entry : names) {
        const QString translated = qtr(entry.toUtf8().constData());
        const int slash = translated.indexOf('/');
        // Only the part after the first '/' is shown: a translated "abc/Display" appears as
        // "Display".
        cbControllerName->addItem(slash < 0 ? translated : translated.mid(slash + 1));
    }
    cbControllerName->setCurrentIndex(current);
}

void TFormControllerConfig::setListsEnabled(bool enabled)
{
    // The labels are disabled with their combos, so the whole automatic block greys out together.
    for (QWidget* w : std::initializer_list<QWidget*>{lbControllerNameLabel, cbControllerName, lbControllerPortLabel,
                                                       cbControllerPort}) {
        w->setEnabled(enabled);
    }
}

void TFormControllerConfig::rbAutomaticClick()
{
    setListsEnabled(true);
    // The first entry is picked only when nothing is selected, so an earlier or restored choice
    // survives a repeated click.
    if (cbControllerName->currentIndex() < 0 && cbControllerName->count() > 0) cbControllerName->setCurrentIndex(0);
    if (cbControllerPort->currentIndex() < 0 && cbControllerPort->count() > 0) cbControllerPort->setCurrentIndex(0);
}

void TFormControllerConfig::FormShow()
{
    const QString type = storedText("controller/type");
    const QString port = storedText("controller/port");
    // An empty stored type is the manual setting that btOKClick writes.
    if (type.isEmpty()) {
        rbManual->setChecked(true);
        setListsEnabled(false);
        return;
    }
    rbAutomatic->setChecked(true);
    // This enables the lists and picks defaults, which the matches below then override.
    rbAutomaticClick();
    // An entry matches when the stored type begins with that entry's type, ignoring case; for
    // example, stored "abcd" matches type "ABC". The first match wins, and entries without a type
    // are skipped.
    for (int i = 0; i < names.size(); ++i) {
        const QString t = typeOf(names[i]);
        if (!t.isEmpty() && type.left(t.size()).compare(t, Qt::CaseInsensitive) == 0) {
            cbControllerName->setCurrentIndex(i);
            break;
        }
    }
    // The port must match whole, ignoring case. If none matches, the first port chosen by
    // rbAutomaticClick stays.
    for (int i = 0; i < ports.size(); ++i) {
        if (ports[i].compare(port, Qt::CaseInsensitive) == 0) {
            cbControllerPort->setCurrentIndex(i);
            break;
        }
    }
}

void TFormControllerConfig::btOKClick()
{
    QString type, port;
    if (rbAutomatic->isChecked()) {
        const int n = cbControllerName->currentIndex();
        const int p = cbControllerPort->currentIndex();
        // Automatic control needs a device and a port it can name; an empty
        // list (a library offering none) must not store half a choice.
        if (n < 0 || n >= names.size() || p < 0 || p >= ports.size()) {
            messages::inform(this, qtr("Debe seleccionar un equipo de zurizarozu."));
            return;
        }
        // Only the type part before '/' is stored, which is what FormShow's prefix match compares
        // against.
        type = typeOf(names[n]);
        port = ports[p];
    } else if (!rbManual->isChecked()) {
        messages::inform(this, qtr("Debe seleccionar un equipo de zurizarozu."));
        return;
    }
    // Type and port are written together, so a port never outlives its device.
    if (!setConfigs(this, {{"controller/type", type}, {"controller/port", port}})) return;
    accept();
}

// ---------------------------------------------------------------- units

TFormWorkingUnitsConfig::TFormWorkingUnitsConfig(QWidget* owner) : TConfigDialog(owner)
{
    // Each unit group has its own QButtonGroup, so a speed choice never unchecks a workload
    // choice.
    setObjectName("FormWorkingUnitsConfig");
    speedLabel = boldLabel(this);
    rbSpeedKMH = radio(this, "rbSpeedKMH");
    rbSpeedMPH = radio(this, "rbSpeedMPH");
    group(this, {rbSpeedKMH, rbSpeedMPH});
    workloadLabel = boldLabel(this);
    rbWorkloadWATTS = radio(this, "rbWorkloadWATTS");
    rbWorkloadKGMMIN = radio(this, "rbWorkloadKGMMIN");
    group(this, {rbWorkloadWATTS, rbWorkloadKGMMIN});
    note = noteLabel(this);
    for (QWidget* w : std::initializer_list<QWidget*>{speedLabel, rbSpeedKMH, rbSpeedMPH, workloadLabel,
                                                       rbWorkloadWATTS, rbWorkloadKGMMIN, note}) {
        fields->addWidget(w);
    }
    finish(300);
}

void TFormWorkingUnitsConfig::translate()
{
    TConfigDialog::translate();
    setWindowTitle(qtr("Unidades de trabajo"));
    speedLabel->setText(qtr("Velocidad de cinta"));
    rbSpeedKMH->setText(qtr("Km/h  (kilómetros por hora)"));
    rbSpeedMPH->setText(qtr("MPH  (millas por hora)"));
    workloadLabel->setText(qtr("Carga de trabajo de ergómetro"));
    rbWorkloadWATTS->setText(qtr("Watts"));
    rbWorkloadKGMMIN->setText(qtr("Kgm/min  (kilográmetros por minuto)"));
    note->setText(qtr("NOTA: Si modifica las unidades de trabajo debe reabrir el estudio corriente."));
}

void TFormWorkingUnitsConfig::FormShow()
{
    // Matching ignores case. An unrecognised value tells the operator and leaves that group
    // unchecked. Both groups are checked independently, so two messages can appear.
    const QString speed = storedText("workingUnits/treadmillSpeed");
    if (speed.compare("km/h", Qt::CaseInsensitive) == 0) rbSpeedKMH->setChecked(true);
    else if (speed.compare("mph", Qt::CaseInsensitive) == 0) rbSpeedMPH->setChecked(true);
    else messages::inform(this, qtr("Valor de configuración workingUnits/treadmillSpeed inválido"));
    const QString workload = storedText("workingUnits/ergometerWorkload");
    if (workload.compare("watts", Qt::CaseInsensitive) == 0) rbWorkloadWATTS->setChecked(true);
    else if (workload.compare("kgm/min", Qt::CaseInsensitive) == 0) rbWorkloadKGMMIN->setChecked(true);
    else messages::inform(this, qtr("Valor de configuración workingUnits/ergometerWorkload inválido"));
}

void TFormWorkingUnitsConfig::btOKClick()
{
    // Only groups with a checked radio are written. A group left unchecked keeps its stored value
    // untouched.
    std::vector<std::pair<std::string, std::string>> units;
    if (rbSpeedKMH->isChecked() || rbSpeedMPH->isChecked()) {
        units.emplace_back("workingUnits/treadmillSpeed", rbSpeedKMH->isChecked() ? "km/h" : "mph");
    }
    if (rbWorkloadWATTS->isChecked() || rbWorkloadKGMMIN->isChecked()) {
        units.emplace_back("workingUnits/ergometerWorkload", rbWorkloadWATTS->isChecked() ? "watts" : "kgm/min");
    }
    // If neither group has a choice, nothing is written and the dialog still closes. carryOut is
    // called directly because the list of keys varies.
    if (!units.empty() && !messages::carryOut(this, [&units] { ErgoDatabase->setConfigs(units); })) return;
    accept();
}

// ---------------------------------------------------------------- language

QStringList TFormLanguageConfig::availableLanguages(const char* domain)
{
    // The message-id language is always present, because it needs no catalogue. A folder code
    // counts only if it has code/LC_MESSAGES/<domain>.mo and is not already in the list. The
    // result is sorted by code.
    QStringList codes = {QString::fromLatin1(i18n::kMessageIdLanguage)};
    const QDir folder(QString::fromStdString(i18n::localeFolder()));
    for (const QString& code : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString catalogue = folder.filePath(code + "/LC_MESSAGES/" + domain + ".mo");
        if (QFileInfo::exists(catalogue) && !codes.contains(code)) codes.append(code);
    }
    codes.sort();
    return codes;
}

TFormLanguageConfig::TFormLanguageConfig(QWidget* owner) : TConfigDialog(owner)
{
    setObjectName("FormLanguageConfig");
    appLabel = boldLabel(this);
    cbAppLanguage = new QComboBox(this);
    cbAppLanguage->setObjectName("cbAppLanguage");
    appNote = noteLabel(this);
    reportLabel = boldLabel(this);
    cbReportLanguage = new QComboBox(this);
    cbReportLanguage->setObjectName("cbReportLanguage");
    reportNote = noteLabel(this);
    for (QWidget* w : std::initializer_list<QWidget*>{appLabel, cbAppLanguage, appNote, reportLabel, cbReportLanguage,
                                                       reportNote}) {
        fields->addWidget(w);
    }
    // The empty code is prepended after sorting, so row 0 is always the system default and each
    // row index is also an index into the code list.
    appLanguageCodes = availableLanguages(i18n::kDomainDefault);
    appLanguageCodes.prepend(QString());
    reportLanguageCodes = availableLanguages(i18n::kDomainErgoReport);
    reportLanguageCodes.prepend(QString());
    finish(300);
}

void TFormLanguageConfig::fillNames()
{
    // On the first fill the combo has no selection (-1), so row 0 is chosen. Later fills keep the
    // current row.
    auto fill = [](QComboBox* box, const QStringList& codes) {
        const int current = box->currentIndex();
        box->clear();
        for (const QString& code : codes) {
            // Language names are looked up in the language-names catalogue, keyed by their code.
            box->addItem(code.isEmpty() ? qtr("(predeterminado del sistema)")
                                        : qtrIn(i18n::kDomainLanguageNames, code.toUtf8().constData()));
        }
        box->setCurrentIndex(current < 0 ? 0 : current);
    };
    fill(cbAppLanguage, appLanguageCodes);
    fill(cbReportLanguage, reportLanguageCodes);
}

void TFormLanguageConfig::translate()
{
    TConfigDialog::translate();
    setWindowTitle(qtr("Lenguaje"));
    appLabel->setText(qtr("Lenguaje de la aplicación"));
    appNote->setText(qtr("NOTA: Debe reiniciar la aplicación para que cambie el lenguaje."));
    reportLabel->setText(qtr("Lenguaje del informe"));
    reportNote->setText(qtr("NOTA: Debe regenerar el informe para que cambie el lenguaje."));
    fillNames();
}

void TFormLanguageConfig::FormShow()
{
    auto select = [](QComboBox* box, const QStringList& codes, const QString& stored) {
        // The system default is selected first. The search starts at row 1, so an empty or unknown
        // stored code stays on the default.
        box->setCurrentIndex(0);
        for (int i = 1; i < codes.size(); ++i) {
            if (codes[i].compare(stored, Qt::CaseInsensitive) == 0) {
                box->setCurrentIndex(i);
                break;
            }
        }
    };
    select(cbAppLanguage, appLanguageCodes, storedText("language/application"));
    select(cbReportLanguage, reportLanguageCodes, storedText("language/report"));
}

void TFormLanguageConfig::btOKClick()
{
    // QStringList::value gives an empty string for an index out of range, so a combo without a
    // selection stores the system default.
    if (!setConfigs(this, {{"language/application", appLanguageCodes.value(cbAppLanguage->currentIndex())},
                           {"language/report", reportLanguageCodes.value(cbReportLanguage->currentIndex())}}))
        return;
    accept();
}

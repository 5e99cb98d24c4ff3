/*
 * A Qt dialog that shows the report options of one study and writes them back. The constructor
 * builds every control, and `retranslate` sets their texts. `FormShow` copies the options of
 * `reportData` into the controls; `setReportData` calls it, and so does every `showEvent` once
 * data is set. `btOKClick` checks the amplitude factor first, then writes all options through one
 * `saveEdit`, then copies them as database defaults before closing. `showCM5`, read once at
 * construction, decides whether the thirteenth lead appears in both the channel list and the lead
 * checkboxes, and whether it can ever be stored as on.
 */
#include "reports/forms/TFormReportOptions.h"

#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/base/NumberText.h"
#include "platform/i18n/FileFailureText.h"
#include "platform/qt/DiskFullText.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"
#include "reports/forms/ReportValues.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoReportData.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// The position in this table is the lead index used in the `printLead(i)` keys and in the stored
// full-disclosure channel index; index 12 (CM5) is offered only when `showCM5` is set.
const char* const kLeadNames[13] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6", "CM5"};

// Builds the option key of one lead: `leadKey(3)` gives `"printLead(3)"`; 32 bytes hold any int
// with the fixed text.
std::string leadKey(int i)
{
    char key[32];
    std::snprintf(key, sizeof key, "printLead(%i)", i);
    return key;
}

// Returns a bold, parented label with no text yet; `retranslate` fills it in.
QLabel* boldLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

TFormReportOptions::TFormReportOptions(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FormReportOptions"));
    // Read only here: without a database, or with the setting off, CM5 stays hidden for the whole
    // life of the dialog.
    showCM5 = ErgoDatabase && ErgoDatabase->getConfigBool("show/CM5");
    // Returns the widget it names, so one expression can create, name, store and add a control.
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    auto* grid = new QGridLayout(this);

    Panel4 = named(new QWidget(this), "Panel4");
    auto* tables = new QVBoxLayout(Panel4);
    tables->addWidget(titles[0] = boldLabel(Panel4));
    tables->addWidget(checkPrintProtocolTable = named(new QCheckBox(Panel4), "checkPrintProtocolTable"));
    tables->addWidget(checkPrintSTLevelTable = named(new QCheckBox(Panel4), "checkPrintSTLevelTable"));
    tables->addWidget(checkPrintSTSlopeTable = named(new QCheckBox(Panel4), "checkPrintSTSlopeTable"));
    tables->addStretch();

    Panel3 = named(new QWidget(this), "Panel3");
    auto* graphics = new QVBoxLayout(Panel3);
    graphics->addWidget(titles[1] = boldLabel(Panel3));
    graphics->addWidget(checkPrintProtocolGraphic = named(new QCheckBox(Panel3), "checkPrintProtocolGraphic"));
    graphics->addWidget(checkPrintSTLevelGraphic = named(new QCheckBox(Panel3), "checkPrintSTLevelGraphic"));
    graphics->addWidget(checkPrintSTSlopeGraphic = named(new QCheckBox(Panel3), "checkPrintSTSlopeGraphic"));
    graphics->addWidget(checkPrintAveragedBeatsGraphic = named(new QCheckBox(Panel3), "checkPrintAveragedBeatsGraphic"));

    Panel1 = named(new QWidget(this), "Panel1");
    auto* events = new QVBoxLayout(Panel1);
    events->addWidget(titles[2] = boldLabel(Panel1));
    events->addWidget(rbPrintCompleteEventFalse = named(new QRadioButton(Panel1), "rbPrintCompleteEventFalse"));
    events->addWidget(rbPrintCompleteEventTrue = named(new QRadioButton(Panel1), "rbPrintCompleteEventTrue"));
    Panel5 = named(new QWidget(this), "Panel5");
    auto* columns = new QHBoxLayout(Panel5);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->addWidget(rbPrintOneColumn = named(new QRadioButton(Panel5), "rbPrintOneColumn"));
    columns->addWidget(rbPrintTwoColumns = named(new QRadioButton(Panel5), "rbPrintTwoColumns"));
    columns->addStretch();
    events->addWidget(Panel5);

    auto* disclosure = new QWidget(this);
    auto* fd = new QGridLayout(disclosure);
    fd->addWidget(checkPrintFullDisclosure = named(new QCheckBox(disclosure), "checkPrintFullDisclosure"), 0, 0, 1, 4);
    QFont bold = checkPrintFullDisclosure->font();
    bold.setBold(true);
    checkPrintFullDisclosure->setFont(bold);
    auto* Panel2 = named(new QWidget(disclosure), "Panel2");
    auto* p2 = new QGridLayout(Panel2);
    p2->addWidget(rbFullDisclosure5minPage = named(new QRadioButton(Panel2), "rbFullDisclosure5minPage"), 0, 0);
    p2->addWidget(rbFullDisclosure10minPage = named(new QRadioButton(Panel2), "rbFullDisclosure10minPage"), 1, 0);
    p2->addWidget(lbFullDisclosurePrintChannelIndex = named(new QLabel(Panel2), "lbFullDisclosurePrintChannelIndex"), 0, 1);
    p2->addWidget(comboFullDisclosurePrintChannelIndex = named(new QComboBox(Panel2), "comboFullDisclosurePrintChannelIndex"), 0, 2);
    p2->addWidget(lbFullDisclosureHeightFactor = named(new QLabel(Panel2), "lbFullDisclosureHeightFactor"), 1, 1);
    p2->addWidget(comboFullDisclosureHeightFactor = named(new QComboBox(Panel2), "comboFullDisclosureHeightFactor"), 1, 2);
    fd->addWidget(Panel2, 1, 0, 1, 4);
    // Gives 12 entries, or 13 with CM5, in `kLeadNames` order, so the combo index equals the lead
    // index that is saved.
    for (int i = 0; i < (showCM5 ? 13 : 12); ++i) comboFullDisclosurePrintChannelIndex->addItem(QLatin1String(kLeadNames[i]));
    comboFullDisclosureHeightFactor->setEditable(true);
    // The list is editable, so any typed factor is allowed; `normalisedFactor` judges it on OK.
    comboFullDisclosureHeightFactor->addItems({"1.0", "1.5", "2.0", "2.5", "3.0"});
    // Stays at `2.5` unless `FormShow` finds a valid stored factor.
    comboFullDisclosureHeightFactor->setCurrentText(QStringLiteral("2.5"));
    // The event pair and the column pair have different parents (`Panel1` and `Panel5`), so Qt's
    // per-parent auto-exclusivity keeps them as two separate choices.
    auto* fdGroup = new QButtonGroup(this);
    fdGroup->addButton(rbFullDisclosure5minPage);
    fdGroup->addButton(rbFullDisclosure10minPage);

    auto* Panel6 = named(new QWidget(this), "Panel6");
    auto* p6 = new QVBoxLayout(Panel6);
    p6->addWidget(checkHideECGMeasurement = named(new QCheckBox(Panel6), "checkHideECGMeasurement"));

    auto* panelPrintLeads = named(new QWidget(this), "panelPrintLeads");
    auto* leads = new QGridLayout(panelPrintLeads);
    leads->addWidget(titles[3] = boldLabel(panelPrintLeads), 0, 0, 1, 7);
    // Seven per row: `i` 0 to 6 fill row 1, and 7 to 12 fill row 2; for example V1 (`i`=6) goes to
    // row 1, column 6, and V2 (`i`=7) to row 2, column 0.
    for (int i = 0; i < 13; ++i) {
        checkPrintLead[i] = new QCheckBox(QLatin1String(kLeadNames[i]), panelPrintLeads);
        checkPrintLead[i]->setObjectName(QStringLiteral("checkPrintLead") + QLatin1String(kLeadNames[i]));
        leads->addWidget(checkPrintLead[i], 1 + i / 7, i % 7);
    }
    // The CM5 box always exists but is hidden without `showCM5`; `FormShow` and `btOKClick` then
    // force its value off.
    checkPrintLead[12]->setVisible(showCM5);

    grid->addWidget(Panel4, 0, 0);
    grid->addWidget(Panel3, 0, 1);
    grid->addWidget(Panel1, 1, 0);
    grid->addWidget(disclosure, 1, 1);
    grid->addWidget(panelPrintLeads, 2, 0);
    grid->addWidget(Panel6, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK = named(new QPushButton(this), "btOK"));
    buttons->addWidget(btCancel = named(new QPushButton(this), "btCancel"));
    btOK->setDefault(true);
    grid->addLayout(buttons, 3, 0, 1, 2);
    connect(btOK, &QPushButton::clicked, this, &TFormReportOptions::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Only changes of the box reach this; `FormShow` sets the initial enabled state itself.
    connect(checkPrintFullDisclosure, &QCheckBox::toggled, this, &TFormReportOptions::enableFullDisclosure);
    resize(662, 272);
    // Texts are set here and set again by each `FormShow`, so a language change is picked up on
    // every showing.
    retranslate();
}

void TFormReportOptions::retranslate()
{
    setWindowTitle(qtr("Opciones avanzadas de informe"));
    titles[0]->setText(qtr("Imprimir tablas"));
    titles[1]->setText(qtr("Imprimir gráficos"));
    titles[2]->setText(qtr("Impresión de tiras de eventos"));
    titles[3]->setText(qtr("Utilizar derivaciones"));
    checkPrintProtocolTable->setText(qtr("General del estudio"));
    checkPrintSTLevelTable->setText(qtr("Nivel ST por etapa"));
    checkPrintSTSlopeTable->setText(qtr("Pendiente ST por etapa"));
    checkPrintProtocolGraphic->setText(qtr("Generales del estudio"));
    checkPrintSTLevelGraphic->setText(qtr("Nivel ST"));
    checkPrintSTSlopeGraphic->setText(qtr("Pendiente ST"));
    checkPrintAveragedBeatsGraphic->setText(qtr("Latidos promediados por etapa"));
    rbPrintCompleteEventFalse->setText(qtr("Imprimir solamente el comienzo (una sola tira de 7.5 seg.)"));
    rbPrintCompleteEventTrue->setText(qtr("Imprimir toda la duracion (una o mas tiras de 7.5 seg.)"));
    rbPrintOneColumn->setText(qtr("Una columna"));
    rbPrintTwoColumns->setText(qtr("Dos columnas"));
    checkPrintFullDisclosure->setText(qtr("Imprimir ECG comprimido (\"full disclosure\")"));
    rbFullDisclosure5minPage->setText(qtr("5 min. por página"));
    rbFullDisclosure10minPage->setText(qtr("10 min. por página"));
    lbFullDisclosurePrintChannelIndex->setText(qtr("Derivación"));
    lbFullDisclosureHeightFactor->setText(qtr("Factor de amplitud"));
    checkHideECGMeasurement->setText(qtr("Ocultar mediciones automáticas de ECG"));
    btOK->setText(qtr("Aceptar"));
    btCancel->setText(qtr("Cancelar"));
}

// Every descendant widget of the four panels is switched, titles included; `Panel5` lies inside
// `Panel1`, so its buttons are visited twice. The lead panel, `Panel6` and the full-disclosure
// sub-controls are left as they are.
void TFormReportOptions::enableOptions(bool enabled)
{
    for (QWidget* panel : {Panel1, Panel3, Panel4, Panel5})
        for (QWidget* child : panel->findChildren<QWidget*>()) child->setEnabled(enabled);
    checkPrintFullDisclosure->setEnabled(enabled);
}

// Switches only the six sub-controls, never the `checkPrintFullDisclosure` box itself.
void TFormReportOptions::enableFullDisclosure(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{rbFullDisclosure5minPage, rbFullDisclosure10minPage,
                                                      lbFullDisclosurePrintChannelIndex, comboFullDisclosurePrintChannelIndex,
                                                      lbFullDisclosureHeightFactor, comboFullDisclosureHeightFactor})
        w->setEnabled(enabled);
}

// Returns the trimmed text with commas turned into points: `" 2,5 "` becomes `"2.5"` when
// `readDecimal` accepts it; returns empty for anything `readDecimal` refuses.
QString TFormReportOptions::normalisedFactor(const QString& typed)
{
    const std::optional<double> value = numtext::readDecimal(fromQ(typed));
    // Written as `!(x > 0)`, this also rejects NaN, and it refuses zero and negatives.
    if (!value || !(*value > 0)) return {};
    QString text = typed.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}

// A null pointer is only stored; the controls keep what they showed.
void TFormReportOptions::setReportData(TErgoReportData* data)
{
    reportData = data;
    if (reportData) FormShow();
}

// Re-reads on every showing, so choices abandoned with Cancelar do not carry over to the next
// showing.
void TFormReportOptions::showEvent(QShowEvent* event)
{
    if (reportData) FormShow();
    QDialog::showEvent(event);
}

// `retranslate` runs before the check, so texts are set even when this throws for missing data.
void TFormReportOptions::FormShow()
{
    retranslate();
    if (!reportData) throw EAppError("reportData no fue asignado");
    const TErgoReportData& data = *reportData;
    auto on = [&](const char* key) { return reportvalues::optionOn(data, key); };
    checkPrintProtocolTable->setChecked(on("printProtocolTable"));
    checkPrintSTLevelTable->setChecked(on("printSTLevelTable"));
    checkPrintSTSlopeTable->setChecked(on("printSTSlopeTable"));
    checkPrintProtocolGraphic->setChecked(on("printProtocolGraphic"));
    checkPrintSTLevelGraphic->setChecked(on("printSTLevelGraphic"));
    checkPrintSTSlopeGraphic->setChecked(on("printSTSlopeGraphic"));
    checkPrintAveragedBeatsGraphic->setChecked(on("printAveragedBeats"));
    (on("printCompleteEvent") ? rbPrintCompleteEventTrue : rbPrintCompleteEventFalse)->setChecked(true);
    (on("printTwoColumns") ? rbPrintTwoColumns : rbPrintOneColumn)->setChecked(true);
    checkPrintFullDisclosure->setChecked(on("printFullDisclosure"));
    // `setChecked` emits `toggled` only on a change, so the sub-controls are enabled here
    // explicitly to match the box.
    enableFullDisclosure(checkPrintFullDisclosure->isChecked());
    (reportvalues::leadingInteger(data.getOption("fullDisclosureMinutesPerPage"), 0) == 10 ? rbFullDisclosure10minPage
                                                                                          : rbFullDisclosure5minPage)
        ->setChecked(true);
    comboFullDisclosurePrintChannelIndex->setCurrentIndex(0);
    const int channel = reportvalues::leadingInteger(data.getOption("fullDisclosurePrintChannelIndex"), 0);
    if (channel > 0 && channel < comboFullDisclosurePrintChannelIndex->count())
        comboFullDisclosurePrintChannelIndex->setCurrentIndex(channel);
    // An empty or non-positive stored factor leaves the combo text as it was.
    const QString factor = normalisedFactor(toQ(data.getOption("fullDisclosureHeightFactor")));
    if (!factor.isEmpty()) comboFullDisclosureHeightFactor->setCurrentText(factor);
    checkHideECGMeasurement->setChecked(on("HideECGMeasurement"));
    // A stored true for CM5 shows unchecked while CM5 is hidden.
    for (int i = 0; i < 13; ++i) checkPrintLead[i]->setChecked(on(leadKey(i).c_str()) && (i < 12 || showCM5));
}

// Without data, OK does nothing and the dialog stays open.
void TFormReportOptions::btOKClick()
{
    if (!reportData) return;
    // Every entry is checked before anything is written, so a refused entry
    // leaves the options as they were and Cancelar still cancels.
    const bool fullDisclosure = checkPrintFullDisclosure->isChecked();
    const QString factor = normalisedFactor(comboFullDisclosureHeightFactor->currentText());
    // The factor is demanded only when full disclosure is on; otherwise a bad text is ignored and
    // the stored factor is not touched.
    if (fullDisclosure && factor.isEmpty()) {
        messages::inform(this, qtr("Debe ingresar un número positivo para el factor de amplitud"));
        comboFullDisclosureHeightFactor->setFocus();
        return;
    }
    TErgoReportData& data = *reportData;
    // Only prepared here; `saveEdit` runs it, so the options change together with their file.
    const auto take = [&] {
        auto put = [&](const char* key, bool on) { data.setOption(key, on ? "true" : "false"); };
        put("printProtocolTable", checkPrintProtocolTable->isChecked());
        put("printSTLevelTable", checkPrintSTLevelTable->isChecked());
        put("printSTSlopeTable", checkPrintSTSlopeTable->isChecked());
        put("printProtocolGraphic", checkPrintProtocolGraphic->isChecked());
        put("printSTLevelGraphic", checkPrintSTLevelGraphic->isChecked());
        put("printSTSlopeGraphic", checkPrintSTSlopeGraphic->isChecked());
        put("printAveragedBeats", checkPrintAveragedBeatsGraphic->isChecked());
        put("printCompleteEvent", rbPrintCompleteEventTrue->isChecked());
        put("printTwoColumns", rbPrintTwoColumns->isChecked());
        put("printFullDisclosure", fullDisclosure);
        // With full disclosure off, the stored page length, channel and factor keep their previous
        // values.
        if (fullDisclosure) {
            // Anything other than the 5-minute button stores `"10"`.
            data.setOption("fullDisclosureMinutesPerPage", rbFullDisclosure5minPage->isChecked() ? "5" : "10");
            data.setOption("fullDisclosurePrintChannelIndex",
                           std::to_string(comboFullDisclosurePrintChannelIndex->currentIndex()));
            data.setOption("fullDisclosureHeightFactor", fromQ(factor));
        }
        put("HideECGMeasurement", checkHideECGMeasurement->isChecked());
        // CM5 is written as false whenever it is hidden, whatever its box holds.
        for (int i = 0; i < 13; ++i) put(leadKey(i).c_str(), checkPrintLead[i]->isChecked() && (i < 12 || showCM5));
    };
    // The options change only with their file: a save refused (and said)
    // leaves them as stored, which the report prints, and the dialog open
    // with what was chosen, to try again or to cancel.
    if (!messages::carryOut(this, [&] { data.saveEdit(take); })) return;
    // Runs only after the study's own save succeeded and only when a database exists.
    if (ErgoDatabase) keepAsDefaults(data);
    accept();
}

// Collects every key from `reportOptionKeys` with the value now in `data`, so the defaults are
// exactly what was just saved.
void TFormReportOptions::keepAsDefaults(const TErgoReportData& data)
{
    std::vector<std::pair<std::string, std::string>> defaults;
    for (const std::string& key : TErgoReportData::reportOptionKeys()) defaults.emplace_back(key, data.getOption(key));
    // The study's options are stored whatever happens here: a refusal says
    // so, and that new studies keep starting from the defaults as stored.
    QString cause;
    try {
        ErgoDatabase->setDefaultReportOptions(defaults);
        return;
    } catch (const EWriteError& e) {
        cause = writeFailureText(e);
        if (!cause.isEmpty()) cause[0] = cause[0].toUpper();
        cause += '.';
    } catch (const std::exception& e) {
        // Uses the file-failure wording when there is one, and the exception's own `what()` text
        // otherwise.
        const std::string said = filefailure::text(e);
        cause = QString::fromUtf8(said.empty() ? e.what() : said.c_str());
    } catch (...) {
        cause = qtr("Error no especificado de la aplicación");
    }
    // The message adds the cause on a new line; `btOKClick` still accepts the dialog after this
    // returns.
    messages::error(this, qtr("Las opciones del informe se guardaron en este estudio, pero no como opciones iniciales "
                              "de los estudios nuevos, que siguen siendo las anteriores.\n%1")
                              .arg(cause));
}

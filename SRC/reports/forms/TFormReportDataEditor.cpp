/*
 * A dialog that lists override values for a study's report. Its rows come from one of two key
 * tables, chosen by whether the protocol is an ECG, and each value comes from the report data's
 * user entries. keys holds the keys in row order, and btOKClick relies on that order to map each
 * row's text back to its key. OK first refuses a study that may not be changed, then applies all
 * rows in one saved edit: blank text removes an override and any other text stores it.
 */
#include "reports/forms/TFormReportDataEditor.h"

#include "engine/TErgoProtocol.h"
#include "platform/base/Errors.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"
#include "study/TErgoStudy.h"
#include "study/TXmlFileErgoReportData.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A report-data key and the caption shown for it, translated by qtr when the rows are built.
struct TRow {
    const char* key;
    const char* caption;
};

// Used only when the protocol's type is ECG; otherwise, including when there is no protocol, the
// stress rows are used.
const TRow kEcgRows[] = {{"PR_INTERVAL", "Int.PR"},         {"QRS_INTERVAL", "Int.QRS"},   {"QT_INTERVAL", "Int.QT/QTc"},
                         {"ST_SLOPE", "Pend.ST"},            {"SYS_BP_PER_STAGE", "PA SYS"}, {"DIA_BP_PER_STAGE", "PA DIA"}};
const TRow kStressRows[] = {
    {"PREDICTED_MAX_BPM", "Frecuencia cardíaca prevista (máx.)"},
    {"PREDICTED_SUBMAX_BPM", "Frecuencia cardíaca prevista (submáx.)"},
    {"MAX_BPM", "Máx. frecuencia cardíaca alcanzada (ppm)"},
    {"PREDICTED_MAX_BPM_PERCENT", "Máx. frecuencia cardíaca alcanzada (% sobre máx. prevista)"},
    {"PREDICTED_SUBMAX_BPM_PERCENT", "Máx. frecuencia cardíaca alcanzada (% sobre submáx. prevista)"},
    {"MAX_SYS_BP", "Máx. presión arterial sistólica"},
    {"MAX_DIA_BP", "Máx. presión arterial diastólica"},
    {"MAX_METS", "Máx. METS"},
    {"MAX_DP", "Máx. Doble Producto"},
    {"MAX_VO2", "Máx. VO2"}};

// The design widths of the caption and value columns.
constexpr int kCaptionWidth = 300;
constexpr int kValueWidth = 100;

}  // namespace

TFormReportDataEditor::TFormReportDataEditor(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FormReportDataEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label2 = new QLabel(this));
    layout->addWidget(Label1 = new QLabel(this));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label1->setWordWrap(true);
    Label2->setWordWrap(true);
    // Two columns, caption and value, with both headers hidden.
    dataGrid = new QTableWidget(0, 2, this);
    dataGrid->setObjectName(QStringLiteral("dataGrid"));
    dataGrid->horizontalHeader()->hide();
    dataGrid->verticalHeader()->hide();
    dataGrid->verticalHeader()->setDefaultSectionSize(20);
    dataGrid->setColumnWidth(0, kCaptionWidth);
    dataGrid->setColumnWidth(1, kValueWidth);
    dataGrid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(dataGrid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK = new QPushButton(this));
    buttons->addWidget(btCancel = new QPushButton(this));
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btOK->setDefault(true);
    layout->addLayout(buttons);
    connect(btOK, &QPushButton::clicked, this, &TFormReportDataEditor::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(441, 345);
    retranslate();
}

void TFormReportDataEditor::retranslate()
{
    setWindowTitle(qtr("Modificación de datos del informe"));
    Label2->setText(qtr("Puede ingresar cualquier texto o valor en aquellos campos que desea modificar."));
    Label1->setText(qtr("Para utilizar el valor original obtenido por la aplicación deje el campo en blanco."));
    btOK->setText(qtr("Aceptar"));
    btCancel->setText(qtr("Cancelar"));
}

// A null study leaves the rows as they were.
void TFormReportDataEditor::setStudy(TErgoStudy* edited)
{
    study = edited;
    if (study) FormShow();
}

void TFormReportDataEditor::FormShow()
{
    // The report data must be set before the rows can be filled.
    if (!study || !study->reportData) throw EAppError(fromQ(qtr("reportData no fue asignado")));
    // keys is rebuilt in row order for btOKClick.
    keys.clear();
    const bool ecg = study->protocol && study->protocol->getType() == TErgoProtocol::ECG;
    const TRow* rows = ecg ? kEcgRows : kStressRows;
    const int count = ecg ? static_cast<int>(std::size(kEcgRows)) : static_cast<int>(std::size(kStressRows));
    dataGrid->setRowCount(count);
    for (int r = 0; r < count; ++r) {
        keys << QLatin1String(rows[r].key);
        dataGrid->setItem(r, 0, new QTableWidgetItem(qtr(rows[r].caption)));
        const std::string key = rows[r].key;
        // The operator's text is shown and stored as it is, never used as a
        // format.
        const QString value = study->reportData->hasUserData(key) ? toQ(study->reportData->getUserData(key)) : QString();
        dataGrid->setItem(r, 1, new QTableWidgetItem(value));
    }
    // The captions read whole in every language: their column widens to the
    // longest, and the grid keeps room for it beside the value column.
    const QAbstractItemView& grid = *dataGrid;
    const int captions = std::max(kCaptionWidth, grid.sizeHintForColumn(0));
    dataGrid->setColumnWidth(0, captions);
    const int scrollBar = dataGrid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, dataGrid->verticalScrollBar());
    // The minimum width covers the caption column, the value column, both frame edges and the
    // vertical scroll bar. For example, captions 340 + values 100 + 2×1 frame + 16 scroll bar =
    // 458, so no horizontal scroll bar appears.
    dataGrid->setMinimumWidth(captions + kValueWidth + 2 * dataGrid->frameWidth() + scrollBar);
}

void TFormReportDataEditor::btOKClick()
{
    if (!study || !study->reportData) return;
    // A study that may not be changed is refused before a value is taken.
    if (!messages::carryOut(this, [this] { study->refuseChange(); })) return;
    // Runs only inside saveEdit. Text is trimmed, so whitespace-only or missing cells count as
    // blank.
    const auto take = [this] {
        for (int r = 0; r < keys.size(); ++r) {
            const QTableWidgetItem* item = dataGrid->item(r, 1);
            const QString text = item ? item->text().trimmed() : QString();
            const std::string key = fromQ(keys[r]);
            if (text.isEmpty()) study->reportData->removeUserData(key);
            else study->reportData->setUserData(key, fromQ(text));
        }
    };
    // The values change only with their file: a save refused (and said)
    // leaves the study's report data as stored, which the report prints,
    // and the dialog open with what was typed, to try again or to cancel.
    if (!messages::carryOut(this, [&] { study->reportData->saveEdit(take); })) return;
    // The dialog closes only after the save succeeds.
    accept();
}

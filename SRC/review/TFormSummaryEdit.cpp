/*
 * Runs the dialog in which the operator corrects one protocol stage's summary by hand. The
 * constructor lays out a grid of captioned entries, a two-row ST table and OK/Cancel. `showEvent`
 * fills them from the public fields the caller set and records every text as shown. `accept` reads
 * back only the entries whose text now differs from that record, checks each in a fixed order and
 * stops at the first one it refuses, then calls `storeAccepted` before closing. Typing in the
 * heart rate or systolic entries recomputes the double product, so the order in which `showEvent`
 * sets texts matters.
 */
#include "review/TFormSummaryEdit.h"

#include "engine/TErgoProtocol.h"
#include "engine/TErgoProtocolStage.h"
#include "platform/base/NumberText.h"
#include "platform/qt/QtNumbers.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"
#include "signal/TChannel.h"
#include "signal/TSignal.h"
#include "study/TErgoDatabase.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>

TFormSummaryEdit* FormSummaryEdit = nullptr;

namespace {

// With the desktop's separator, as every other view shows the stage's
// numbers; the entries read it back (and a point) as typed.
QString decimalText(double value, int decimals)
{
    return formatUserFixed(value, decimals);
}

// An ST cell of a lead with no value for the stage.
const QString kNotMeasured = QStringLiteral("---");

// What the entries take typed. Opening takes a study of any size (earlier
// reviews stored any number typed), so these hold typing slips only: a day
// is longer than any stage; no treadmill runs at 100 km/h or mph nor climbs
// 100 %, no ergometer brakes at 10000 W; no heart rate, pressure, double
// product, METs, ST level or slope of a test reaches 100000.
constexpr long long kLongestStage = 24 * 60 * 60;
// The three machine limits come from the stage class, so the dialog refuses a typed speed, incline
// or workload by the same bound the stage uses.
constexpr double kLargestSpeed = TErgoProtocolStage::kLargestTypedSpeed;
constexpr double kLargestIncline = TErgoProtocolStage::kLargestTypedIncline;
constexpr double kLargestWorkload = TErgoProtocolStage::kLargestTypedWorkload;
// Also bounds ST level and slope by magnitude, so negative ST values down to -100000 are taken.
constexpr double kLargestMeasure = 100000;
// "1440:00", the longest stage typed without the two-digit mask.
constexpr int kLongestDurationText = 7;

// Parented to the dialog so Qt deletes it with the dialog; the caller places it in a layout.
QLineEdit* edit(QWidget* parent, const char* name, int width = 70)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMinimumWidth(width);
    return e;
}

QLabel* label(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

// With no database open the unit captions are left empty rather than failing.
QString configText(const char* key)
{
    return ErgoDatabase ? toQ(ErgoDatabase->getConfig(key)) : QString();
}

}  // namespace

TFormSummaryEdit::TFormSummaryEdit(QWidget* owner) : QDialog(owner)
{
    setObjectName("FormSummaryEdit");
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;
    // Captures `row` by reference: each call fills one grid row (caption in column 0, entry in 1,
    // units in 2 when asked for) and moves to the next row.
    auto line = [&](QLabel*& caption, const char* captionName, QLineEdit*& field, const char* fieldName,
                    QLabel** units, const char* unitsName, int width = 70) {
        caption = label(this, captionName);
        field = edit(this, fieldName, width);
        grid->addWidget(caption, row, 0);
        grid->addWidget(field, row, 1);
        if (units) {
            *units = label(this, unitsName);
            grid->addWidget(*units, row, 2);
        }
        ++row;
    };
    line(lbDuration, "lbDuration", edDuration, "edDuration", &lbDurationUnits, "lbDurationUnits");
    // Only the starting length; `showEvent` sets a mask or a new length at every show.
    edDuration->setMaxLength(6);
    line(lbWorkload, "lbWorkload", edWorkload, "edWorkload", &lbWorkloadUnits, "lbWorkloadUnits");
    line(lbSpeed, "lbSpeed", edSpeed, "edSpeed", &lbSpeedUnits, "lbSpeedUnits");
    line(lbIncline, "lbIncline", edIncline, "edIncline", &lbInclineUnits, "lbInclineUnits");
    line(lbMETS, "lbMETS", edMETS, "edMETS", nullptr, nullptr);
    line(lbBPM, "lbBPM", edBPM, "edBPM", &lbBPMUnits, "lbBPMUnits");
    line(lbSysBP, "lbSysBP", edSysBP, "edSysBP", &lbSysBPUnits, "lbSysBPUnits");
    line(lbDiaBP, "lbDiaBP", edDiaBP, "edDiaBP", &lbDiaBPUnits, "lbDiaBPUnits");
    line(lbDP, "lbDP", edDP, "edDP", nullptr, nullptr);
    lbComment = label(this, "lbComment");
    edComment = edit(this, "edComment", 260);
    grid->addWidget(lbComment, row, 0);
    // The comment spans columns 1 to 3, and column 3's stretch gives it the spare width.
    grid->addWidget(edComment, row, 1, 1, 3);
    ++row;
    grid->setColumnStretch(3, 1);
    outer->addLayout(grid);
    // These three units come from the configuration in `showEvent`, not from `translate`, as they
    // depend on the working units set up.
    for (QLabel* units : {lbSpeedUnits, lbInclineUnits, lbWorkloadUnits}) units->setText("***");

    lbST = label(this, "lbST");
    outer->addWidget(lbST);
    // Two rows (level, slope) and no columns; `showEvent` adds one column per lead of the signal.
    gridST = new QTableWidget(2, 0, this);
    gridST->setObjectName("gridST");
    gridST->horizontalHeader()->setDefaultSectionSize(44);
    gridST->verticalHeader()->setDefaultSectionSize(20);
    gridST->verticalHeader()->setMinimumWidth(64);
    // No scroll bars, since `showEvent` sizes the table to show every lead at once.
    gridST->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridST->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(gridST);
    outer->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    btOK = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    btOK->setObjectName("btOK");
    btOK->setDefault(true);
    btCancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    btCancel->setObjectName("btCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &TFormSummaryEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TFormSummaryEdit::reject);
    outer->addWidget(buttons);

    // `textChanged` fires for `setText` as well as for typing, so filling these two fields in
    // `showEvent` also rewrites the double product.
    connect(edBPM, &QLineEdit::textChanged, this, [this] { edBPMChange(); });
    connect(edSysBP, &QLineEdit::textChanged, this, [this] { edBPMChange(); });
    comment.clear();
    // Called again at every show, so a language changed since construction is shown.
    translate();
}

void TFormSummaryEdit::translate()
{
    setWindowTitle(qtr("Modificar datos de etapa"));
    lbDuration->setText(qtr("Duración"));
    lbDurationUnits->setText(qtr("min."));
    lbWorkload->setText(qtr("Carga de trabajo"));
    lbSpeed->setText(qtr("Velocidad"));
    lbIncline->setText(qtr("Inclinación"));
    lbMETS->setText(qtr("METS"));
    lbBPM->setText(qtr("FC"));
    lbBPMUnits->setText(qtr("ppm"));
    lbSysBP->setText(qtr("PAS"));
    lbSysBPUnits->setText(qtr("mmHg"));
    lbDiaBP->setText(qtr("PAD"));
    lbDiaBPUnits->setText(qtr("mmHg"));
    lbDP->setText(qtr("DP"));
    lbComment->setText(qtr("Comentario"));
    lbST->setText(qtr("Nivel y pendiente ST"));
    gridST->setVerticalHeaderLabels({qtr("Nivel"), qtr("Pendiente")});
    btOK->setText(qtr("Aceptar"));
    btCancel->setText(qtr("Cancelar"));
}

QString TFormSummaryEdit::durationText(double seconds)
{
    // A zero or negative duration shows as "00:00"; for 6000 s, 6000/60 = 100 and 6000%60 = 0
    // gives "100:00", since %02lld only sets a minimum width.
    const long long whole = seconds > 0 ? numtext::wholePart(seconds) : 0;
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

std::optional<double> TFormSummaryEdit::parseDuration(const QString& text)
{
    static const QRegularExpression pattern("^\\s*(\\d+)\\s*:\\s*(\\d+)\\s*$");
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    bool minutesRead = false;
    bool secondsRead = false;
    const long long minutes = m.captured(1).toLongLong(&minutesRead);
    const long long seconds = m.captured(2).toLongLong(&secondsRead);
    // Minutes are capped at 1440 before multiplying, so a long run of digits cannot overflow; a
    // string too long for a long long fails toLongLong and is refused here.
    if (!minutesRead || !secondsRead || seconds > 59 || minutes > kLongestStage / 60) return std::nullopt;
    const long long total = minutes * 60 + seconds;
    // "1440:00" gives 86400 and is taken, "1440:01" gives 86401 and is refused, and "00:00" is
    // refused for a total of zero.
    if (total <= 0 || total > kLongestStage) return std::nullopt;
    return static_cast<double>(total);
}

std::optional<double> TFormSummaryEdit::parseReal(const QString& text)
{
    return readTypedNumber(text);
}

void TFormSummaryEdit::showEvent(QShowEvent* event)
{
    // Captions are set again before the unit texts, so the configured units are not overwritten.
    translate();
    lbSpeedUnits->setText(configText("workingUnits/treadmillSpeed"));
    lbInclineUnits->setText(configText("workingUnits/treadmillIncline"));
    lbWorkloadUnits->setText(configText("workingUnits/ergometerWorkload"));
    // Durations of 100 minutes or more do not fit the two-digit mask: the
    // field then takes the minutes as typed.
    edDuration->setInputMask(duration < 6000 ? "09:99;_" : QString());
    const QString shownDuration = durationText(duration);
    // Clearing a mask leaves the field taking any length; a longer stage
    // stored long ago shows whole.
    if (edDuration->inputMask().isEmpty())
        edDuration->setMaxLength(std::max<int>(kLongestDurationText, static_cast<int>(shownDuration.size())));
    edDuration->setText(shownDuration);

    // A protocol type that is neither leaves all three machine entries empty and disabled, and
    // `accept` reads none of them.
    const bool treadmill = protocolType == TErgoProtocol::TREADMILL;
    const bool ergometer = protocolType == TErgoProtocol::ERGOMETER;
    edSpeed->setText(treadmill ? decimalText(speed, 1) : QString());
    edIncline->setText(treadmill ? decimalText(incline, 1) : QString());
    edWorkload->setText(ergometer ? decimalText(workload, 1) : QString());
    for (QWidget* w : std::initializer_list<QWidget*>{lbWorkload, edWorkload, lbWorkloadUnits}) w->setEnabled(ergometer);
    for (QWidget* w : std::initializer_list<QWidget*>{lbSpeed, edSpeed, lbSpeedUnits, lbIncline, edIncline, lbInclineUnits})
        w->setEnabled(treadmill);

    // A value of 0, meaning none, shows as an empty entry; `accept` stores an emptied entry back
    // as 0, so an unset value makes the round trip unchanged.
    auto positive = [](double v, int decimals) { return v > 0 ? decimalText(v, decimals) : QString(); };
    edMETS->setText(positive(mets, 1));
    edBPM->setText(positive(heartRate, 0));
    edSysBP->setText(positive(systolicPressure, 0));
    edDiaBP->setText(positive(diastolicPressure, 0));
    // Last, so the stored double product wins over the one the two fields
    // above have just computed.
    edDP->setText(positive(doubleProduct, 0));
    edComment->setText(comment);

    // No signal gives no lead columns; more than 16 channels are cut to 16, the size of the ST
    // arrays.
    const int leads = signal ? std::min(signal->getChannelCount(), 16) : 0;
    gridST->setColumnCount(leads);
    QStringList names;
    for (int c = 0; c < leads; ++c) {
        names << toQ(signal->getChannel(c)->getName());
        const double values[2] = {stLevel[c], stSlope[c]};
        for (int row = 0; row < 2; ++row) {
            auto* item = new QTableWidgetItem(stUnmeasured[row][c] ? kNotMeasured : decimalText(values[row], 1));
            // A locked lead's cells can be neither selected nor edited, and `accept` skips the
            // lead.
            if (stLocked[c]) item->setFlags(Qt::NoItemFlags);
            gridST->setItem(row, c, item);
        }
    }
    gridST->setHorizontalHeaderLabels(names);
    // Recorded after every `setText`, including the double product rewritten by `edBPMChange`, so
    // only what the operator changes afterwards counts as edited.
    rememberShownTexts();
    // Every lead in view at once: the grid is as wide and tall as its cells.
    // The row captions take at least the header's minimum width, as the table
    // itself lays them out: short captions ("Level") must not cost a lead.
    const int frame = 2 * gridST->frameWidth();
    const QHeaderView* rowsHeader = gridST->verticalHeader();
    const QHeaderView* columnsHeader = gridST->horizontalHeader();
    const int captionsWidth = std::max(rowsHeader->minimumWidth(), rowsHeader->sizeHint().width());
    const int captionsHeight = std::max(columnsHeader->minimumHeight(), columnsHeader->sizeHint().height());
    // For example, with 12 leads the table is the caption width plus 12 × 44 pixels plus the
    // frame.
    gridST->setFixedSize(captionsWidth + leads * columnsHeader->defaultSectionSize() + frame,
                         captionsHeight + 2 * rowsHeader->defaultSectionSize() + frame);
    edDuration->setFocus();
    QDialog::showEvent(event);
}

void TFormSummaryEdit::rememberShownTexts()
{
    // Rebuilt at every show, so texts recorded in an earlier use of the dialog do not carry over.
    shownTexts.clear();
    for (const QLineEdit* e : {edDuration, edWorkload, edSpeed, edIncline, edMETS, edBPM, edSysBP, edDiaBP, edDP})
        shownTexts[e] = e->text();
    for (int row = 0; row < 2; ++row) {
        shownST[row].clear();
        for (int c = 0; c < gridST->columnCount(); ++c) {
            const QTableWidgetItem* item = gridST->item(row, c);
            shownST[row] << (item ? item->text() : QString());
        }
    }
}

bool TFormSummaryEdit::edited(const QLineEdit* field) const
{
    const auto shown = shownTexts.find(field);
    // A field missing from the record counts as edited, so its text is read.
    return shown == shownTexts.end() || field->text() != shown->second;
}

bool TFormSummaryEdit::editedST(int row, int lead) const
{
    const QTableWidgetItem* item = gridST->item(row, lead);
    const QString text = item ? item->text() : QString();
    // A lead column added after the record was taken counts as edited.
    return lead >= shownST[row].size() || text != shownST[row][lead];
}

void TFormSummaryEdit::edBPMChange()
{
    const QString bpm = edBPM->text();
    const QString sys = edSysBP->text();
    // Emptying either entry also empties the double product, which `accept` then stores as 0 if it
    // had shown a value.
    if (bpm.isEmpty() || sys.isEmpty()) {
        edDP->clear();
        return;
    }
    const std::optional<double> a = parseReal(bpm);
    const std::optional<double> b = parseReal(sys);
    // A half-typed number leaves the double product as it was; the value is
    // checked when the dialog is accepted.
    if (!a || !b) return;
    // For example, 150 ppm and 180 mmHg give "27000".
    edDP->setText(decimalText(*a * *b, 0));
}

bool TFormSummaryEdit::fail(const char* message, QWidget* focus, const QString& typed)
{
    // Always returns false; the callers return right after it, leaving the dialog open.
    QString text = qtr(message);
    // A number refused only for its separator says so: the operator typed
    // what reads as a number elsewhere and would not see why it is wrong.
    if (const std::optional<char> separator = ambiguousSeparator(typed)) {
        text += QLatin1Char('\n');
        text += (*separator == ','
                     ? qtr("La coma separa los miles en este escritorio, así que \"%1\" es ambiguo: escriba los "
                           "decimales con punto.")
                     : qtr("El punto separa los miles en este escritorio, así que \"%1\" es ambiguo: escriba los "
                           "decimales con coma."))
                    .arg(typed.trimmed());
    }
    messages::inform(this, text);
    focus->setFocus();
    return false;
}

void TFormSummaryEdit::accept()
{
    // Fields are written as each entry passes, so a later refusal leaves the earlier ones already
    // changed; their texts still differ from the record, so the next OK reads them again.
    if (edited(edDuration)) {
        const std::optional<double> d = parseDuration(edDuration->text());
        if (!d) {
            fail("Debe ingresar un valor válido para la duración", edDuration);
            return;
        }
        duration = *d;
    }
    // Text that is not a number and negative values are both refused.
    auto nonNegative = [](const QString& text) -> std::optional<double> {
        const std::optional<double> v = parseReal(text);
        if (!v || *v < 0) return std::nullopt;
        return v;
    };
    struct TRequired {
        QLineEdit* field;
        double* target;
        const char* message;
        double largest;
    };
    std::vector<TRequired> required;
    // Only the entries of the stage's own machine are read; the other machine fields keep the
    // values the caller set.
    if (protocolType == TErgoProtocol::TREADMILL) {
        required = {{edSpeed, &speed, "Debe ingresar un valor válido para la velocidad", kLargestSpeed},
                    {edIncline, &incline, "Debe ingresar un valor válido para la inclinación", kLargestIncline}};
    } else if (protocolType == TErgoProtocol::ERGOMETER) {
        required = {{edWorkload, &workload, "Debe ingresar un valor válido para la carga de trabajo", kLargestWorkload}};
    }
    for (const TRequired& r : required) {
        if (!edited(r.field)) continue;
        const std::optional<double> v = nonNegative(r.field->text());
        if (!v || *v > r.largest) {
            fail(r.message, r.field, r.field->text());
            return;
        }
        *r.target = *v;
    }
    const TRequired optional[] = {
        {edMETS, &mets, "Debe ingresar un valor válido para los METS", kLargestMeasure},
        {edBPM, &heartRate, "Debe ingresar un valor válido para la frecuencia cardíaca", kLargestMeasure},
        {edSysBP, &systolicPressure, "Debe ingresar un valor válido para la presión arterial sistólica", kLargestMeasure},
        {edDiaBP, &diastolicPressure, "Debe ingresar un valor válido para la presión arterial diastólica",
         kLargestMeasure},
        {edDP, &doubleProduct, "Debe ingresar un valor válido para el doble producto", kLargestMeasure},
    };
    for (const TRequired& r : optional) {
        if (!edited(r.field)) continue;
        // An emptied optional entry stores 0, meaning none, rather than being refused.
        if (r.field->text().trimmed().isEmpty()) {
            *r.target = 0;
            continue;
        }
        const std::optional<double> v = nonNegative(r.field->text());
        if (!v || *v > r.largest) {
            fail(r.message, r.field, r.field->text());
            return;
        }
        *r.target = *v;
    }
    for (int c = 0; c < gridST->columnCount(); ++c) {
        if (stLocked[c]) continue;
        for (int row = 0; row < 2; ++row) {
            if (!editedST(row, c)) continue;
            QTableWidgetItem* item = gridST->item(row, c);
            const QString typed = item ? item->text() : QString();
            // A typed value is refused when an earlier stage lacks this value. Resetting the cell
            // to "---" makes it match a "---" shown earlier, so the next OK takes it as unedited
            // and goes on.
            if (stEarlierUnset[row][c] && item) {
                // Taken back: the stages before would be given values nobody
                // typed. The rest of the edit stays for the next OK.
                item->setText(kNotMeasured);
                gridST->setCurrentCell(row, c);
                const QTableWidgetItem* lead = gridST->horizontalHeaderItem(c);
                messages::inform(this, (row == 0 ? qtr("La derivación %1 no tiene nivel ST en una etapa anterior: "
                                                       "ingréselo primero allí. Esta etapa queda sin nivel ST.")
                                                 : qtr("La derivación %1 no tiene pendiente ST en una etapa anterior: "
                                                       "ingrésela primero allí. Esta etapa queda sin pendiente ST."))
                                           .arg(lead ? lead->text() : QString::number(c + 1)));
                gridST->setFocus();
                return;
            }
            const std::optional<double> v = parseReal(typed);
            // For example, a level of -2.5 is taken and 150000 is refused.
            if (!v || std::fabs(*v) > kLargestMeasure) {
                gridST->setCurrentCell(row, c);
                fail(row == 0 ? "Debe ingresar un valor válido para el nivel ST"
                              : "Debe ingresar un valor válido para la pendiente ST",
                     gridST, typed);
                return;
            }
            (row == 0 ? stLevel : stSlope)[c] = *v;
            // Clears only this cell's mark, so typing a level leaves the slope still unmeasured.
            stUnmeasured[row][c] = false;
        }
    }
    // The comment is always read, with no check for an edit.
    comment = edComment->text();
    // The record of shown texts is unchanged, so when storing fails and OK is pressed again, every
    // edited entry is checked and read again.
    if (storeAccepted && !storeAccepted()) return;
    QDialog::accept();
}

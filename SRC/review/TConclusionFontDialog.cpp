#include "review/TConclusionFontDialog.h"

#include "platform/qt/QtNumbers.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The sizes the RTF of a conclusion can hold (half points in a word).
constexpr double kSmallest = 1;
constexpr double kLargest = 1638;

// The row the operator or the text chose: the selected one. A list given
// the focus with no row selected makes its first row current without
// selecting it, which is no choice.
QListWidgetItem* chosen(const QListWidget* list)
{
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

QString sizeText(double points)
{
    return formatUserFixed(points, std::floor(points) == points ? 0 : 1);
}

// A check box showing one effect; half checked where the selection mixes
// it, until the operator sets it.
void showEffect(QCheckBox* box, std::optional<bool> on)
{
    box->setTristate(!on.has_value());
    box->setCheckState(!on ? Qt::PartiallyChecked : *on ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

TConclusionFontDialog::TConclusionFontDialog(QWidget* parent, const TConclusionFace& face) : QDialog(parent), face_(face)
{
    setObjectName("FontDialog1");
    setWindowTitle(qtr("Fuente"));

    listFamily = new QListWidget(this);
    listFamily->setObjectName("listFamily");
    listFamily->addItems(listedFamilies());
    listStyle = new QListWidget(this);
    listStyle->setObjectName("listStyle");
    edSize = new QLineEdit(this);
    edSize->setObjectName("edSize");
    listSize = new QListWidget(this);
    listSize->setObjectName("listSize");
    sizes_ = QFontDatabase::standardSizes();
    for (const int size : sizes_) listSize->addItem(sizeText(size));
    // Each language's shortcut letters differ from one another's and from
    // the buttons' first letters.
    // Every row is a line of the dialog's type: laid out from one row, not
    // each of the hundreds of families measured at every opening.
    for (QListWidget* list : {listFamily, listStyle, listSize}) list->setUniformItemSizes(true);
    cbUnderline = new QCheckBox(qtr("&Subrayado"), this);
    cbUnderline->setObjectName("cbUnderline");
    cbStrikeOut = new QCheckBox(qtr("Tac&hado"), this);
    cbStrikeOut->setObjectName("cbStrikeOut");

    auto* lbFamily = new QLabel(qtr("&Fuente:"), this);
    lbFamily->setBuddy(listFamily);
    auto* lbStyle = new QLabel(qtr("&Estilo:"), this);
    lbStyle->setBuddy(listStyle);
    auto* lbSize = new QLabel(qtr("&Tamaño:"), this);
    lbSize->setBuddy(edSize);

    auto* sizeColumn = new QVBoxLayout;
    sizeColumn->addWidget(edSize);
    sizeColumn->addWidget(listSize);
    auto* grid = new QGridLayout;
    grid->addWidget(lbFamily, 0, 0);
    grid->addWidget(lbStyle, 0, 1);
    grid->addWidget(lbSize, 0, 2);
    grid->addWidget(listFamily, 1, 0);
    grid->addWidget(listStyle, 1, 1);
    grid->addLayout(sizeColumn, 1, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);

    auto* effects = new QGroupBox(qtr("Efectos"), this);
    auto* effectsLayout = new QHBoxLayout(effects);
    effectsLayout->addWidget(cbUnderline);
    effectsLayout->addWidget(cbStrikeOut);
    effectsLayout->addStretch();

    // The line is as high as the dialog leaves it whatever its size: a
    // large type shows its middle, as the toolkit's sample did.
    auto* sample = new QGroupBox(qtr("Muestra"), this);
    auto* sampleLayout = new QHBoxLayout(sample);
    lbSample = new QLabel(QStringLiteral("AaBbYyZz"), sample);
    lbSample->setObjectName("lbSample");
    lbSample->setAlignment(Qt::AlignCenter);
    lbSample->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    lbSample->setFixedHeight(3 * fontMetrics().height());
    sampleLayout->addWidget(lbSample);
    auto* lower = new QHBoxLayout;
    lower->addWidget(effects);
    lower->addWidget(sample, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(qtr("Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(qtr("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(lower);
    layout->addWidget(buttons);
    resize(560, 420);

    // What the selection holds; a property it mixes is shown blank.
    filling_ = true;
    if (face_.family) {
        const auto found = listFamily->findItems(*face_.family, Qt::MatchExactly);
        if (!found.isEmpty()) listFamily->setCurrentItem(found.first());
    }
    fillStyles();
    if (face_.points) {
        edSize->setText(sizeText(*face_.points));
        const auto found = listSize->findItems(edSize->text(), Qt::MatchExactly);
        if (!found.isEmpty()) listSize->setCurrentItem(found.first());
    }
    showEffect(cbUnderline, face_.underline);
    showEffect(cbStrikeOut, face_.strikeOut);
    filling_ = false;
    showSample();

    connect(listFamily, &QListWidget::itemSelectionChanged, this, [this] { familyPicked(); });
    connect(listStyle, &QListWidget::itemSelectionChanged, this, [this] { stylePicked(); });
    // A row picked by the keys moves the selection; a click picks even the
    // row selected already, whose size the field may no longer hold.
    connect(listSize, &QListWidget::itemSelectionChanged, this, [this] { sizePicked(chosen(listSize)); });
    connect(listSize, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { sizePicked(item); });
    connect(edSize, &QLineEdit::textEdited, this, [this] { sizeTyped(); });
    for (QCheckBox* box : {cbUnderline, cbStrikeOut}) {
        connect(box, &QCheckBox::clicked, this, [this, box] {
            // Set once, an effect is on or off for the whole selection.
            box->setTristate(false);
            (box == cbUnderline ? underlineTouched_ : strikeOutTouched_) = true;
            showSample();
        });
    }
}

// The family and the size shown in the middle of their lists, once the
// lists have their height.
void TConclusionFontDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    for (QListWidget* list : {listFamily, listSize})
        if (QListWidgetItem* item = chosen(list)) list->scrollToItem(item, QAbstractItemView::PositionAtCenter);
}

// The styles of the family shown, the row of the style picked or of the
// text's own style current; none where the selection mixes styles.
void TConclusionFontDialog::fillStyles()
{
    const bool wasFilling = std::exchange(filling_, true);
    listStyle->clear();
    QListWidgetItem* family = chosen(listFamily);
    const std::optional<TConclusionStyle> shown = pickedStyle_ ? pickedStyle_ : face_.style;
    if (family) {
        rows_ = styleRows(family->text());
        for (const TStyleRow& row : rows_) listStyle->addItem(styleRowText(row));
        if (shown) listStyle->setCurrentRow(rowOfStyle(rows_, family->text(), *shown));
    } else {
        // Several families: the styles a conclusion keeps, by their words.
        rows_.clear();
        for (const TConclusionStyle style : {TConclusionStyle{false, false}, TConclusionStyle{false, true},
                                             TConclusionStyle{true, false}, TConclusionStyle{true, true}}) {
            rows_.push_back({style, QString(), false});
            listStyle->addItem(styleText(style));
        }
        if (shown)
            for (std::size_t i = 0; i < rows_.size(); ++i)
                if (rows_[i].style == *shown) listStyle->setCurrentRow(static_cast<int>(i));
    }
    filling_ = wasFilling;
}

void TConclusionFontDialog::familyPicked()
{
    if (filling_) return;
    if (!chosen(listFamily)) return;
    familyTouched_ = true;
    // The new family's nearest style to the text's (or to the one picked).
    fillStyles();
    showSample();
}

void TConclusionFontDialog::stylePicked()
{
    if (filling_) return;
    QListWidgetItem* item = chosen(listStyle);
    const int row = item ? listStyle->row(item) : -1;
    if (row >= 0 && row < static_cast<int>(rows_.size())) pickedStyle_ = rows_[static_cast<std::size_t>(row)].style;
    showSample();
}

void TConclusionFontDialog::sizePicked(QListWidgetItem* item)
{
    if (filling_ || !item) return;
    edSize->setText(item->text());
    sizeTouched_ = true;
    showSample();
}

// The list follows the size typed: its row selected where it lists it,
// else none (the nearest row in view), so that a click on any row, the one
// selected before included, picks it over what was typed.
void TConclusionFontDialog::sizeTyped()
{
    sizeTouched_ = true;
    const bool wasFilling = std::exchange(filling_, true);
    const std::optional<double> points = typedPoints();
    int nearest = -1;
    if (points && !sizes_.isEmpty()) {
        nearest = static_cast<int>(std::lower_bound(sizes_.begin(), sizes_.end(), *points) - sizes_.begin());
        nearest = std::min(nearest, static_cast<int>(sizes_.size()) - 1);
    }
    if (nearest >= 0 && sizes_[nearest] == *points) {
        listSize->setCurrentRow(nearest, QItemSelectionModel::ClearAndSelect);
    } else {
        listSize->clearSelection();
        if (nearest >= 0) listSize->setCurrentRow(nearest, QItemSelectionModel::NoUpdate);
    }
    if (nearest >= 0) listSize->scrollToItem(listSize->item(nearest));
    filling_ = wasFilling;
    showSample();
}

// What OK gives the first character of the selection: a property the
// operator left where the selection mixes it shows that character's own.
void TConclusionFontDialog::showSample()
{
    const TFontChange set = change();
    const QFont& first = face_.first;
    // Each property set, so that none comes from the dialog's own type.
    QFont font = first;
    font.setFamilies(set.family                   ? QStringList{*set.family}
                     : first.families().isEmpty() ? QStringList{first.family()}
                                                  : first.families());
    font.setWeight(set.style ? (set.style->bold ? QFont::Bold : QFont::Normal) : first.weight());
    font.setItalic(set.style ? set.style->italic : first.italic());
    if (set.points) {
        font.setPointSizeF(*set.points);
    } else if (first.pointSizeF() > 0) {
        font.setPointSizeF(first.pointSizeF());
    } else {
        font.setPixelSize(first.pixelSize());
    }
    font.setUnderline(set.underline.value_or(first.underline()));
    font.setStrikeOut(set.strikeOut.value_or(first.strikeOut()));
    lbSample->setFont(font);
}

std::optional<double> TConclusionFontDialog::typedPoints() const
{
    const std::optional<double> points = readTypedNumber(edSize->text());
    if (!points || *points < kSmallest || *points > kLargest) return std::nullopt;
    return std::round(*points * 2) / 2;
}

// A size field emptied again is a size left alone.
bool TConclusionFontDialog::sizeSet() const
{
    return sizeTouched_ && !edSize->text().trimmed().isEmpty();
}

void TConclusionFontDialog::accept()
{
    if (sizeSet() && !typedPoints()) {
        messages::warn(this, qtr("Debe ingresar un tamaño válido"));
        edSize->setFocus();
        edSize->selectAll();
        return;
    }
    QDialog::accept();
}

TFontChange TConclusionFontDialog::change() const
{
    TFontChange change;
    if (familyTouched_ && chosen(listFamily)) change.family = chosen(listFamily)->text();
    change.style = pickedStyle_;
    if (sizeSet()) change.points = typedPoints();
    if (underlineTouched_) change.underline = cbUnderline->checkState() == Qt::Checked;
    if (strikeOutTouched_) change.strikeOut = cbStrikeOut->checkState() == Qt::Checked;
    return change;
}

/*
 * Lets the operator choose the colour group and edit its colours on three tabs. The tabs cover
 * base, point and classification entries, each entry being a name paired with a numeric colour.
 * Edits go straight into the database's in-memory group objects, so the preview and later views
 * see them at once. For this reason readGroups copies every group when the dialog is shown, and
 * done restores those copies unless the result is Accepted. OK saves all colours and the chosen
 * group name through the message service, and reloads the groups if the save was refused after the
 * tables were read again. The preview study is opened read-only on show and closed by FormClose.
 */
#include "app/TFormColorCodeConfig.h"

#include "platform/qt/Colors.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "displays/TLinearEcgDisplay.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Paints each row's colour as a swatch at its right end.
class TSwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // The swatch is 24 pixels wide, 1 pixel from the right edge, and inset 1 pixel top and
        // bottom. With a row height of 16 it is 14 pixels high.
        const QRect swatch(option.rect.right() - 25, option.rect.top() + 1, 24, option.rect.height() - 2);
        painter->fillRect(swatch, toQColor(index.data(Qt::UserRole).toInt()));
        painter->setPen(Qt::black);
        // drawRect draws one pixel past the rectangle's right and bottom edges, so it is shrunk by
        // one to place the outline on the swatch.
        painter->drawRect(swatch.adjusted(0, 0, -1, -1));
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The text width is kept and the row height is fixed at 16.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 16);
    }
};

int colorValue(const std::string& text)
{
    // Colours are stored as decimal text. For example, "255" gives 255, and text that does not
    // start with a number, or is out of int range, gives clBlack. A leading number such as "12x"
    // still reads as 12.
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        return clBlack;
    }
}

}  // namespace

TFormColorCodeConfig::TFormColorCodeConfig(QWidget* owner) : QDialog(owner)
{
    setObjectName("FormColorCodeConfig");
    resize(362, 414);
    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    nameLabel = new QLabel(this);
    cbGroupName = new QComboBox(this);
    cbGroupName->setObjectName("cbGroupName");
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(cbGroupName, 1);
    layout->addLayout(nameRow);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    auto makeList = [&](const char* name) {
        auto* list = new QListWidget;
        list->setObjectName(name);
        list->setItemDelegate(new TSwatchDelegate(list));
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { btChangeColorClick(); });
        return list;
    };
    listColors1 = makeList("listColors1");
    listColors2 = makeList("listColors2");
    listColors3 = makeList("listColors3");
    PageControl1->addTab(listColors1, QString());
    PageControl1->addTab(listColors2, QString());
    PageControl1->addTab(listColors3, QString());
    layout->addWidget(PageControl1, 1);
    auto* changeRow = new QHBoxLayout;
    Label11 = new QLabel(this);
    Label11->setWordWrap(true);
    QFont bold = Label11->font();
    bold.setBold(true);
    Label11->setFont(bold);
    btChangeColor = new QPushButton(this);
    btChangeColor->setObjectName("btChangeColor");
    btChangeColor->setAutoDefault(false);
    changeRow->addWidget(Label11, 1);
    changeRow->addWidget(btChangeColor);
    layout->addLayout(changeRow);
    ecgDisplay = new TLinearEcgDisplay(this);
    ecgDisplay->setObjectName("ecgDisplay");
    ecgDisplay->setMinimumSize(337, 137);
    layout->addWidget(ecgDisplay);
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    layout->addWidget(Label1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btOK = new QPushButton(this);
    btOK->setObjectName("btOK");
    btOK->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName("btCancel");
    btCancel->setAutoDefault(false);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    ColorDialog1 = new QColorDialog(this);
    ColorDialog1->setObjectName("ColorDialog1");
    ColorDialog1->setOption(QColorDialog::DontUseNativeDialog, true);

    connect(cbGroupName, &QComboBox::currentTextChanged, this, [this] { cbGroupNameChange(); });
    connect(btChangeColor, &QPushButton::clicked, this, [this] { btChangeColorClick(); });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    translate();
}

TFormColorCodeConfig::~TFormColorCodeConfig()
{
    // Closes the preview study even if the dialog is destroyed without passing through done.
    FormClose();
}

void TFormColorCodeConfig::translate()
{
    setWindowTitle(qtr("Colores de latidos según tipo"));
    nameLabel->setText(qtr("Nombre:"));
    PageControl1->setTabText(0, qtr("Base"));
    PageControl1->setTabText(1, qtr("Puntos"));
    PageControl1->setTabText(2, qtr("Clasificación"));
    Label11->setText(qtr("Seleccione el color que desea modificar y presione <Color...> o haga doble click"));
    btChangeColor->setText(qtr("Color..."));
    btOK->setText(qtr("Aceptar"));
    btCancel->setText(qtr("Cancelar"));
    Label1->setText(qtr("NOTA: Los cambios tomarán efecto la próxima vez que abra un estudio."));
}

void TFormColorCodeConfig::readGroups()
{
    auto* db = dynamic_cast<TVclErgoDatabase*>(ErgoDatabase);
    saved.clear();
    // group is cleared first because the old group object's contents may be replaced, and the
    // lists are rebuilt from the new one later.
    group = nullptr;
    // The blocker also covers setCurrentIndex below. Callers run cbGroupNameChange themselves
    // afterwards, so the lists are filled once and only after the copies in saved are complete.
    const QSignalBlocker quiet(cbGroupName);
    cbGroupName->clear();
    // Without the database subclass that lists names, no group is listed, the index stays at -1,
    // and the dialog shows empty lists.
    for (const char* name = db ? db->getFirstColorGroupName() : nullptr; name; name = db->getNextColorGroupName()) {
        cbGroupName->addItem(QString::fromUtf8(name));
        if (EcgColorData* g = ErgoDatabase->getColorGroup(name)) saved[name] = *g;
    }
    // A stored name that names no group falls back to the built-in
    // "default" group, which every database holds.
    int index = cbGroupName->findText(QString::fromStdString(ErgoDatabase->getConfig("colorGroup/name")));
    if (index < 0) index = cbGroupName->findText("default");
    cbGroupName->setCurrentIndex(index);
}

void TFormColorCodeConfig::showEvent(QShowEvent* event)
{
    readGroups();
    StudySummary first;
    // A preview is opened only once per showing. It needs a selected group and at least one stored
    // study.
    if (cbGroupName->currentIndex() >= 0 && !previewStudy && ErgoDatabase->getFirstStudy(&first)) {
        try {
            // The database keeps one document per study: a study a window
            // holds gets no preview, as closing it here would close it under
            // the window.
            if (!ErgoDatabase->isStudyOpen(first.id)) previewStudy = ErgoDatabase->openStudyReadOnly(first.id);
        } catch (const std::exception&) {
            previewStudy = nullptr;  // no preview for a study that cannot be read
        }
        if (previewStudy) {
            ecgDisplay->setSignal(previewStudy->signal);
            ecgDisplay->setBeatList(previewStudy->beats);
            ecgDisplay->setBeatClassification(previewStudy->classification);
            // The display is put into beat-selection mode and set to a 3-second view from the
            // start of the recording.
            ecgDisplay->beatSelectionMode = true;
            ecgDisplay->setStartTime(0.0);
            ecgDisplay->setViewTime(3.0);
            ecgDisplay->setHeightUnit(1.0);
            // Lead I alone.
            for (int channel = 1; channel <= 12; ++channel) ecgDisplay->setVisibleChannel(channel, false);
        }
    }
    cbGroupNameChange();
    QDialog::showEvent(event);
}

QListWidget* TFormColorCodeConfig::listOfPage(int page) const
{
    // Any page other than 0 or 1 maps to the classification list.
    return page == 0 ? listColors1 : page == 1 ? listColors2 : listColors3;
}

TNameValueList* TFormColorCodeConfig::entriesOfPage(int page) const
{
    // Without a group there are no entries. btChangeColorClick relies on this null to do nothing.
    if (!group) return nullptr;
    return page == 0 ? &group->colorBase : page == 1 ? &group->colorPoint : &group->colorClass;
}

void TFormColorCodeConfig::cbGroupNameChange()
{
    for (int page = 0; page < 3; ++page) listOfPage(page)->clear();
    // If the name matches no group, the lists stay empty and the preview keeps its colours.
    group = ErgoDatabase->getColorGroup(cbGroupName->currentText().toUtf8().constData());
    if (!group) return;
    for (int page = 0; page < 3; ++page) {
        for (const auto& [name, value] : entriesOfPage(page)->entries()) {
            // The shown text is the translated name, so the untranslated key is kept in UserRole +
            // 1 for lookups. The colour is kept in UserRole, where the swatch delegate reads it.
            auto* item = new QListWidgetItem(qtr(name.c_str()), listOfPage(page));
            item->setData(Qt::UserRole, colorValue(value));
            item->setData(Qt::UserRole + 1, QString::fromStdString(name));
        }
    }
    applyGroupColors();
}

void TFormColorCodeConfig::applyGroupColors()
{
    if (!group) return;
    for (int page = 0; page < 3; ++page) {
        // Pushes every entry's colour to the preview so that it matches the group now selected.
        for (const auto& [name, value] : entriesOfPage(page)->entries()) ecgDisplay->setColorCode(name, colorValue(value));
    }
}

void TFormColorCodeConfig::btChangeColorClick()
{
    const int page = PageControl1->currentIndex();
    QListWidget* list = listOfPage(page);
    TNameValueList* entries = entriesOfPage(page);
    QListWidgetItem* item = list->currentItem();
    if (!item || !entries) return;
    // The stored value is read from the group rather than the item, so the dialog opens on the
    // colour actually held.
    const std::string name = item->data(Qt::UserRole + 1).toString().toStdString();
    ColorDialog1->setCurrentColor(toQColor(colorValue(entries->value(name))));
    if (dialogs::run(*ColorDialog1) != QDialog::Accepted) return;
    const int chosen = toColorValue(ColorDialog1->currentColor());
    // This writes into the database's group object itself, not a copy. If Cancel is pressed, done
    // puts back the copy taken in readGroups.
    entries->set(name, std::to_string(chosen));
    item->setData(Qt::UserRole, chosen);
    ecgDisplay->setColorCode(name, chosen);
    ecgDisplay->update();
}

void TFormColorCodeConfig::btOKClick()
{
    if (!group) return;  // the list offers only existing groups
    // The read count lets the failure branch tell a refused save that reread the tables from one
    // that did not.
    const unsigned read = ErgoDatabase->tablesReadCount();
    if (!messages::carryOut(this, [this] {
            ErgoDatabase->saveColors();
            ErgoDatabase->setConfig("colorGroup/name", group->name.c_str());
        })) {
        // A save refused because another program may have written the
        // colours meanwhile read them again, in place of the groups this
        // dialog changed: it shows them as stored, for the operator to
        // make the change on them.
        if (ErgoDatabase->tablesReadCount() != read) {
            readGroups();
            cbGroupNameChange();
        }
        return;
    }
    // The copies are dropped because the accepted colours are now the stored ones.
    saved.clear();
    accept();
}

void TFormColorCodeConfig::done(int result)
{
    // Every way of closing other than OK passes through here, including Cancel, Esc and the close
    // box.
    if (result != QDialog::Accepted) {
        // Cancel leaves the colours as they were, also for views opened later.
        for (auto& [name, copy] : saved) {
            if (EcgColorData* g = ErgoDatabase->getColorGroup(name.c_str())) *g = copy;
        }
        saved.clear();
    }
    FormClose();
    QDialog::done(result);
}

void TFormColorCodeConfig::FormClose()
{
    // The display is detached from the study's signal, beats and classification before the study
    // is closed, so it holds no pointers into a closed document.
    ecgDisplay->setBeatClassification(nullptr);
    ecgDisplay->setBeatList(nullptr);
    ecgDisplay->setSignal(nullptr);
    // A second call, from the destructor after done, finds previewStudy null and does nothing.
    if (previewStudy && ErgoDatabase) ErgoDatabase->closeStudy(previewStudy);
    previewStudy = nullptr;
}

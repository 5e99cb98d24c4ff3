/*
 * Shows the signal as compressed full-disclosure lines of one channel, under a bar with a channel
 * chooser, a jump-to-time field, and choices for the number of lines, the seconds per line and an
 * amplitude factor. Each control writes its one setting straight into the display. A beat picked
 * in the display is recorded and emitted as selectBeat. refresh only redraws the display.
 */
#include "review/TFrameCompressedECGView.h"

#include "displays/TCompressedEcgDisplay.h"
#include "platform/base/NumberText.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"
#include "review/ViewSupport.h"
#include "signal/TChannel.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoStudy.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrameCompressedECGView::TFrameCompressedECGView(QWidget* owner, TErgoStudy* study) : TFrameStudyView(owner, study)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(29);
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(4, 1, 4, 1);
    bar->setSpacing(4);
    // Every combo starts with no item chosen.
    auto combo = [Panel1, bar](const char* name, const QStringList& items, bool editable) {
        auto* c = new QComboBox(Panel1);
        c->setObjectName(name);
        c->addItems(items);
        c->setEditable(editable);
        c->setCurrentIndex(-1);
        c->setMaxVisibleItems(16);
        bar->addWidget(c);
        return c;
    };
    captions[0] = new QLabel(Panel1);
    bar->addWidget(captions[0]);
    cbChannel = combo("cbChannel", {}, false);
    bar->addSpacing(8);
    captions[1] = new QLabel(Panel1);
    bar->addWidget(captions[1]);
    edJumpToTime = new QLineEdit(Panel1);
    edJumpToTime->setObjectName("edJumpToTime");
    // '9' is an optional digit and '0' a required one. The field therefore takes one or two
    // digits, a colon and two digits, with blanks shown as '_'.
    edJumpToTime->setInputMask("90:00;_");
    edJumpToTime->setFixedWidth(48);
    bar->addWidget(edJumpToTime);
    btJumpToTime = new QPushButton("->", Panel1);
    btJumpToTime->setObjectName("btJumpToTime");
    btJumpToTime->setFixedWidth(28);
    bar->addWidget(btJumpToTime);
    bar->addSpacing(8);
    captions[2] = new QLabel(Panel1);
    bar->addWidget(captions[2]);
    cbLines = combo("cbLines", {"5", "6", "8", "10"}, false);
    auto* secs = new QLabel(Panel1);
    secs->setObjectName("lbSecsLine");
    bar->addWidget(secs);
    cbSecsLine = combo("cbSecsLine", {"10", "15", "20", "30"}, false);
    lbFullDisclosureHeightFactor = new QLabel(Panel1);
    lbFullDisclosureHeightFactor->setObjectName("lbFullDisclosureHeightFactor");
    bar->addWidget(lbFullDisclosureHeightFactor);
    cbHeightFactor = combo("cbHeightFactor", {"0.5", "1.0", "1.5", "2.0", "2.5"}, true);
    cbHeightFactor->setFixedWidth(60);
    bar->addStretch(1);
    layout->addWidget(Panel1);
    ecgDisplay = new TCompressedEcgDisplay(this);
    ecgDisplay->setObjectName("ecgDisplay");
    ecgDisplay->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(ecgDisplay, 1);
    retranslate();

    showCM5 = reviewviews::configFlag("show/CM5");
    TSignal* signal = study->signal;
    for (int c = 0; c < signal->getChannelCount(); ++c) {
        // Leaving out only channel 12, the last, keeps each combo index equal to its channel
        // number, which cbChannelChange relies on.
        if (c == 12 && !showCM5) continue;
        cbChannel->addItem(QString::fromUtf8(signal->getChannel(c)->getName()));
    }
    ecgDisplay->setSignal(signal);
    ecgDisplay->setBeatList(study->beats);
    ecgDisplay->setBeatClassification(study->classification);
    ecgDisplay->beatSelectionMode = true;
    reviewviews::applyColorGroup(*ecgDisplay, ErgoDatabase);

    connect(cbChannel, &QComboBox::currentIndexChanged, this, [this] { cbChannelChange(); });
    // activated fires only on the operator's choice, not when the index is set by code.
    connect(cbLines, &QComboBox::activated, this, [this] { cbLinesChange(); });
    connect(cbSecsLine, &QComboBox::activated, this, [this] { cbSecsLineChange(); });
    // Editable, so this runs on every keystroke. Partial or unreadable text is discarded in
    // cbHeightFactorChange.
    connect(cbHeightFactor, &QComboBox::currentTextChanged, this, [this] { cbHeightFactorChange(); });
    connect(btJumpToTime, &QPushButton::clicked, this, [this] { btJumpToTimeClick(); });
    connect(edJumpToTime, &QLineEdit::returnPressed, this, [this] { btJumpToTimeClick(); });
    connect(ecgDisplay, &TCompressedEcgDisplay::OnSelectBeat, this, [this] {
        selectedBeatId = ecgDisplay->selectedBeatId;
        emit selectBeat(this);
    });
    // The first addItem already made index 0 current before the signal was connected, so the
    // channel is shown by calling cbChannelChange directly.
    cbChannel->setCurrentIndex(0);
    cbChannelChange();
}

void TFrameCompressedECGView::retranslate()
{
    captions[0]->setText(qtr("Ver canal"));
    captions[1]->setText(qtr("Ir a horario"));
    captions[2]->setText(qtr("Lineas"));
    // The label is not kept in a member, so it is found by its object name.
    findChild<QLabel*>("lbSecsLine")->setText(qtr("Segs/linea"));
    lbFullDisclosureHeightFactor->setText(qtr("Factor de amplitud"));
}

void TFrameCompressedECGView::refresh()
{
    ecgDisplay->updateGraphic();
}

void TFrameCompressedECGView::cbChannelChange()
{
    // The items follow the channels, CM5 (the last) left out when hidden.
    const int item = cbChannel->currentIndex();
    for (int c = 0; c < study->signal->getChannelCount(); ++c) ecgDisplay->setVisibleChannel(c, c == item);
}

void TFrameCompressedECGView::cbLinesChange()
{
    ecgDisplay->setLineCount(cbLines->currentText().toInt());
}

void TFrameCompressedECGView::cbSecsLineChange()
{
    ecgDisplay->setLineLength(cbSecsLine->currentText().toInt());
}

void TFrameCompressedECGView::cbHeightFactorChange()
{
    // The items are written with a point and the operator may type either
    // separator; anything else reads 0 and is ignored.
    const double x = numtext::readDecimal(fromQ(cbHeightFactor->currentText())).value_or(0.0);
    // Only factors above 0 and below 10 are applied. For example, "1,5" reads 1.5 and is applied
    // to every channel, while "abc" reads 0 and is ignored.
    if (!(x > 0 && x < 10)) return;
    for (int c = 0; c < study->signal->getChannelCount(); ++c) ecgDisplay->setChannelHeight(c, x);
    ecgDisplay->updateGraphic();
}

void TFrameCompressedECGView::btJumpToTimeClick()
{
    const std::optional<double> t = reviewviews::parseClock(edJumpToTime->displayText(), false, false);
    // An unreadable time tells the operator and puts the cursor back in the field. The display is
    // not moved.
    if (!t) {
        messages::inform(this, qtr("La hora ingresada no es válida"));
        edJumpToTime->setFocus();
        return;
    }
    ecgDisplay->setStartTime(*t);
}

/*
 * Shows one beat's measurements as a tree that is rebuilt from scratch for the beat chosen through
 * showBeat. The root gives the beat's class, time, RR, mean RR and heart rate, and below it each
 * lead lists which QRS waves were found, along with its ST, QRS, PR and QT values. Values in
 * signal units are turned into millimetres using the signal's lsb.
 */
#include "review/TFrameDataView.h"

#include "platform/qt/QtNumbers.h"
#include "platform/qt/QtText.h"
#include "review/ViewSupport.h"
#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TChannel.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"

#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>


TFrameDataView::TFrameDataView(QWidget* owner, TErgoStudy* study) : TFrameStudyView(owner, study)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setFixedHeight(29);
    layout->addWidget(ToolBar1);
    treeData = new QTreeWidget(this);
    treeData->setObjectName("treeData");
    treeData->setHeaderHidden(true);
    treeData->setIndentation(19);
    treeData->setRootIsDecorated(false);
    treeData->setMinimumWidth(230);
    treeData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(treeData);
    // Read before the first refresh, because the lead loop checks it.
    showCM5 = reviewviews::configFlag("show/CM5");
    refresh();
}

void TFrameDataView::showBeat(int beatId)
{
    // Selecting the beat already shown does not rebuild the tree.
    if (beatId == currentBeatId) return;
    currentBeatId = beatId;
    refresh();
}

void TFrameDataView::refresh()
{
    // Cleared first, so when there is no study, no beat list or no beat with that id, the tree
    // stays empty.
    treeData->clear();
    TBeat beat;
    if (!study || !study->beats || !study->beats->getBeat(currentBeatId, beat)) return;
    // Repaints stay off while the many items are added and come back on at the end.
    treeData->setUpdatesEnabled(false);
    auto* root = new QTreeWidgetItem(treeData, {qtr("Latido  [id=") + QString::number(beat.id) + "]"});
    auto add = [](QTreeWidgetItem* parent, const QString& text) { new QTreeWidgetItem(parent, {text}); };
    // A classId of 0 shows as unclassified. A beat that is not valid, or has a negative class, is
    // listed as a false beat.
    if (beat.valid && beat.classId >= 0) {
        TBeatClass* cls = beat.classId > 0 ? study->classification->getClass(beat.classId) : nullptr;
        add(root, "Tipo= " + (cls ? QString::fromUtf8(cls->getLabel()) : qtr("No clasificado")));
    } else {
        add(root, qtr("Falso latido"));
    }
    add(root, qtr("Hora= ") + reviewviews::clockText(beat.time));
    add(root, "RR= " + formatUserFixed(beat.getValue(TBeat::bvRR), 2) + qtr(" seg."));
    add(root, "RR prom.= " + formatUserFixed(beat.getValue(TBeat::bvMeanRR), 2) + qtr(" seg."));
    add(root, "FC= " + formatUserFixed(beat.getValue(TBeat::bvHeartRate), 0) + " bpm");

    TSignal* signal = study->signal;
    const double lsb = signal->getLsb();
    const double rr = beat.getValue(TBeat::bvRR);
    for (int c = 0; c < signal->getChannelCount(); ++c) {
        // Channel index 12 is left out unless the CM5 setting is on.
        if (c == 12 && !showCM5) continue;
        auto* lead = new QTreeWidgetItem(root, {QString("[ %1 ]").arg(QString::fromUtf8(signal->getChannel(c)->getName()))});
        const bool q = beat.hasLeadValue(c, TBeat::lvQ);
        const bool r = beat.hasLeadValue(c, TBeat::lvR);
        const bool s = beat.hasLeadValue(c, TBeat::lvS);
        // All three present gives one line; otherwise each missing wave gets its own line.
        if (q && r && s) {
            add(lead, qtr("QRS presente"));
        } else {
            if (!q) add(lead, qtr("Onda Q ausente"));
            if (!r) add(lead, qtr("Onda R ausente"));
            if (!s) add(lead, qtr("Onda S ausente"));
        }
        auto value = [&](int k) { return beat.getLeadValue(c, k); };
        if (beat.hasLeadValue(c, TBeat::lvSTLevel))
            add(lead, qtr("Desnivel ST= ") + formatUserFixed(value(TBeat::lvSTLevel) * lsb * 10, 1) + " mm");
        if (beat.hasLeadValue(c, TBeat::lvSTSlope))
            add(lead, qtr("Pendiente ST= ") + formatUserFixed(value(TBeat::lvSTSlope) * lsb * 10, 1) + qtr(" mm/seg"));
        if (beat.hasLeadValue(c, TBeat::lvQRSAmplitude))
            add(lead, qtr("Amplitud QRS= ") + formatUserFixed(value(TBeat::lvQRSAmplitude) * lsb * 10, 1) + " mm");
        if (beat.hasLeadValue(c, TBeat::lvQRSWidth))
            add(lead, qtr("Ancho QRS= ") + formatUserFixed(value(TBeat::lvQRSWidth), 2) + qtr(" seg."));
        if (beat.hasLeadValue(c, TBeat::lvPRInterval))
            add(lead, qtr("Intervalo PR= ") + formatUserFixed(value(TBeat::lvPRInterval), 2) + qtr(" seg."));
        if (beat.hasLeadValue(c, TBeat::lvQTInterval)) {
            const double qt = value(TBeat::lvQTInterval);
            add(lead, qtr("Intervalo QT= ") + formatUserFixed(qt, 2) + qtr(" seg."));
            // QT corrected by the square root of RR: a QT of 0.40 with an RR of 0.64 gives
            // 0.40/0.8 = 0.50 s. It is skipped when RR is not positive, which avoids a division by
            // zero.
            if (rr > 0) add(lead, qtr("Intervalo QTc= ") + formatUserFixed(qt / std::sqrt(rr), 2) + qtr(" seg."));
        }
    }
    treeData->expandAll();
    treeData->scrollToItem(root, QAbstractItemView::PositionAtTop);
    treeData->setUpdatesEnabled(true);
}

#include "platform/qt/TQtUiHandOver.h"

#include <QMetaObject>

TQtUiHandOver::TQtUiHandOver(QObject* parent) : QObject(parent) {}

void TQtUiHandOver::onStepQueued()
{
    // One posted call per step; a call that finds the queue already served
    // (by serveUntil or an earlier call) does nothing. Calls still posted
    // when this object dies are discarded by Qt with it.
    QMetaObject::invokeMethod(this, [this] { serveQueued(); }, Qt::QueuedConnection);
}

#pragma once
// Hand-over served by the Qt event loop of the user-interface thread. A
// queued step posts a wake-up event, so every loop serves it: the main loop,
// QDialog::exec, a nested QEventLoop. While the user-interface thread waits
// for a worker to end (serveUntil) it serves the steps directly; a plain
// blocking queued connection followed by a join would deadlock there, since
// no event loop runs during the join.
#include "platform/threading/TUiHandOverQueue.h"

#include <QObject>

class TQtUiHandOver : public QObject, public TUiHandOverQueue {
public:
    // Construct on the user-interface thread, after the Q(Core)Application.
    explicit TQtUiHandOver(QObject* parent = nullptr);

protected:
    void onStepQueued() override;
};

#pragma once
// The program's application object. An error that escapes an event handler
// is shown to the operator and the program goes on, as the original's
// message loop did; Qt itself cannot carry an exception through its loop.
#include <QApplication>

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

#pragma once
// The start-up window: the product picture and the number of leads, shown
// for a fixed time while the program gets ready.
#include <QWidget>

class QLabel;

class TFormSplash : public QWidget {
    Q_OBJECT
public:
    // Reads show/CM5 through the database, which must exist.
    explicit TFormSplash(QWidget* owner = nullptr);

    // Shows the splash (unless one is shown) and closes it once the event
    // loop runs and that time has passed.
    static void showSplash(int milliseconds);
    // The title for 12 or 13 leads in the current language.
    static QString titleText(bool showCM5);

    QLabel* lbProduct = nullptr;
    QLabel* lbTitle = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The splash while it is shown; null otherwise.
extern TFormSplash* FormSplash;

#pragma once
// "Guardar evento": one study event's description, start and end, whether
// the report prints it and, on the live session screen, what to do with it.
// Callers (the ECG view, the event view, the session screen) set the public
// members, show it through the dialog runner and read them back after OK.
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormEventEditor : public QDialog {
    Q_OBJECT
public:
    explicit TFormEventEditor(QWidget* parent = nullptr);
    // The shared instance is forgotten with the window that owned it.
    ~TFormEventEditor() override;

    QString description;
    // Days since the study start (seconds / 86400). A time the operator
    // leaves as shown comes back exactly as it was set.
    double startTime = 0;
    double endTime = 0;
    bool showReport = false;
    int action = 0;  // 0 "Guardar", 1 "Imprimir", 2 "Ambas"

    // For a caller that stores the event: called once OK has read the
    // entries into the members above, answering false when the event could
    // not be stored (having said why). The editor then stays open with
    // everything typed, to try again or to cancel. None: OK closes it.
    std::function<bool()> storeAccepted;
    // Runs the editor through the dialog runner with store as
    // storeAccepted, dropped again as it closes: the editor is shared.
    int runStoring(std::function<bool()> store);

    // The callers decide whether the action choice is offered.
    void setActionVisible(bool visible);
    void translate();

    // "hh:nn:ss" of a day fraction, and back (nothing when the text is not a
    // time of day).
    static QString formatTime(double days);
    static std::optional<double> parseTime(const QString& text);

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* Label1;
    QLineEdit* edDescription;
    QLabel* Label2;
    QLineEdit* edStartTime;
    QLabel* Label3;
    QLineEdit* edEndTime;
    QGroupBox* rgViewInReport;
    QButtonGroup* viewButtons;
    QGroupBox* rgAction;
    QButtonGroup* actionButtons;
    QPushButton* btOK;
    QPushButton* btCancel;
    // The start and end as the fields first showed them.
    QString shownStart;
    QString shownEnd;
};

// The one event editor of the program, created at start-up.
extern TFormEventEditor* FormEventEditor;

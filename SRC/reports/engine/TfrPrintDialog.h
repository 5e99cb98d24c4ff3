#pragma once
// The report's print dialog: printer, pages, copies and sides. Its printer
// list is the one the print system gives on a thread of its own, so building,
// showing and accepting it never asks the print service anything: the
// toolkit's own dialog asks the print service on the user-interface thread
// when it is built and again when it is accepted, and a service that hung
// meanwhile froze the whole program for three minutes. The dialog opens
// before the list comes, and says meanwhile that it is being asked for.
#include "reports/engine/TfrPrinting.h"

#include <QDialog>
#include <QStringList>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TfrPrintDialog : public QDialog {
    Q_OBJECT
public:
    // Opens asking for the printers: Imprimir waits for the list.
    TfrPrintDialog(QWidget* owner, int pageCount);

    void translate();

    // The print system's answer to the list of printers: the printers, the
    // default one (listed.printer) chosen first, with no default the
    // operator picks one; or why there are none, said in the dialog and
    // again when Imprimir is pressed. A stopped printer is marked so in the
    // list, and said under it while it is the one chosen: what is printed
    // on it waits in its queue. A list that did not come, or did not say
    // which printer is the default, is wanted again a moment later
    // (listWanted); the next list keeps the printer the operator chose.
    void showPrinters(const printsystem::TReply& listed, const QStringList& printers,
                      const QStringList& stopped = {});
    // The list has not come in the time it may take: said as a print
    // service that does not answer, until it comes after all.
    void listNeverCame();
    bool asking() const { return waitingForList; }

    // The choice, once accepted.
    QString printer() const;
    std::vector<int> sheets() const;
    int copies() const;
    bool collate() const;
    frprint::TSides sides() const;

    QComboBox* cbPrinter = nullptr;
    QRadioButton* rbAllPages = nullptr;
    QRadioButton* rbPageList = nullptr;
    QLineEdit* edPageList = nullptr;
    QComboBox* cbPageSet = nullptr;
    QSpinBox* seCopies = nullptr;
    QCheckBox* cbCollate = nullptr;
    QComboBox* cbSides = nullptr;
    QPushButton* btPrint = nullptr;
    QPushButton* btCancel = nullptr;
    // Under the printers: that they are being asked for, why there are
    // none, or that the printer chosen is stopped; hidden otherwise.
    QLabel* lbPrinterState = nullptr;

public slots:
    // The dialog stays open, with the operator told why, while there are no
    // printers or none is chosen, the page list cannot be read or leaves
    // nothing to print.
    void accept() override;

signals:
    // The print system should be asked for the printers again.
    void listWanted();

private:
    void take(const printsystem::TReply& reply, const QStringList& printers, const QStringList& stopped);
    void showPrinterState();
    void fitToContents();

    int pageCount;
    bool waitingForList = true;
    bool haveList = false;
    // The height fitToContents left the dialog at (-1: not fitted yet).
    int fittedHeight = -1;
    printsystem::TReply listed;
    QStringList stoppedPrinters;
    QLabel* lbPrinter = nullptr;
    QLabel* lbPages = nullptr;
    QLabel* lbPageSet = nullptr;
    QLabel* lbCopies = nullptr;
    QLabel* lbSides = nullptr;
};

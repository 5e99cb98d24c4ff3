#pragma once
// The report's print dialog: printer, pages, copies and sides. Its printer
// list is the one the print system gave on a thread of its own, so building,
// showing and accepting it never asks the print service anything: the
// toolkit's own dialog asks the print service on the user-interface thread
// when it is built and again when it is accepted, and a service that hung
// meanwhile froze the whole program for three minutes.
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
    // printers as the print system listed them, the default one chosen
    // first; with no default the operator picks one.
    TfrPrintDialog(QWidget* owner, const QStringList& printers, const QString& defaultPrinter, int pageCount);

    void translate();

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

public slots:
    // The dialog stays open, with the operator told why, while no printer
    // is chosen, the page list cannot be read or leaves nothing to print.
    void accept() override;

private:
    int pageCount;
    QLabel* lbPrinter = nullptr;
    QLabel* lbPages = nullptr;
    QLabel* lbPageSet = nullptr;
    QLabel* lbCopies = nullptr;
    QLabel* lbSides = nullptr;
};

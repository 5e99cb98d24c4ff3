#pragma once
// The frame of the small configuration dialogs: their fields above, Aceptar
// (default) and Cancelar below. Each reads its keys when shown and writes
// them only from btOKClick, which validates first; Cancelar writes nothing.
#include <QDialog>

class QPushButton;
class QVBoxLayout;

class TConfigDialog : public QDialog {
    Q_OBJECT
public:
    explicit TConfigDialog(QWidget* owner);

    // Sets every text in the current language.
    virtual void translate();

    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    // Validates, writes and closes with OK; or tells the operator and stays.
    virtual void btOKClick() = 0;
    // Reads the keys into the controls.
    virtual void FormShow() {}
    void showEvent(QShowEvent* event) override;
    // The layout the fields go into; the buttons stay below it.
    QVBoxLayout* fields = nullptr;
    // Called by subclasses at the end of their constructor: the dialog takes
    // the size its fields need, or that width and the height its wrapped
    // notes need there.
    void finish(int width = 0);
};

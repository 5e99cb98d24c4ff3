#pragma once
// "Lista de pacientes": the patient records of the database, to add, modify
// or delete one and to pick one. Nothing in the program shows it yet; a
// caller shows it modally and reads the chosen patient's fields.
#include <QDialog>
#include <QString>

class QAction;
class QPushButton;
class QTreeWidget;
class TFormPatientData;

class TFormPatientList : public QDialog {
    Q_OBJECT
public:
    TFormPatientList(TFormPatientData* patientData, QWidget* parent = nullptr);

    int selectedPatientId = 0;
    QString selectedSurname;
    QString selectedName;
    QString selectedHospitalId;
    int sortColumn = 0;

    void translate();
    void fillPatientList();
    // Negative when row a comes first: numbers by value, texts ignoring case.
    static int compareRows(const QStringList& a, const QStringList& b, int column);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateActions();
    int selectedNumber() const;
    void sortRows();

    TFormPatientData* patientData;
    QTreeWidget* listPatients;
    QAction* ActionOK;
    QAction* ActionCancel;
    QAction* ActionNew;
    QAction* ActionEdit;
    QAction* ActionDelete;
};

#pragma once
// The dialog that brings loose recordings into the database: it lists the
// recordings of one folder (every .ecg whose header is an "ergoFile"
// document) with their patient and date, and those that cannot be read or
// whose header is damaged as such, and imports the chosen ones under new
// study numbers.
#include <QDialog>
#include <QStringList>

class QFileDialog;
class QLabel;
class QPushButton;
class QTreeWidget;

class TFormImport : public QDialog {
    Q_OBJECT
public:
    explicit TFormImport(QWidget* owner);

    void translate();
    void scanFolder(const QString& folder);
    // Imports one recording ("folder/base.*"); false when it failed (the
    // operator has been told why) or brought no study in.
    bool importRecording(const QString& pattern);

    QPushButton* btSearch = nullptr;
    QLabel* labelImportDir = nullptr;
    QTreeWidget* fileList = nullptr;
    QPushButton* btImport = nullptr;
    QPushButton* btClose = nullptr;
    QFileDialog* FolderDialog = nullptr;

    // The outcome of the last import, for the final message.
    int lastImported = 0;
    QStringList lastFailed;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void btSearchClick();
    void btImportClick();

    QString folder;
};

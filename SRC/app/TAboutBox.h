#pragma once
// "Acerca de...": the product name, its version and two links, one that
// writes to the support service and one to the maker's web site.
#include <QDialog>

class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* owner);

    static constexpr const char* productVersion = "1.10";
    // The program's file version (the application object carries it too).
    static constexpr const char* fileVersion = "1.10.0.1";
    static constexpr const char* supportAddress = "soporte@quorix.example";
    static constexpr const char* webAddress = "https://www.quorix.example";

    void translate();
    // "versión 1.10 (<file version>)" in the current language.
    static QString versionText(const QString& fileVersion);

    QLabel* ApplicationName = nullptr;
    QLabel* ProductVersion = nullptr;
    QLabel* AboutText = nullptr;
    QLabel* TechSupport = nullptr;
    QLabel* WebSite = nullptr;
    QPushButton* OKButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* supportLabel = nullptr;
    QLabel* webLabel = nullptr;
    QWidget* Panel1 = nullptr;
};

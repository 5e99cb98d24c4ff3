#include "platform/qt/QtStartup.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QPaintDevice>
#include <QScreen>
#include <QTranslator>
#include <QWidget>

#include <memory>

namespace {
constexpr double kMmPerInch = 25.4;
constexpr double kDefaultDpi = 96.0;
}  // namespace

void installFonts()
{
    QFont::insertSubstitution("Arial", "Liberation Sans");
    QFont font("Arial");
    font.setPointSize(9);
    QApplication::setFont(font);
}

void installToolkitLanguage(const std::string& code)
{
    static QTranslator* installed = nullptr;
    if (installed != nullptr) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    auto translator = std::make_unique<QTranslator>();
    // The locale of a bare language code names its main country, so "pt"
    // finds the Brazilian catalogue the toolkit ships.
    const QLocale locale(QString::fromStdString(code));
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
}

double screenPixelsPerMm(const QWidget* widget)
{
    const QScreen* screen = widget != nullptr && widget->screen() != nullptr ? widget->screen()
                                                                              : QGuiApplication::primaryScreen();
    double dpi = screen != nullptr ? screen->physicalDotsPerInch() : 0.0;
    // Offscreen and some virtual displays report nonsense sizes.
    if (!(dpi >= 50.0 && dpi <= 1200.0)) dpi = kDefaultDpi;
    return dpi / kMmPerInch;
}

double devicePixelsPerMm(const QPaintDevice& device)
{
    const int dpi = device.logicalDpiX();
    return (dpi > 0 ? dpi : kDefaultDpi) / kMmPerInch;
}

#include "platform/qt/QtStartup.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QPaintDevice>
#include <QScreen>
#include <QTextLayout>
#include <QTranslator>
#include <QWidget>

#include <clocale>
#include <memory>
#include <string>

namespace {
constexpr double kMmPerInch = 25.4;
constexpr double kDefaultDpi = 96.0;
}  // namespace

namespace {

// HarfBuzz, which shapes every text the toolkit draws, takes the language
// of all texts from the C library's locale the first time it shapes one, and
// keeps it for the run. A face may place marks by a language's own rules,
// and not always well: DejaVu Sans, under a Spanish desktop, draws the acute
// of "Q" and U+0301 a whole line above its letter. A report, an editor or a
// list holds names and words of any language, whatever the desktop's, so
// texts are shaped by the face's common rules: the first text is shaped
// while the locale names no language.
void shapeTextsWithoutALanguage()
{
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current != nullptr ? current : "C";
    std::setlocale(LC_CTYPE, "C");
    QTextLayout layout(QStringLiteral("x"), QFont(QStringLiteral("Arial")));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace

void installFonts()
{
    shapeTextsWithoutALanguage();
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

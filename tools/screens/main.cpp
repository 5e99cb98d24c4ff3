// screens OUTDIR [--lang es|it|pt|en] [--only NAME,...]: renders every window,
// view and dialog of the interface on the recorded demo study into
// OUTDIR/<name>.png and lists them in OUTDIR/screens.txt, so what the
// program shows can be looked at without a desktop. Each language draws on
// the desktop locale of its users (es_ES, it_IT, pt_BR, en_US), the C
// library's as well as the toolkit's, as the program runs there.
#include "TScreenRegistry.h"

#include "platform/i18n/Translation.h"
#include "platform/qt/QtStartup.h"
#include "reports/objects/ReportObjects.h"
#include "signal/BeatTypeLabels.h"

#include <QApplication>
#include <QImage>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

void registerDisplayScreens(TScreenRegistry& registry);
void registerShellScreens(TScreenRegistry& registry);
void registerNewStudyScreens(TScreenRegistry& registry);
void registerReportScreens(TScreenRegistry& registry);
void registerPdfScreens(TScreenRegistry& registry);
void registerStudyViewScreens(TScreenRegistry& registry);
void registerReportFormScreens(TScreenRegistry& registry);
void registerSessionScreens(TScreenRegistry& registry);
void registerReviewScreens(TScreenRegistry& registry);

namespace fs = std::filesystem;

namespace {

const char* desktopLocale(const std::string& language)
{
    if (language == "es") return "es_ES.UTF-8";
    if (language == "it") return "it_IT.UTF-8";
    if (language == "pt") return "pt_BR.UTF-8";
    if (language == "en") return "en_US.UTF-8";
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string out;
    std::string lang = "es";
    std::set<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--lang" && i + 1 < argc) {
            lang = argv[++i];
        } else if (arg == "--only" && i + 1 < argc) {
            std::stringstream names(argv[++i]);
            for (std::string n; std::getline(names, n, ',');) only.insert(n);
        } else if (out.empty() && !arg.starts_with("--")) {
            out = arg;
        } else {
            std::fprintf(stderr, "usage: screens OUTDIR [--lang es|it|pt|en] [--only NAME,...]\n");
            return 2;
        }
    }
    const char* desktop = desktopLocale(lang);
    if (!desktop) {
        std::fprintf(stderr, "screens: no language '%s' (es, it, pt, en)\n", lang.c_str());
        return 2;
    }
    // QApplication sets the C library's locale from the environment, and
    // the toolkit's locale follows it.
    setenv("LC_ALL", desktop, 1);
    if (out.empty()) {
        std::fprintf(stderr, "usage: screens OUTDIR [--lang es|it|pt|en] [--only NAME,...]\n");
        return 2;
    }
    QApplication app(argc, argv);
    if (std::strcmp(std::setlocale(LC_NUMERIC, nullptr), desktop) != 0) {
        std::fprintf(stderr, "screens: the locale %s is not installed (scripts/install-deps.sh)\n", desktop);
        return 2;
    }
    QApplication::setApplicationName("Orvanta Zurizarozu");
    installFonts();
    i18n::setLanguage(lang);
    installToolkitLanguage(lang);
    // What the program registers at start-up, before any study is made or
    // any report builds its objects by class name: each picture then draws
    // by itself, whichever others run before it.
    registerBeatTypeLabels();
    registerReportObjects();

    TScreenRegistry registry;
    registerDisplayScreens(registry);
    registerShellScreens(registry);
    registerNewStudyScreens(registry);
    registerReportScreens(registry);
    registerPdfScreens(registry);
    registerStudyViewScreens(registry);
    registerReportFormScreens(registry);
    registerSessionScreens(registry);
    registerReviewScreens(registry);

    fs::create_directories(out);
    // The demo study is kept beside the pictures' folder between runs.
    TScreenContext context((fs::path(out) / ".work").string(), lang);
    context.outputFolder = out;
    std::ofstream list(fs::path(out) / "screens.txt");
    int failures = 0;
    for (const TScreen& screen : registry.all()) {
        if (!only.empty() && only.count(screen.name) == 0) continue;
        try {
            const QImage image = screen.render(context);
            const std::string file = (fs::path(out) / (screen.name + ".png")).string();
            if (image.isNull() || !image.save(QString::fromStdString(file))) {
                throw std::runtime_error("nothing to save");
            }
            list << screen.name << ".png " << image.width() << "x" << image.height() << "\n";
            std::printf("%s.png\n", screen.name.c_str());
        } catch (const std::exception& e) {
            ++failures;
            std::fprintf(stderr, "%s: %s\n", screen.name.c_str(), e.what());
        }
    }
    return failures == 0 ? 0 : 1;
}

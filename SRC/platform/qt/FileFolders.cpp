#include "platform/qt/FileFolders.h"

#include "platform/config/TIniFile.h"
#include "platform/files/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

namespace filefolders {
namespace {

constexpr const char* kSettingsKey = "Software\\Quorix\\Orvanta Zurizarozu";
constexpr const char* kSection = "FileDialogs";

TIniFile settings()
{
    return TIniFile(TIniFile::pathForRegistryKey(kSettingsKey));
}

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A desktop without a documents folder yet: the home folder.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

}  // namespace

QString startFolder(const char* kind)
{
    const auto stored = settings().readValue(kSection, kind);
    if (stored && !stored->empty()) {
        const QString folder = QString::fromStdString(*stored);
        // A folder since removed or unmounted is not offered again.
        if (QFileInfo(folder).isDir()) return folder;
    }
    return documentsFolder();
}

void remember(const char* kind, const QString& chosen)
{
    if (chosen.isEmpty()) return;
    const QFileInfo info(chosen);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    try {
        TIniFile ini = settings();
        ini.writeValue(kSection, kind, folder.toStdString());
    } catch (...) {
        // Not remembering a folder must not undo the save the operator made.
    }
}

qsizetype nameRoom(const QString& tail, const QString& folder)
{
    return atomicfile::longestName(QFile::encodeName(folder).toStdString()) - QFile::encodeName(tail).size();
}

QString cutToBytes(const QString& text, qsizetype bytes)
{
    auto fits = [&](const QString& part) { return QFile::encodeName(part).size() <= bytes; };
    if (fits(text)) return text;
    // Cut between characters as the operator sees them: a letter keeps its
    // accents, a pair of surrogates is never split.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    for (qsizetype at = characters.toNextBoundary(); at > 0 && fits(text.left(at)); at = characters.toNextBoundary())
        kept = at;
    QString cut = text.left(kept);
    while (!cut.isEmpty() && cut.back().isSpace()) cut.chop(1);
    return cut;
}

QString fittedName(const QString& typed, const QString& tail, const QString& folder)
{
    // A slash typed in a surname would make the name a path into another
    // folder: it stands as a dash in the file name.
    QString name = typed;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return cutToBytes(name, nameRoom(tail, folder)) + tail;
}

}  // namespace filefolders

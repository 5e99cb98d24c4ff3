#include "platform/qt/FileFolders.h"

#include "platform/config/TIniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

}  // namespace filefolders

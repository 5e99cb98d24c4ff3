#include "platform/qt/DiskFullText.h"

#include "platform/base/DiskFull.h"
#include "platform/i18n/FileFailureText.h"
#include "platform/qt/QtText.h"

QString diskFullText(const std::string& folder)
{
    return qtr("el disco está lleno, no se puede grabar en la carpeta %1").arg(QString::fromStdString(folder));
}

QString writeFailureText(int error, const std::string& folder)
{
    const QString where = QString::fromStdString(folder);
    switch (diskfull::causeOf(error)) {
    case diskfull::TWriteCause::NoRoom: return diskFullText(folder);
    case diskfull::TWriteCause::NoPermission: return qtr("no hay permiso para grabar en la carpeta %1").arg(where);
    case diskfull::TWriteCause::ReadOnly:
        return qtr("el disco es de solo lectura, no se puede grabar en la carpeta %1").arg(where);
    case diskfull::TWriteCause::InputOutput:
        return qtr("error de entrada/salida del disco, no se puede grabar en la carpeta %1").arg(where);
    case diskfull::TWriteCause::FolderGone: return qtr("la carpeta %1 ya no está disponible").arg(where);
    case diskfull::TWriteCause::NameTooLong:
        return qtr("el nombre del archivo es demasiado largo para la carpeta %1").arg(where);
    case diskfull::TWriteCause::Other: break;
    }
    // The causes the program words for any file (too many files open among
    // them) are said in its words; any other in the system's own.
    return qtr("no se puede grabar en la carpeta %1: %2").arg(where, QString::fromStdString(filefailure::causeText(error)));
}

QString writeFailureText(const EWriteError& e)
{
    // A folder at the file's name is the file's fault, not its folder's:
    // the file is named.
    if (e.error() == EISDIR && !e.path().empty()) {
        return QString::fromStdString(filefailure::writeText(e.path(), e.error()));
    }
    return writeFailureText(e.error(), e.folder());
}

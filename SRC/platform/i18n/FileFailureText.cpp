#include "platform/i18n/FileFailureText.h"

#include "platform/base/DiskFull.h"
#include "platform/files/AtomicFile.h"
#include "platform/i18n/Translation.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace filefailure {

namespace {

std::string withFileAndCause(const char* text, const std::string& path, const std::string& cause)
{
    std::string out = i18n::translate(text);
    // The cause first: the path may hold a "%2" of its own.
    if (const size_t at = out.find("%2"); at != std::string::npos) out.replace(at, 2, cause);
    if (const size_t at = out.find("%1"); at != std::string::npos) out.replace(at, 2, path);
    return out;
}

}  // namespace

std::string causeText(int error)
{
    const char* cause = nullptr;
    switch (error) {
    case EACCES:
    case EPERM: cause = "este usuario no tiene permiso"; break;
    case EROFS: cause = "el disco es de solo lectura"; break;
    case ENOENT: cause = "el archivo no existe"; break;
    // Said of the file: the folder holding it may well be written.
    case EISDIR: cause = "hay una carpeta con el nombre del archivo"; break;
    case EIO: cause = "error de entrada/salida del disco"; break;
    // A look or an opening the system refuses by the path itself: the links
    // it passes through loop or are too many, or a name is too long for
    // the disk.
    case ELOOP: cause = "la ruta del archivo pasa por demasiados enlaces simbólicos"; break;
    case ENAMETOOLONG: cause = "el nombre del archivo es demasiado largo"; break;
    // The disk gave a size or number of the file the system cannot hold.
    case EOVERFLOW: cause = "el disco describe el archivo con valores que el sistema no puede manejar"; break;
    // Every file this program holds open counts against its own limit;
    // the system's limit is shared by every program running.
    case EMFILE: cause = "este programa tiene demasiados archivos abiertos"; break;
    case ENFILE: cause = "el sistema tiene demasiados archivos abiertos"; break;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: cause = "el disco está lleno"; break;
    // Refused by the folder's own check before anything was written: the
    // lock file at its name is not this program's any more, or another
    // folder lies at the folder's path.
    case ENOLCK:
        cause = "este programa perdió el archivo de bloqueo de la base de datos y otro programa pudo modificarla";
        break;
    case ESTALE: cause = "la carpeta ya no es la que este programa abrió"; break;
    // The lock stayed this program's: a sync tool, the operator or another
    // program put another file at the name.
    case atomicfile::kReplacedAtItsName:
        cause = "otro programa o una persona reemplazó el archivo mientras este programa tenía el bloqueo de la base "
                "de datos";
        break;
    default: break;
    }
    // A cause without words of ours is said in the system's own.
    return cause != nullptr ? i18n::translate(cause) : std::string(std::strerror(error));
}

std::string text(const std::exception& e)
{
    if (const auto* open = dynamic_cast<const EOpenError*>(&e)) {
        return withFileAndCause("No se puede abrir el archivo %1: %2.", open->path(), causeText(open->error()));
    }
    if (const auto* read = dynamic_cast<const EReadError*>(&e)) {
        // No cause from the system: the file ended before the record read,
        // cut short by another program after it was opened.
        const std::string cause = read->error() == 0 ? std::string(i18n::translate("el archivo se acortó mientras estaba abierto"))
                                                     : causeText(read->error());
        return withFileAndCause("No se puede leer el archivo %1: %2.", read->path(), cause);
    }
    return {};
}

std::string writeText(const std::string& path, int error)
{
    if (error != 0) return withFileAndCause("No se puede escribir en el archivo %1: %2.", path, causeText(error));
    std::string out = i18n::translate("No se puede escribir en el archivo %1.");
    if (const size_t at = out.find("%1"); at != std::string::npos) out.replace(at, 2, path);
    return out;
}

std::string damagedText(const std::string& path)
{
    return withFileAndCause("No se puede leer el archivo %1: %2.", path, i18n::translate("el archivo está dañado"));
}

}  // namespace filefailure

EDamagedFile::EDamagedFile(const std::string& path, std::string detail)
    : EAppError(filefailure::damagedText(path)), path_(path), detail_(std::move(detail))
{
}

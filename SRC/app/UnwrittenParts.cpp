/*
 * Builds the operator's texts about unwritten test parts from separately translated pieces.
 * finishingQuestion lists what waits and picks its advice by the write cause, and keptStudyText
 * lists what the kept study holds. Both join their pieces through listText.
 */
#include "app/UnwrittenParts.h"

#include "platform/base/DiskFull.h"
#include "platform/qt/DiskFullText.h"
#include "platform/qt/QtText.h"

#include <cmath>

namespace unwritten {

namespace {

// A count of one reads differently in every language: singular and plural
// are separate message ids.
QString ecgPiece(int seconds)
{
    return qtr("%1 s de ECG").arg(seconds);
}

QString beatsPiece(int beats)
{
    return beats == 1 ? qtr("1 latido") : qtr("%1 latidos").arg(beats);
}

QString averagesPiece(int stages)
{
    return stages == 1 ? qtr("los latidos promedio de 1 etapa") : qtr("los latidos promedio de %1 etapas").arg(stages);
}

QString tablePiece(int stages)
{
    return stages == 1 ? qtr("la tabla de etapas y las tendencias de 1 etapa")
                       : qtr("la tabla de etapas y las tendencias de %1 etapas").arg(stages);
}

QString eventsPiece(int events)
{
    return events == 1 ? qtr("1 evento") : qtr("%1 eventos").arg(events);
}

}  // namespace

QString listText(const QStringList& parts)
{
    // Zero parts give an empty string and one part gives that part alone, since QStringList::value
    // returns an empty string out of range.
    if (parts.size() < 2) return parts.value(0);
    const QStringList head = parts.mid(0, parts.size() - 1);
    // All but the last are joined by commas and the last by the translated conjunction: for a, b,
    // c the head is "a, b" and the text reads "a, b y c".
    return qtr("%1 y %2").arg(head.join(", "), parts.last());
}

QString finishingQuestion(const TWaiting& waiting)
{
    QStringList parts;
    // Rounding up keeps part of a second visible: 0.2 s waiting becomes 1 s and is listed, while
    // exactly 0 is left out.
    const int seconds = static_cast<int>(std::ceil(waiting.ecgSeconds));
    if (seconds > 0) parts << ecgPiece(seconds);
    if (waiting.beats > 0) parts << beatsPiece(waiting.beats);
    if (waiting.averagedStages > 0) parts << averagesPiece(waiting.averagedStages);
    if (waiting.studyFile) parts << qtr("el archivo del estudio con la tabla de etapas y las tendencias");
    if (waiting.eventList) parts << qtr("la lista de eventos");
    const diskfull::TWriteCause cause = diskfull::causeOf(waiting.error);
    // A full disk gets only the free-space advice, without the system's error text or the folder.
    if (cause == diskfull::TWriteCause::NoRoom) {
        return qtr("Parte de la prueba no está grabada en el disco: %1.\nLibere espacio en el disco y presione Sí "
                   "para volver a intentarlo, o No para cerrar la prueba sin esa parte.")
            .arg(listText(parts));
    }
    QString text = qtr("Parte de la prueba no está grabada en el disco: %1.").arg(listText(parts));
    // The cause and folder are said only when both were given, and the first letter is raised
    // because the text starts a sentence.
    if (waiting.error != 0 && !waiting.folder.empty()) {
        QString said = writeFailureText(waiting.error, waiting.folder);
        if (!said.isEmpty()) said[0] = said[0].toUpper();
        text += "\n" + said + ".";
    }
    switch (cause) {
    case diskfull::TWriteCause::NoPermission:
    case diskfull::TWriteCause::ReadOnly:
        return text + "\n" +
               qtr("Haga que se pueda grabar en la carpeta y presione Sí para volver a intentarlo, o No para cerrar la "
                   "prueba sin esa parte.");
    case diskfull::TWriteCause::FolderGone:
        return text + "\n" +
               qtr("Vuelva a conectar la carpeta y presione Sí para volver a intentarlo, o No para cerrar la prueba "
                   "sin esa parte.");
    default:
        return text + "\n" +
               qtr("Revise el disco y presione Sí para volver a intentarlo, o No para cerrar la prueba sin esa parte.");
    }
}

QString keptStudyText(const TKept& kept)
{
    QStringList parts;
    // ECG is always listed, rounded down, so 12.9 kept seconds read as "12 s de ECG"; the other
    // parts appear only when above zero.
    parts << ecgPiece(static_cast<int>(std::floor(kept.ecgSeconds)));
    if (kept.beats > 0) parts << beatsPiece(kept.beats);
    if (kept.averagedStages > 0) parts << averagesPiece(kept.averagedStages);
    if (kept.tableStages > 0) parts << tablePiece(kept.tableStages);
    if (kept.events > 0) parts << eventsPiece(kept.events);
    return qtr("La prueba se cerró sin grabar todo en el disco. El estudio guardado contiene %1.").arg(listText(parts));
}

}  // namespace unwritten

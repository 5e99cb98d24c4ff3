// What the operator reads of a test that a full disk kept in part off its
// study: the finishing question names only the parts still waiting, and the
// account of a kept study only what it holds, each a whole sentence in
// every language.
#include "app/UnwrittenParts.h"
#include "platform/i18n/Translation.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace unwritten;

namespace {

// Whatever language a test's loop set last, this destructor puts the message-id language back when
// the test's scope ends, so the next test does not start in it.
struct TLanguage {
    ~TLanguage() { i18n::setLanguage(i18n::kMessageIdLanguage); }
};

}  // namespace

// A disk-full failure (ENOSPC) must list, in the question, only the parts with something still to
// write. Zero amounts and false flags are left out. The list is joined with commas and a final
// "and"/"y".
TEST(UnwrittenParts, theFinishingQuestionNamesOnlyWhatWaits)
{
    struct TCase {
        const char* language;
        // By the cases below, the fields are: seconds of ECG, beats, stages with averaged beats, a
        // flag for the study file, a flag for the event list, the errno, and the folder.
        TWaiting waiting;
        const char* parts;
    };
    // Seconds are rounded up: 24.1 gives "25 s" and 0.2 gives "1 s", while 3.0 stays "3 s". A
    // count of 1 takes the singular, as in "1 beat" or "1 latido". When both flags are set with no
    // counts, the two parts are joined by "and" alone, with no comma.
    const TCase cases[] = {
        {"es", {0.0, 0, 0, true, false, ENOSPC, "/db"}, "el archivo del estudio con la tabla de etapas y las tendencias"},
        {"es", {0.0, 0, 0, false, true, ENOSPC, "/db"}, "la lista de eventos"},
        {"es", {0.0, 0, 0, true, true, ENOSPC, "/db"},
         "el archivo del estudio con la tabla de etapas y las tendencias y la lista de eventos"},
        {"es", {24.1, 31, 2, true, true, ENOSPC, "/db"},
         "25 s de ECG, 31 latidos, los latidos promedio de 2 etapas, el archivo del estudio con la tabla de etapas y "
         "las tendencias y la lista de eventos"},
        {"es", {0.2, 1, 1, false, false, ENOSPC, "/db"}, "1 s de ECG, 1 latido y los latidos promedio de 1 etapa"},
        {"en", {0.0, 0, 0, true, false, ENOSPC, "/db"}, "the study file with the stage table and the trends"},
        {"en", {0.0, 0, 0, false, true, ENOSPC, "/db"}, "the event list"},
        {"en", {24.1, 31, 2, true, true, ENOSPC, "/db"},
         "25 s of ECG, 31 beats, the averaged beats of 2 stages, the study file with the stage table and the trends "
         "and the event list"},
        {"en", {3.0, 1, 1, false, false, ENOSPC, "/db"}, "3 s of ECG, 1 beat and the averaged beats of 1 stage"},
    };
    // Declared before the loop, so the language resets after every case has run, not after each
    // one.
    const TLanguage restore;
    for (const TCase& c : cases) {
        // A failing case is reported with its language and the expected list of parts.
        SCOPED_TRACE(std::string(c.language) + ": " + c.parts);
        i18n::setLanguage(c.language);
        // The whole expected sentence is built here for each language, and %1 is filled with the
        // parts. For ENOSPC the advice line is always to free disk space.
        const QString sentence =
            std::string(c.language) == "es"
                ? QString::fromUtf8("Parte de la prueba no está grabada en el disco: %1.\nLibere espacio en el disco y "
                                    "presione Sí para volver a intentarlo, o No para cerrar la prueba sin esa parte.")
                : QString("Part of the test is not written to disk: %1.\nFree space on the disk and press Yes to try "
                          "again, or No to close the test without that part.");
        EXPECT_EQ(finishingQuestion(c.waiting), sentence.arg(QString::fromUtf8(c.parts)));
    }
}

// A write refused for another cause than room: the question says the cause
// the system gave, with the folder, and advises what fits it, never to free
// space; a failure without a cause advises to check the disk.
TEST(UnwrittenParts, theFinishingQuestionAdvisesWhatFitsTheCause)
{
    struct TCase {
        const char* language;
        int error;
        const char* said;
    };
    // Both tails are shared by every case. Only the cause and advice lines in front of them change
    // with the errno.
    const char* const tryAgainEs = " y presione Sí para volver a intentarlo, o No para cerrar la prueba sin esa parte.";
    const char* const tryAgainEn = " and press Yes to try again, or No to close the test without that part.";
    // EACCES and EPERM read alike, and so do ENOENT, ENOTCONN and ESTALE. An errno of 0 gives no
    // cause line and no folder, only the advice to check the disk.
    const TCase cases[] = {
        {"es", EACCES, "No hay permiso para grabar en la carpeta /db.\nHaga que se pueda grabar en la carpeta"},
        {"es", EPERM, "No hay permiso para grabar en la carpeta /db.\nHaga que se pueda grabar en la carpeta"},
        {"es", EROFS,
         "El disco es de solo lectura, no se puede grabar en la carpeta /db.\nHaga que se pueda grabar en la carpeta"},
        {"es", EIO, "Error de entrada/salida del disco, no se puede grabar en la carpeta /db.\nRevise el disco"},
        {"es", ENOENT, "La carpeta /db ya no está disponible.\nVuelva a conectar la carpeta"},
        {"es", ENOTCONN, "La carpeta /db ya no está disponible.\nVuelva a conectar la carpeta"},
        {"es", 0, "Revise el disco"},
        {"en", EACCES, "There is no permission to write in the folder /db.\nMake the folder writable again"},
        {"en", EROFS, "The disk is read-only; nothing can be written in the folder /db.\nMake the folder writable again"},
        {"en", EIO, "Input/output error on the disk; nothing can be written in the folder /db.\nCheck the disk"},
        {"en", ESTALE, "The folder /db is no longer available.\nConnect the folder again"},
        {"en", 0, "Check the disk"},
    };
    const TLanguage restore;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.language) + ": " + std::to_string(c.error));
        i18n::setLanguage(c.language);
        const bool es = std::string(c.language) == "es";
        // Only the event list waits, so the parts phrase stays the same and any difference comes
        // from the errno.
        const TWaiting waiting{0.0, 0, 0, false, true, c.error, "/db"};
        // The expected text is the parts header ending in ".\n", then the cause and advice from
        // the case, then the language's tail.
        const QString expected = (es ? QString::fromUtf8("Parte de la prueba no está grabada en el disco: la lista de "
                                                         "eventos.\n")
                                     : QString("Part of the test is not written to disk: the event list.\n")) +
                                 QString::fromUtf8(c.said) + QString::fromUtf8(es ? tryAgainEs : tryAgainEn);
        EXPECT_EQ(finishingQuestion(waiting), expected);
    }
}

// The account of a kept study lists what the disk holds. By the cases, the fields are: seconds of
// ECG, beats, stages with averaged beats, stages with table and trends, and events.
TEST(UnwrittenParts, theKeptStudyIsToldByWhatItHolds)
{
    struct TCase {
        const char* language;
        TKept kept;
        const char* text;
    };
    // Seconds here are cut down, not rounded up: 95.9 gives "95 s", unlike the finishing question.
    // A count of 1 again takes the singular.
    const TCase cases[] = {
        {"es", {95.9, 120, 3, 2, 4},
         "La prueba se cerró sin grabar todo en el disco. El estudio guardado contiene 95 s de ECG, 120 latidos, los "
         "latidos promedio de 3 etapas, la tabla de etapas y las tendencias de 2 etapas y 4 eventos."},
        {"es", {12.0, 1, 1, 1, 1},
         "La prueba se cerró sin grabar todo en el disco. El estudio guardado contiene 12 s de ECG, 1 latido, los "
         "latidos promedio de 1 etapa, la tabla de etapas y las tendencias de 1 etapa y 1 evento."},
        // Parts the disk holds nothing of are left out; the ECG is always told.
        {"es", {40.0, 52, 0, 0, 3},
         "La prueba se cerró sin grabar todo en el disco. El estudio guardado contiene 40 s de ECG, 52 latidos y 3 "
         "eventos."},
        {"es", {0.0, 0, 0, 0, 0}, "La prueba se cerró sin grabar todo en el disco. El estudio guardado contiene 0 s de ECG."},
        {"en", {95.9, 120, 3, 2, 4},
         "The test was closed without everything written to disk. The kept study holds 95 s of ECG, 120 beats, the "
         "averaged beats of 3 stages, the stage table and the trends of 2 stages and 4 events."},
        {"en", {12.0, 1, 1, 1, 1},
         "The test was closed without everything written to disk. The kept study holds 12 s of ECG, 1 beat, the "
         "averaged beats of 1 stage, the stage table and the trends of 1 stage and 1 event."},
    };
    const TLanguage restore;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        EXPECT_EQ(keptStudyText(c.kept), QString::fromUtf8(c.text));
    }
}

// Italian and Portuguese have every piece: no Spanish word is left in their
// sentences.
TEST(UnwrittenParts, italianAndPortugueseReadWhole)
{
    // These are the fullest inputs, so every piece of both sentences appears in the texts checked.
    const TWaiting waiting{24.1, 31, 2, true, true, ENOSPC, "/db"};
    const TKept kept{95.9, 120, 3, 2, 4};
    const TLanguage restore;
    for (const char* language : {"it", "pt"}) {
        SCOPED_TRACE(language);
        i18n::setLanguage(language);
        // listText({"a", "b"}) shows which word the language uses to join a list. "a y b"
        // appearing would mean the Spanish join was used.
        const QString texts = finishingQuestion(waiting) + " " + keptStudyText(kept) + " " + listText({"a", "b"});
        // Each word is a Spanish piece of the sentences above. Finding any of them means a piece
        // fell back to Spanish.
        for (const char* spanish : {"latidos", "promedio", "etapas", "tendencias", "archivo", "prueba",
                                    "guardado contiene", "a y b"})
            EXPECT_FALSE(texts.contains(QString::fromUtf8(spanish))) << spanish << " in " << texts.toStdString();
    }
}

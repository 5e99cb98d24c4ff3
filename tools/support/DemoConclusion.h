#pragma once
// The physician's conclusion of the demo studies, as the operator would
// type it in the rich-text editor: one text per study, so the session
// screen, the study window and the printed reports show the same words.
// Written in the language of the pictures, as an operator writes in theirs.
#include "engine/TErgoProtocol.h"
#include "reports/rtf/RtfTextDocument.h"
#include "study/TErgoStudy.h"

#include <QFont>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <iterator>
#include <string>

// The lines of a conclusion: the first in bold.
struct TDemoConclusionText {
    const char* language;
    const char* resting[2];
    const char* exercise[3];
};

inline constexpr TDemoConclusionText kDemoConclusions[] = {
    {"es",
     {"Ritmo sinusal.", "Sin arritmias durante el registro."},
     {"Prueba ergométrica máxima, clínica y eléctricamente negativa.",
      "Suspendida por agotamiento muscular. Respuesta cronotrópica y presora normales.",
      "Sin angor. Sin arritmias durante el esfuerzo ni la recuperación."}},
    {"it",
     {"Ritmo sinusale.", "Nessuna aritmia durante la registrazione."},
     {"Prova da sforzo massimale, clinicamente ed elettricamente negativa.",
      "Interrotta per affaticamento muscolare. Risposta cronotropa e pressoria normali.",
      "Assenza di angina. Nessuna aritmia durante lo sforzo né durante il recupero."}},
    {"pt",
     {"Ritmo sinusal.", "Sem arritmias durante o registro."},
     {"Teste ergométrico máximo, clínica e eletricamente negativo.",
      "Interrompido por fadiga muscular. Respostas cronotrópica e pressórica normais.",
      "Sem angina. Sem arritmias durante o esforço ou a recuperação."}},
    {"en",
     {"Sinus rhythm.", "No arrhythmias during the recording."},
     {"Maximal exercise test, clinically and electrically negative.",
      "Stopped for leg fatigue. Normal chronotropic and blood pressure response.",
      "No angina. No arrhythmias during exercise or recovery."}},
};

inline void writeDemoConclusion(const TErgoStudy& study, const std::string& language, QTextDocument& document)
{
    const TDemoConclusionText* text = &kDemoConclusions[std::size(kDemoConclusions) - 1];
    for (const TDemoConclusionText& candidate : kDemoConclusions)
        if (language == candidate.language) text = &candidate;
    const bool resting = study.protocol && study.protocol->getType() == TErgoProtocol::ECG;
    document.clear();
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    const QTextCharFormat plain;
    const auto write = [&](const char* const* lines, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) cursor.insertBlock();
            cursor.insertText(QString::fromUtf8(lines[i]), i == 0 ? bold : plain);
        }
    };
    if (resting)
        write(text->resting, std::size(text->resting));
    else
        write(text->exercise, std::size(text->exercise));
}

// The conclusion as the study stores it (RTF).
inline std::string demoConclusion(const TErgoStudy& study, const std::string& language)
{
    QTextDocument document;
    writeDemoConclusion(study, language, document);
    return textDocumentToRtf(document);
}

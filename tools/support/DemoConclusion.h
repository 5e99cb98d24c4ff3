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

#include <string>

inline void writeDemoConclusion(const TErgoStudy& study, const std::string& language, QTextDocument& document)
{
    const bool spanish = language == "es";
    const bool resting = study.protocol && study.protocol->getType() == TErgoProtocol::ECG;
    document.clear();
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    const QTextCharFormat plain;
    if (resting) {
        cursor.insertText(spanish ? QString::fromUtf8("Ritmo sinusal.") : QStringLiteral("Sinus rhythm."), bold);
        cursor.insertBlock();
        cursor.insertText(spanish ? QString::fromUtf8("Sin arritmias durante el registro.")
                                  : QStringLiteral("No arrhythmias during the recording."),
                          plain);
        return;
    }
    cursor.insertText(spanish ? QString::fromUtf8("Prueba ergométrica máxima, clínica y eléctricamente negativa.")
                              : QStringLiteral("Maximal exercise test, clinically and electrically negative."),
                      bold);
    cursor.insertBlock();
    cursor.insertText(spanish ? QString::fromUtf8("Suspendida por agotamiento muscular. Respuesta cronotrópica y presora normales.")
                              : QStringLiteral("Stopped for leg fatigue. Normal chronotropic and blood pressure response."),
                      plain);
    cursor.insertBlock();
    cursor.insertText(spanish ? QString::fromUtf8("Sin angor. Sin arritmias durante el esfuerzo ni la recuperación.")
                              : QStringLiteral("No angina. No arrhythmias during exercise or recovery."),
                      plain);
}

// The conclusion as the study stores it (RTF).
inline std::string demoConclusion(const TErgoStudy& study, const std::string& language)
{
    QTextDocument document;
    writeDemoConclusion(study, language, document);
    return textDocumentToRtf(document);
}

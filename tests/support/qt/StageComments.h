#pragma once
// Comments an operator typed in a stage, as they were seen cut beside empty
// room in the stage tables, and the screens and languages they were seen on.
#include "support/qt/TextFits.h"

#include <QString>
#include <QStringList>
#include <QTableWidget>

namespace stagecomments {

inline const QString kPortuguese = QString::fromUtf8("Dispneia leve, sem dor torácica, pernas cansadas");
inline const QString kEnglish = QString::fromUtf8("Mild dyspnoea, no chest pain, tired legs");

struct TScreen {
    const char* language;
    int width, height;
    const QString* whole;  // the comment seen cut there; nullptr: none asked for
};

// Portuguese at 1920 x 1080 and English at 1280 x 800 as reported, and the
// other two pairs.
inline const TScreen kScreens[] = {{"pt", 1920, 1080, &kPortuguese},
                                   {"en", 1280, 800, &kEnglish},
                                   {"pt", 1280, 800, nullptr},
                                   {"en", 1920, 1080, nullptr}};

// What the general stage table shows wrong on a screen (textfits::
// freeTextFaults of its comment column), and the comment seen cut there when
// it still is.
inline QStringList faults(const QTableWidget& general, const TScreen& screen)
{
    const int comments = textfits::columnHolding(general, kPortuguese);
    if (comments < 0) return {QStringLiteral("no row holds \"%1\"").arg(kPortuguese)};
    QStringList found = textfits::freeTextFaults(general, comments);
    if (screen.whole) {
        for (const QString& cut : textfits::cutTexts(general))
            if (cut.startsWith(*screen.whole + " (")) found << QStringLiteral("cut where reported: %1").arg(cut);
    }
    return found;
}

}  // namespace stagecomments

// Start-up registration of the translated beat-type vocabulary. The labels
// are process-wide and can be registered once, so the cases run in order in
// this one program.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/Errors.h"
#include "platform/i18n/Translation.h"
#include "signal/BeatTypeLabels.h"
#include "signal/TBufferedSignal.h"
#include "signal/TRawFileBeatClassification.h"
#include "support/ErrorText.h"
#include "support/TMemoryBeatList.h"
#include "support/TempDir.h"

namespace {

} // namespace

// Runs before any registration in this program. The basic type labels are unset, so building a
// classification fails, and getBasicTypeLabel returns null for a code in range as well as for one
// out of range.
TEST(BeatTypeLabels, beforeRegistration_noClassificationCanBeBuilt)
{
    TTempDir dir;
    TBufferedSignal<short> signal(1024, 4096, 13, 250);
    TMemoryBeatList beats(&signal);
    // errorText runs the lambda and returns the message of the ETextError it throws.
    EXPECT_EQ(errorText<ETextError>([&] { TRawFileBeatClassification c(&signal, &beats, dir.file("a.class"), 1); }),
              "TBeatClassification::getBasicTypeLabel : la etiqueta de tipo especificada no fue asignada");
    EXPECT_EQ(TBeatClassification::getBasicTypeLabel(5), nullptr);
    EXPECT_EQ(TBeatClassification::getBasicTypeLabel(-1), nullptr);
}

// getBeatTypeLabel reads the current language at every call. Codes 0..4 give the five names and
// any other code gives an empty string.
TEST(BeatTypeLabels, catalogues_translateTheFiveCodes)
{
    struct Case {
        const char* language;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases = {
        {"es", {"Normal", "Ventricular", "Fusión", "Supra ventricular", "Indeterminado"}},
        {"en", {"Normal", "Ventricular", "Fusion", "Supraventricular", "Undetermined"}},
        {"it", {"Normale", "Ventricolare", "Fusione", "Sopraventricolare", "Indeterminato"}},
        {"pt", {"Normal", "Ventricular", "Fusão", "Supraventricular", "Indeterminado"}},
    };
    for (const Case& k : cases) {
        // Switching language changes what the next getBeatTypeLabel call returns, with no
        // registration in between.
        i18n::setLanguage(k.language);
        for (int type = 0; type < 5; ++type)
            EXPECT_EQ(getBeatTypeLabel(type), k.labels[type]) << k.language << " type " << type;
        EXPECT_EQ(getBeatTypeLabel(-1), "");
        EXPECT_EQ(getBeatTypeLabel(5), "");
    }
}

// Must run after the first case. registerBeatTypeLabels copies the labels of the language current
// at that moment, here English, into TBeatClassification, together with the four RR subtype
// labels.
TEST(BeatTypeLabels, registration_takesTheStartUpLanguage_once)
{
    i18n::setLanguage("en");
    registerBeatTypeLabels();
    EXPECT_STREQ(TBeatClassification::getBasicTypeLabel(3), "Supraventricular");
    EXPECT_EQ(TBeatClassification::rrSubtypeLabels[0], "Undetermined RR");
    EXPECT_EQ(TBeatClassification::rrSubtypeLabels[1], "Premature RR");
    EXPECT_EQ(TBeatClassification::rrSubtypeLabels[2], "Compensatory RR");
    EXPECT_EQ(TBeatClassification::rrSubtypeLabels[3], "Normal RR");

    // A later change of language does not reach the registered labels.
    i18n::setLanguage("es");
    // Still the English text, although Spanish is now current.
    EXPECT_STREQ(TBeatClassification::getBasicTypeLabel(4), "Undetermined");

    const std::string used = "TBeatClassification::setBasicTypeLabel : la etiqueta especificada ya fue utilizada";
    // After registration, a second registerBeatTypeLabels and any set of a code already in use are
    // refused with the same message. The refusal holds whether the new text differs or matches.
    EXPECT_EQ(errorText<ETextError>([] { registerBeatTypeLabels(); }), used);
    EXPECT_EQ(errorText<ETextError>([] { TBeatClassification::setBasicTypeLabel(1, "NORMAL"); }), used);
    EXPECT_EQ(errorText<ETextError>([] { TBeatClassification::setBasicTypeLabel(0, "Normal"); }), used);
    // An empty or null text gets its own message even for code 0, which is already set, so
    // emptiness is checked before use.
    EXPECT_EQ(errorText<ETextError>([] { TBeatClassification::setBasicTypeLabel(0, ""); }),
              "TBeatClassification::setBasicTypeLabel : la etiqueta especificada es vacía");
    EXPECT_EQ(errorText<ETextError>([] { TBeatClassification::setBasicTypeLabel(0, nullptr); }),
              "TBeatClassification::setBasicTypeLabel : la etiqueta especificada es vacía");
    EXPECT_EQ(errorText<ETextError>([] { TBeatClassification::setBasicTypeLabel(5, "Otro"); }),
              "TBeatClassification::setBasicTypeLabel : el código de tipo no es válido");
    // The refused calls left code 1 with its registered label.
    EXPECT_STREQ(TBeatClassification::getBasicTypeLabel(1), "Ventricular");
}

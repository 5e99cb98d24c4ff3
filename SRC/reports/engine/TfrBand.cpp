/*
 * Copies a band's view state and, for a band source, its band settings.
 */
#include "reports/engine/TfrBand.h"

void TfrBand::assign(const TfrView& source)
{
    TfrView::assign(source);
    // Any other source leaves kind, dataset and flags unchanged.
    if (const auto* other = dynamic_cast<const TfrBand*>(&source)) {
        kind = other->kind;
        datasetName = other->datasetName;
        breaking = other->breaking;
        repeating = other->repeating;
        onFirstSheet = other->onFirstSheet;
    }
}

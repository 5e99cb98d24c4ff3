#include "engine/BodyMeasures.h"

#include "platform/base/NumberText.h"

namespace bodymeasures {

std::optional<double> storedNumber(std::string_view text)
{
    // The key filter of the boxes turns either key into the desktop's
    // separator, so one '.' or one ',' is the decimal one; a stored text
    // never holds a group separator.
    return numtext::readDecimal(text);
}

std::optional<double> bodyMassIndex(std::string_view weight, std::string_view height)
{
    const std::optional<double> w = storedNumber(weight);
    const std::optional<double> h = storedNumber(height);
    if (!w || !h || !plausibleWeightKg(*w) || !plausibleHeightM(*h)) return std::nullopt;
    return *w / (*h * *h);
}

}  // namespace bodymeasures

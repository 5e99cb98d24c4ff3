#pragma once
// The patient's weight and height are kept in kilograms and metres, and the
// body-mass index is computed from them in those units. A value no person
// measures in its unit (a height typed in centimetres, a weight in grams)
// would give an index that reads as a result but means nothing, so the
// study data refuses it and no report computes an index from it.
#include <optional>
#include <string_view>

namespace bodymeasures {

// Wider than any person measured (the tallest about 2.72 m, the heaviest
// about 635 kg) and narrower than the same people in the next unit down.
inline constexpr double kMinHeightM = 0.3;
inline constexpr double kMaxHeightM = 3.0;
inline constexpr double kMinWeightKg = 1.0;
inline constexpr double kMaxWeightKg = 700.0;

inline bool plausibleHeightM(double metres) { return metres >= kMinHeightM && metres <= kMaxHeightM; }
inline bool plausibleWeightKg(double kilograms) { return kilograms >= kMinWeightKg && kilograms <= kMaxWeightKg; }

// A number of the patient's data as the study keeps it. The study data
// dialog stores the text as typed, with the separator of the desktop it
// ran on ("72,5" on a Spanish one, "72.5" on an English one), and studies
// of earlier builds hold the same; every reader takes it here, so the METs,
// the index and the page read one figure on any desktop. Blanks around it
// are no part of it; a text that is not one number ("", "abc", "72 kg",
// "1.234,5") is no value, as a value beyond any double is.
std::optional<double> storedNumber(std::string_view text);

// kg / m^2 of a stored weight and height; nothing unless both read and are
// ones a person measures.
std::optional<double> bodyMassIndex(std::string_view weight, std::string_view height);

}  // namespace bodymeasures

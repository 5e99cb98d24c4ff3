#pragma once
// The patient's weight and height are kept in kilograms and metres, and the
// body-mass index is computed from them in those units. A value no person
// measures in its unit (a height typed in centimetres, a weight in grams)
// would give an index that reads as a result but means nothing, so the
// study data refuses it and no report computes an index from it.
namespace bodymeasures {

// Wider than any person measured (the tallest about 2.72 m, the heaviest
// about 635 kg) and narrower than the same people in the next unit down.
inline constexpr double kMinHeightM = 0.3;
inline constexpr double kMaxHeightM = 3.0;
inline constexpr double kMinWeightKg = 1.0;
inline constexpr double kMaxWeightKg = 700.0;

inline bool plausibleHeightM(double metres) { return metres >= kMinHeightM && metres <= kMaxHeightM; }
inline bool plausibleWeightKg(double kilograms) { return kilograms >= kMinWeightKg && kilograms <= kMaxWeightKg; }

}  // namespace bodymeasures

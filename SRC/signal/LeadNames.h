#pragma once
// The names of the 13 channels every acquisition unit delivers, in channel
// order: the 12 standard leads, then CM5.
namespace leadnames {

constexpr int kCount = 13;
inline constexpr const char* kNames[kCount] = {"I",  "II", "III", "aVR", "aVL", "aVF", "V1",
                                               "V2", "V3", "V4",  "V5",  "V6",  "CM5"};

}  // namespace leadnames

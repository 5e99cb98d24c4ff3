#pragma once
// Values that a half-to-even or binary rounding, or a "-0", would print
// otherwise than the report pages do: every number a screen shows must read
// as the page prints the same stored value.
#include <string>

struct TShownRounding {
    double value;
    int decimals;
    const char* printed;  // the report picture's text, with a point
};

inline constexpr TShownRounding kShownRounding[] = {
    {10436.5, 0, "10437"}, {10437.5, 0, "10438"}, {120.5, 0, "121"},    {-0.4, 0, "0"},
    {2.25, 1, "2.3"},      {-2.25, 1, "-2.3"},    {0.15, 1, "0.2"},     {-0.04, 1, "0.0"},   {-0.0, 1, "0.0"},
    {0.125, 2, "0.13"},    {1.005, 2, "1.01"},    {-0.004, 2, "0.00"},
    {-0.0625, 3, "-0.063"}, {-0.0004, 3, "0.000"},
};

// The report picture of as many decimals: "0", "0.0", "0.00", ...
inline std::string pictureOf(int decimals)
{
    return decimals > 0 ? "0." + std::string(static_cast<std::size_t>(decimals), '0') : "0";
}

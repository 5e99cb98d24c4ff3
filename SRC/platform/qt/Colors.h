#pragma once
// The product keeps colours as 0x00BBGGRR integers (written in settings as
// decimal numbers); Qt wants QColor. Every conversion goes through here so a
// stored value is never read with red and blue swapped.
#include <QColor>

inline constexpr int clBlack = 0x000000;
inline constexpr int clMaroon = 0x000080;
inline constexpr int clGreen = 0x008000;
inline constexpr int clOlive = 0x008080;
inline constexpr int clNavy = 0x800000;
inline constexpr int clPurple = 0x800080;
inline constexpr int clTeal = 0x808000;
inline constexpr int clGray = 0x808080;
inline constexpr int clSilver = 0xC0C0C0;
inline constexpr int clRed = 0x0000FF;
inline constexpr int clLime = 0x00FF00;
inline constexpr int clYellow = 0x00FFFF;
inline constexpr int clBlue = 0xFF0000;
inline constexpr int clFuchsia = 0xFF00FF;
inline constexpr int clAqua = 0xFFFF00;
inline constexpr int clWhite = 0xFFFFFF;

inline QColor toQColor(int color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

inline int toColorValue(const QColor& color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

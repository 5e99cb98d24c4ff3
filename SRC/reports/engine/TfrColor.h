#pragma once
// Report colours are the product's 0x00BBGGRR values.
#include <QColor>

QColor frToQColor(int color);

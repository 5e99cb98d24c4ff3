/*
 * Converts 0x00BBGGRR report colours to QColor: 0x0000FF gives red.
 */
#include "reports/engine/TfrColor.h"

QColor frToQColor(int color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

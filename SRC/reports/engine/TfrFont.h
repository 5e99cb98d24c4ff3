#pragma once
// The font of a memo: family, size in points, style and colour (0x00BBGGRR).
#include <QString>

struct TfrFont {
    QString name = QStringLiteral("Arial");
    double size = 10.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int color = 0x000000;
    bool operator==(const TfrFont&) const = default;
};

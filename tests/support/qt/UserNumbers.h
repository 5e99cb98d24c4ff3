#pragma once
// What a number written with a point in a test reads like on the screen or
// page of the desktop the test runs on (C.UTF-8 or es_ES.UTF-8 under CTest).
#include "platform/qt/QtNumbers.h"

#include <QRegularExpression>
#include <QString>

// The points between digits become the user's separator ("seg." keeps its).
inline QString userNumber(QString pointText)
{
    static const QRegularExpression point(QStringLiteral("(?<=[0-9])\\.(?=[0-9])"));
    return pointText.replace(point, QString(QLatin1Char(userDecimalSeparator())));
}

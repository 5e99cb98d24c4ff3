#pragma once
// The last thirty heart rates as bars, with the predicted submaximal
// (yellow line) and maximal (red line) rates, on a value axis from 40 to
// 210 bpm.
#include "app/SessionLogic.h"

#include <QWidget>

class THeartRateBars : public QWidget {
public:
    explicit THeartRateBars(QWidget* parent) : QWidget(parent) {}
    session::THeartRates rates{};
    int subMax = 0;
    int max = 0;

protected:
    void paintEvent(QPaintEvent*) override;
};

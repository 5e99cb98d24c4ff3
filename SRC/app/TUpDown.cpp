/*
 * Stacks two auto-repeating arrow buttons with no margins or spacing, and routes each press
 * through stepUp or stepDown, which move the position by one within 0..max and then emit clicked.
 */
#include "app/TUpDown.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TUpDown::TUpDown(int maximum, QWidget* parent) : QWidget(parent), max(maximum)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    up->setAutoRepeat(true);
    down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    down->setAutoRepeat(true);
    for (QToolButton* b : {up, down}) b->setFixedSize(16, 11);
    layout->addWidget(up);
    layout->addWidget(down);
    connect(up, &QToolButton::clicked, this, &TUpDown::stepUp);
    connect(down, &QToolButton::clicked, this, &TUpDown::stepDown);
}

void TUpDown::setPosition(int value)
{
    pos = std::clamp(value, 0, max);
}

void TUpDown::stepUp()
{
    // The signal fires even at an end: with max 5 and pos 5, the position stays 5 and clicked is
    // still emitted.
    setPosition(pos + 1);
    emit clicked();
}

void TUpDown::stepDown()
{
    setPosition(pos - 1);
    emit clicked();
}

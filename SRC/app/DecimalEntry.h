#pragma once
// Numbers as the operator types and reads them in the study data dialog and
// the ramp frame: the user's decimal separator, either key accepted for it.
#include "platform/qt/QtNumbers.h"

#include <QString>

class QKeyEvent;
class QLineEdit;

// Lets only digits, backspace and one separator reach the field ('.' and
// ',' both typed as the user's separator). True when the key was consumed.
bool filterDecimalKeyPress(QLineEdit* edit, const QKeyEvent* key);

#pragma once
// Numbers as the operator types and reads them in the study data dialog and
// the ramp frame: the user's decimal separator, either key accepted for it.
#include <QString>

class QKeyEvent;
class QLineEdit;

char userDecimalSeparator();
// printf-style fixed decimals, with the user's separator.
QString formatUserFixed(double value, int decimals, int width = 0);
// Lets only digits, backspace and one separator reach the field ('.' and
// ',' both typed as the user's separator). True when the key was consumed.
bool filterDecimalKeyPress(QLineEdit* edit, const QKeyEvent* key);

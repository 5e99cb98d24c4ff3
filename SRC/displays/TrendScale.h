#pragma once
// Value-axis arithmetic shared by the trend chart control and the printed
// trend objects: both pick 1-2-5 steps from the value span one label needs.

// Splits x into a mantissa of magnitude in [1, 10) and a decimal exponent,
// x = mantissa x 10^exponent; 0 gives 0 and 0. A value that is not finite
// also gives 0 and 0, where the repeated division by ten would never end.
void toScientific(double x, double& mantissa, int& exponent);

// The smallest 2 x 10^p, 5 x 10^p or 10 x 10^p step that is at least
// `span` (a mantissa of exactly 1 gives 2 x 10^p). 0 for a span that is not
// a positive finite number.
double valueStep125(double span);

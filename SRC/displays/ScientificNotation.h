#pragma once
// Splitting a number into a mantissa and a power of ten. The trend charts pick
// their 1-2-5 grid steps from it, and the report charts label their axes the
// same way, so it lives here as a plain function both can call.

// x = mantissa x 10^exponent with 1 <= |mantissa| < 10 (up to the rounding of
// the repeated scaling); 0 gives 0 and 0. A value that is not finite comes
// back as its own mantissa with exponent 0 instead of scaling forever.
void toScientific(double x, double* mantissa, int* exponent);


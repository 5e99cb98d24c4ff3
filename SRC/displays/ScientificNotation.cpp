/*
 * Splits a number into a signed mantissa and a decimal exponent by scaling its magnitude by ten
 * until it lies in [1, 10).
 */
#include "displays/ScientificNotation.h"

#include <cmath>

void toScientific(double x, double* mantissa, int* exponent)
{
    double m = std::fabs(x);
    int e = 0;
    if (std::isfinite(m)) {
        if (m >= 10.0) {
            while (m >= 10.0) {
                m *= 0.1;
                ++e;
            }
        } else {
            // The m > 0 test stops zero from looping forever.
            while (m < 1.0 && m > 0.0) {
                m *= 10.0;
                --e;
            }
        }
    }
    if (x < 0.0)
        m = -m;
    if (mantissa)
        *mantissa = m;
    if (exponent)
        *exponent = e;
}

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

double valueStep125(double span)
{
    if (!(span > 0) || !std::isfinite(span))
        return 0;
    double m = 0;
    int p = 0;
    toScientific(span, &m, &p);
    const double factor = m <= 2 ? 2 : (m <= 5 ? 5 : 10);
    return std::pow(10.0, p) * factor;
}

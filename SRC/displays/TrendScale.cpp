#include "displays/TrendScale.h"

#include <cmath>

void toScientific(double x, double& mantissa, int& exponent)
{
    exponent = 0;
    mantissa = std::fabs(x);
    if (!std::isfinite(x)) {
        mantissa = 0;
        return;
    }
    if (mantissa >= 10) {
        while (mantissa >= 10) {
            ++exponent;
            mantissa *= 0.1;
        }
    } else if (mantissa > 0 && mantissa < 1) {
        while (mantissa < 1) {
            --exponent;
            mantissa *= 10;
        }
    }
    if (x < 0) mantissa = -mantissa;
}

double valueStep125(double span)
{
    if (!(span > 0) || !std::isfinite(span)) return 0;
    double m;
    int p;
    toScientific(span, m, p);
    const double factor = m <= 2 ? 2 : (m <= 5 ? 5 : 10);
    return std::pow(10.0, p) * factor;
}

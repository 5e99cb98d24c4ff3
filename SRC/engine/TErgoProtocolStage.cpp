#include "engine/TErgoProtocolStage.h"

#include "platform/base/Errors.h"

#include <cmath>
#include <limits>

#include <strings.h>

namespace {

// One mile is exactly 1.609344 km. The same factor is used in both
// directions so that a speed typed in mph is stored without drift.
constexpr double kKmPerMile = 1.609344;
constexpr double kMilesPerKm = 0.621371192237334;  // nearest double to 1 / 1.609344
constexpr double kKgmPerMinPerWatt = 6.0;

bool same(const char* a, const char* b)
{
    return a && b && strcasecmp(a, b) == 0;
}

// A value in another unit. An earlier build stored any number typed, up to
// the largest a double holds (1e308 W, six times which is past it in
// kgm/min): such a value is shown as the largest number of its sign rather
// than as an infinity, which every view printed "INF" and a stage written
// back from it kept for good. The stored value itself is never changed.
double scaled(double value, double factor)
{
    const double product = value * factor;
    if (std::isfinite(product) || !std::isfinite(value)) return product;
    return std::copysign(std::numeric_limits<double>::max(), product);
}

}  // namespace

double TErgoProtocolStage::getParameter(const char* name, const char* units) const
{
    auto it = parameters.find(name ? name : "");
    if (it == parameters.end()) return 0.0;
    return convertFromDefaultUnits(name, it->second, units);
}

void TErgoProtocolStage::setParameter(const char* name, double value, const char* units)
{
    double& slot = parameters[name ? name : ""];
    slot = convertToDefaultUnits(name, value, units);
}

const char* TErgoProtocolStage::getDefaultUnits(const char* name)
{
    if (same(name, "speed")) return "km/h";
    if (same(name, "incline")) return "%";
    if (same(name, "workload")) return "watts";
    throw ETextError("TErgoProtocolStage::getDefaultUnits : parámetro no reconocido");
}

double TErgoProtocolStage::convertFromDefaultUnits(const char* name, double value, const char* units)
{
    if (same(name, "speed")) {
        if (same(units, "km/h")) return value;
        if (same(units, "mph")) return scaled(value, kMilesPerKm);
        throw ETextError("TErgoProtocolStage::convertFromDefaultUnits : unidad no reconocida para el parámetro 'speed'");
    }
    if (same(name, "incline")) {
        if (same(units, "%")) return value;
        throw ETextError("TErgoProtocolStage::convertFromDefaultUnits : unidad no reconocida para el parámetro 'incline'");
    }
    if (same(name, "workload")) {
        if (same(units, "watts")) return value;
        if (same(units, "kgm/min")) return scaled(value, kKgmPerMinPerWatt);
        throw ETextError("TErgoProtocolStage::convertFromDefaultUnits : unidad no reconocida para el parámetro 'watts'");
    }
    throw ETextError("TErgoProtocolStage::convertFromDefaultUnits : parámetro no reconocido");
}

double TErgoProtocolStage::convertToDefaultUnits(const char* name, double value, const char* units)
{
    if (same(name, "speed")) {
        if (same(units, "km/h")) return value;
        if (same(units, "mph")) return scaled(value, kKmPerMile);
        throw ETextError("TErgoProtocolStage::convertToDefaultUnits : unidad no reconocida para el parámetro 'speed'");
    }
    if (same(name, "incline")) {
        if (same(units, "%")) return value;
        throw ETextError("TErgoProtocolStage::convertToDefaultUnits : unidad no reconocida para el parámetro 'incline'");
    }
    if (same(name, "workload")) {
        if (same(units, "watts")) return value;
        if (same(units, "kgm/min")) return value / kKgmPerMinPerWatt;
        throw ETextError("TErgoProtocolStage::convertToDefaultUnits : unidad no reconocida para el parámetro 'watts'");
    }
    throw ETextError("TErgoProtocolStage::convertToDefaultUnits : parámetro no reconocido");
}

#pragma once
// Body axes of the dipole model: x towards the patient's left, y towards the
// feet, z towards the front of the chest. Frontal-plane angles therefore run
// clockwise as the electrocardiographer reads them (lead II at +60 degrees).
#include <cmath>

namespace demogen {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline Vec3 operator+(Vec3 a, Vec3 b)
{
    return { a.x + b.x, a.y + b.y, a.z + b.z };
}
inline Vec3 operator-(Vec3 a, Vec3 b)
{
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}
inline Vec3 operator*(double k, Vec3 a)
{
    return { k * a.x, k * a.y, k * a.z };
}
inline Vec3 operator*(Vec3 a, double k)
{
    return k * a;
}
inline double dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 unit(Vec3 a)
{
    return (1.0 / std::sqrt(dot(a, a))) * a;
}

} // namespace demogen

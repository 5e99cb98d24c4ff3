#include "signal/Vector.h"

Vector operator+(const Vector& a, const Vector& b)
{
    assert(a.size == b.size && "v1.size == v2.size");
    Vector r(a.size);
    for (int i = 0; i < a.size; ++i) {
        r.data[i] = a.data[i] + b.data[i];
    }
    return r;
}

Vector operator*(double x, const Vector& v)
{
    Vector r(v.size);
    for (int i = 0; i < v.size; ++i) {
        r.data[i] = x * v.data[i];
    }
    return r;
}

Vector convolve(const Vector& a, const Vector& b)
{
    // Tap by tap over every output at once: each output still adds its
    // products in ascending tap order from 0, so the sums are the same to
    // the last bit as output by output, and the inner loop runs without a
    // bounds test.
    Vector r(a.size + b.size - 1);
    for (int j = 0; j < b.size; ++j) {
        const double bj = b.data[j];
        double* out = r.data + j;
        const double* in = a.data;
        for (int k = 0; k < a.size; ++k) {
            out[k] += bj * in[k];
        }
    }
    return r;
}

Vector upsample(const Vector& v)
{
    Vector r(2 * v.size - 1);
    for (int i = 0; i < v.size; ++i) {
        r.data[2 * i] = v.data[i];
    }
    return r;
}

Vector downsample(const Vector& v)
{
    Vector r((v.size + 1) / 2);
    for (int i = 0; i < r.size; ++i) {
        r.data[i] = v.data[2 * i];
    }
    return r;
}

Vector shift(const Vector& v, int k)
{
    Vector r(v.size);
    for (int i = 0; i < v.size; ++i) {
        const long long source = static_cast<long long>(i) - k;
        if (source >= 0 && source < v.size) {
            r.data[i] = v.data[source];
        }
    }
    return r;
}

#pragma once
// A counted array of doubles passed by value: beat windows, class templates,
// filter kernels. Callers fill and read `data` directly (getSamples writes
// straight into it), so the fields stay public.
#include <cassert>
#include <cmath>
#include <cstring>
#include <utility>

class Vector {
public:
    int size;
    double* data;

    Vector() : Vector(10) {}

    explicit Vector(int n) : size(n), data(nullptr)
    {
        assert(n > 0 && "size > 0");
        data = new double[n]();
    }

    Vector(const Vector& other) : size(other.size), data(new double[other.size])
    {
        std::memcpy(data, other.data, sizeof(double) * size);
    }

    Vector(Vector&& other) noexcept : size(other.size), data(other.data)
    {
        other.size = 0;
        other.data = nullptr;
    }

    // Arrays of vectors are default-constructed and then replaced element by
    // element with vectors of other sizes, so assignment takes the other's
    // size.
    Vector& operator=(const Vector& other)
    {
        if (this != &other) {
            Vector copy(other);
            swap(copy);
        }
        return *this;
    }

    Vector& operator=(Vector&& other) noexcept
    {
        swap(other);
        return *this;
    }

    ~Vector() { delete[] data; }

    void swap(Vector& other) noexcept
    {
        std::swap(size, other.size);
        std::swap(data, other.data);
    }

    double mean() const
    {
        double sum = 0.0;
        for (int i = 0; i < size; ++i) {
            sum += data[i];
        }
        return sum / size;
    }

    void subtract(double x)
    {
        for (int i = 0; i < size; ++i) {
            data[i] -= x;
        }
    }

    double sumOfSquares() const
    {
        double sum = 0.0;
        for (int i = 0; i < size; ++i) {
            sum += data[i] * data[i];
        }
        return sum;
    }

    // Scales to unit energy; a (nearly) silent window is left alone rather
    // than blown up to noise.
    void normalize()
    {
        const double norm = std::sqrt(sumOfSquares());
        if (!(norm >= 1e-6)) {
            return;
        }
        const double factor = 1.0 / norm;
        for (int i = 0; i < size; ++i) {
            data[i] *= factor;
        }
    }

    // Both operands must have the same size.
    Vector& operator+=(const Vector& other)
    {
        for (int i = 0; i < size; ++i) {
            data[i] += other.data[i];
        }
        return *this;
    }

    Vector& operator-=(const Vector& other)
    {
        for (int i = 0; i < size; ++i) {
            data[i] -= other.data[i];
        }
        return *this;
    }

    double max() const
    {
        double m = data[0];
        for (int i = 1; i < size; ++i) {
            if (data[i] > m) {
                m = data[i];
            }
        }
        return m;
    }

    Vector reversed() const
    {
        Vector r(size);
        for (int i = 0; i < size; ++i) {
            r.data[i] = data[size - 1 - i];
        }
        return r;
    }
};

Vector operator+(const Vector& a, const Vector& b);
Vector operator*(double x, const Vector& v);
// Full linear convolution: a.size + b.size - 1 elements.
Vector convolve(const Vector& a, const Vector& b);
// Zero insertion between samples (none after the last): 2 x size - 1.
Vector upsample(const Vector& v);
// The even-indexed elements, the first included: (size + 1) / 2.
Vector downsample(const Vector& v);
// Positive k delays (zeros enter at the front), negative k advances.
Vector shift(const Vector& v, int k);

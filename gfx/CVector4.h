// Four floats used both as a position (w = 1) and as an RGBA colour (components 0...1).
// Every operation but the copy returns a new vector with w = 1. A plain value with no virtual
// function: a constant of it is made at compile time, before any other file's statics read it.
#pragma once

#include <cmath>

template <typename T>
class CVector4 {
public:
    constexpr CVector4() = default;
    constexpr CVector4(T x_, T y_, T z_ = 0, T w_ = 1) : x(x_), y(y_), z(z_), w(w_) {}

    constexpr CVector4 operator+(const CVector4& b) const
    {
        return CVector4(x + b.x, y + b.y, z + b.z);
    }
    constexpr CVector4 operator-(const CVector4& b) const
    {
        return CVector4(x - b.x, y - b.y, z - b.z);
    }
    constexpr CVector4 operator*(T s) const { return CVector4(s * x, s * y, s * z); }
    friend constexpr CVector4 operator*(T s, const CVector4& a) { return a * s; }

    // Component product of x, y and z.
    constexpr CVector4 Mul(const CVector4& b) const { return CVector4(x * b.x, y * b.y, z * b.z); }

    // Rotation of (x, y) about the z axis; z and w are copied.
    CVector4 RotateZ(T theta) const
    {
        const T c = std::cos(theta);
        const T s = std::sin(theta);
        CVector4 r(x * c - y * s, x * s + y * c, z);
        r.w = w;
        return r;
    }

    T x = 0;
    T y = 0;
    T z = 0;
    T w = 1;
};

/*
 * Float vectors and colours with component-wise arithmetic, plus the scalar blends that the colour
 * and vector blends are built from.
 */
#pragma once
// Small value types shared by every layer.
#include <algorithm>
#include <cmath>

namespace qe {

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    // Exact comparison without tolerance, so two results that were rounded differently compare
    // unequal.
    constexpr bool operator==(const Vec2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    // Implicit on purpose of use: a Vec2 passes wherever a Vec3 is taken and lands at z = 0.
    constexpr Vec3(Vec2 v) : x(v.x), y(v.y), z(0) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vec3&) const = default;
    constexpr Vec2 xy() const { return {x, y}; }
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color rgb(int r, int g, int b, int a = 255) {
        // Maps 255 to 1 and 51 to 0.2; values outside 0..255 are not clamped.
        return {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
    }
};

inline float clamp01(float v) {
    return std::clamp(v, 0.f, 1.f);
}
inline float lerp(float a, float b, float t) {
    // t is not clamped, so lerp(10, 20, 1.5) goes past the end to 25.
    return a + (b - a) * t;
}
// `c` with its opacity scaled by `a`.
inline Color withAlpha(Color c, float a) {
    return {c.r, c.g, c.b, c.a * a};
}
// From `a` at t = 0 to `b` at t = 1, opacity too.
inline Color mix(Color a, Color b, float t) {
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
}
inline Vec3 lerp(Vec3 a, Vec3 b, float t) {
    return a + (b - a) * t;
}
// Rises from 0 to length and falls back, like a bouncing clock hand.
inline float pingPong(float t, float length) {
    // Folds t into one round trip of 2 * length, then measures the distance from its middle. With
    // length 2, t = 3 gives 2 - |3 - 2| = 1, and t = 5 folds to 1 and also gives 1. A length of 0
    // gives NaN.
    float m = std::fmod(std::fabs(t), 2 * length);
    return length - std::fabs(m - length);
}
constexpr float kDegToRad = 3.14159265358979f / 180.f;

}  // namespace qe

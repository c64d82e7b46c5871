/*
 * Plain float arithmetic for points, colours, rectangles and transforms. The operators return new
 * values and leave their operands alone, and == compares floats exactly, with no tolerance. The
 * vector and colour lerps run the float lerp on each component, so a change there reaches them
 * all. The random functions draw on one engine-wide sequence, so a repeatable run has to seed
 * before its first draw.
 */
#pragma once
// Small value types shared by the engine and the app.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bz {

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vec2&) const = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr bool operator==(const Vec3&) const = default;
  constexpr Vec2 xy() const { return {x, y}; }
};

struct Color {
  // Defaults to opaque white; a transparent colour has to be spelled out, as {0, 0, 0, 0}.
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  // Divides by 255 without clamping, so 255 gives 1 and 51 gives 0.2, while 510 gives 2.
  static constexpr Color rgb8(int r, int g, int b, int a = 255) {
    return {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
  }
  constexpr bool operator==(const Color&) const = default;
};

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  // All four edges count as inside, so a point on the border shared by two touching rectangles is
  // in both. A negative w or h contains nothing.
  constexpr bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  constexpr Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
  constexpr bool operator==(const Rect&) const = default;
};

constexpr float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
// t is not clamped: lerp(2, 6, 1.5) gives 8. Pass t through clamp01 first where overshoot is
// unwanted.
constexpr float lerp(float a, float b, float t) { return a + (b - a) * t; }
constexpr Vec2 lerp(Vec2 a, Vec2 b, float t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t)}; }
constexpr Color lerp(Color a, Color b, float t) {
  return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
}
inline float length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
inline float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Column-major affine 4x4 (enough for 2D scenes with full Euler rotations).
struct Mat4 {
  // Starts as the identity, which is why identity() can return {}.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  static Mat4 identity() { return {}; }
  static Mat4 trs(Vec3 t, Vec3 euler_deg, Vec3 s);
  Mat4 operator*(const Mat4& o) const;
  Vec3 transform_point(Vec3 p) const;
  Vec3 transform_vector(Vec3 v) const;
  Mat4 inverse() const;
  // Column-major storage puts the fourth column, the translation, at m[12] to m[14].
  Vec3 translation() const { return {m[12], m[13], m[14]}; }
};

// Classic gradient noise in [0, 1], for flickers.
float perlin_noise(float x, float y);

// Engine-wide random numbers; seedable so captured runs repeat.
void random_seed(uint32_t seed);
float random_range(float lo, float hi);   // [lo, hi)
// With hi left out, (0, n) yields valid indices for n elements.
int random_range_int(int lo, int hi);     // [lo, hi)

}  // namespace bz

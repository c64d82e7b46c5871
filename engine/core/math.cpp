/*
 * Builds, combines and inverts affine 4x4 matrices, and supplies gradient noise and seeded random
 * numbers. Points are column vectors, so in a * b the matrix b acts first. The random functions
 * share one process-wide generator: after random_seed(), the order of calls decides which number
 * each one gets, while the noise depends on its coordinates alone.
 */
#include "platform/engine/math.h"

#include <cstring>
#include <numbers>

namespace bz {

// Column-major: element (row r, column c) is m[c * 4 + r].
Mat4 Mat4::trs(Vec3 t, Vec3 e, Vec3 s) {
  constexpr float kDeg = std::numbers::pi_v<float> / 180.f;
  // 2D scenes turn about z only; skipping the other angles' trig halves the cost of a moved object.
  const float cx = e.x == 0 ? 1.f : std::cos(e.x * kDeg), sx = e.x == 0 ? 0.f : std::sin(e.x * kDeg);
  const float cy = e.y == 0 ? 1.f : std::cos(e.y * kDeg), sy = e.y == 0 ? 0.f : std::sin(e.y * kDeg);
  const float cz = e.z == 0 ? 1.f : std::cos(e.z * kDeg), sz = e.z == 0 ? 0.f : std::sin(e.z * kDeg);
  // R = Ry * Rx * Rz: z first, so a 2D scene's rotation is exact whatever the order of the others.
  const float r00 = cy * cz + sy * sx * sz, r01 = -cy * sz + sy * sx * cz, r02 = sy * cx;
  const float r10 = cx * sz, r11 = cx * cz, r12 = -sx;
  const float r20 = -sy * cz + cy * sx * sz, r21 = sy * sz + cy * sx * cz, r22 = cy * cx;
  Mat4 o;
  // Each column is a rotated axis times its own scale, so scaling happens first, along the
  // object's own axes. With z at 90 degrees and scale (2, 1, 1), the first column is about (0, 2,
  // 0).
  o.m[0] = r00 * s.x, o.m[1] = r10 * s.x, o.m[2] = r20 * s.x, o.m[3] = 0;
  o.m[4] = r01 * s.y, o.m[5] = r11 * s.y, o.m[6] = r21 * s.y, o.m[7] = 0;
  o.m[8] = r02 * s.z, o.m[9] = r12 * s.z, o.m[10] = r22 * s.z, o.m[11] = 0;
  o.m[12] = t.x, o.m[13] = t.y, o.m[14] = t.z, o.m[15] = 1;
  return o;
}

Mat4 Mat4::operator*(const Mat4& b) const {
  Mat4 o;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float v = 0;
      for (int k = 0; k < 4; ++k) v += m[k * 4 + r] * b.m[c * 4 + k];
      o.m[c * 4 + r] = v;
    }
  return o;
}

Vec3 Mat4::transform_point(Vec3 p) const {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Leaves the translation column out, so directions only turn and scale; inverse() relies on this
// while its own translation is not yet set.
Vec3 Mat4::transform_vector(Vec3 v) const {
  return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
          m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

Mat4 Mat4::inverse() const {
  // Affine: invert the 3x3 part by cofactors, then the translation.
  const float a = m[0], b = m[4], c = m[8];
  const float d = m[1], e = m[5], f = m[9];
  const float g = m[2], h = m[6], i = m[10];
  // Cofactors of the first row: they give the determinant and, divided by it, the first column of
  // the inverse.
  const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const float det = a * A + b * B + c * C;
  // A zero scale has no inverse; answer the identity rather than infinities.
  if (std::fabs(det) < 1e-20f) return Mat4{};
  const float inv = 1.f / det;
  Mat4 o;
  o.m[0] = A * inv;
  o.m[1] = B * inv;
  o.m[2] = C * inv;
  o.m[4] = -(b * i - c * h) * inv;
  o.m[5] = (a * i - c * g) * inv;
  o.m[6] = -(a * h - b * g) * inv;
  o.m[8] = (b * f - c * e) * inv;
  o.m[9] = -(a * f - c * d) * inv;
  o.m[10] = (a * e - b * d) * inv;
  o.m[3] = o.m[7] = o.m[11] = 0;
  const Vec3 t{m[12], m[13], m[14]};
  // From p = M * q + t follows q = inv(M) * p - inv(M) * t. With scale 2 and t.x = 6, the inverse
  // has scale 0.5 and translation -3.
  const Vec3 it = o.transform_vector(t);
  o.m[12] = -it.x;
  o.m[13] = -it.y;
  o.m[14] = -it.z;
  o.m[15] = 1;
  return o;
}

namespace {

// The reference permutation of gradient noise, doubled to skip index wrapping.
constexpr uint8_t kPerm[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,
    69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,
    94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136,
    171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
    60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161,
    1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,
    164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126,
    255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
    119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
    19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193,
    238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
    222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The mask wraps the index, so sums of a hash and a cell number may pass 255: 300 reads entry 44.
inline int perm(int i) { return kPerm[i & 255]; }
// Runs from 0 to 1 with zero slope and curvature at both ends, so neighbouring cells join without
// a visible crease; 0.5 stays 0.5.
inline float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
// The dot product of (x, y) with one of eight directions, four diagonal and four along the axes,
// picked by the low three bits.
inline float grad(int hash, float x, float y) {
  switch (hash & 7) {
    case 0:
      return x + y;
    case 1:
      return -x + y;
    case 2:
      return x - y;
    case 3:
      return -x - y;
    case 4:
      return x;
    case 5:
      return -x;
    case 6:
      return y;
    default:
      return -y;
  }
}

// PCG32: small, fast and the same on every platform, so seeded runs repeat.
struct Pcg32 {
  uint64_t state = 0x853c49e6748fea9bULL;
  uint64_t inc = 0xda3e39cb94b95bdbULL;
  uint32_t next() {
    uint64_t old = state;
    state = old * 6364136223846793005ULL + inc;
    uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    // The top five bits choose a rotation of 0 to 31.
    uint32_t rot = static_cast<uint32_t>(old >> 59u);
    // Rotates right; the mask turns a left shift of 32, undefined when rot is 0, into a shift of
    // 0.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  }
  void seed(uint64_t s) {
    state = 0;
    // The increment must be odd for the generator to run through its full period.
    inc = (0xda3e39cb94b95bdbULL << 1u) | 1u;
    next();
    // The seed goes in between two steps, so it is already mixed into the state before the first
    // number is drawn.
    state += s;
    next();
  }
};

Pcg32& rng() {
  static Pcg32 r;
  return r;
}

}  // namespace

float perlin_noise(float x, float y) {
  const float fx = std::floor(x), fy = std::floor(y);
  // Masking the integer wraps negative cells too: -1 becomes 255. The pattern therefore repeats
  // every 256 units.
  const int xi = static_cast<int>(static_cast<int64_t>(fx) & 255);
  const int yi = static_cast<int>(static_cast<int64_t>(fy) & 255);
  x -= fx;
  y -= fy;
  const float u = fade(x), v = fade(y);
  // One hash per cell corner, the first letter for the x side and the second for the y side.
  // Adjacent cells hash a shared corner alike, which keeps the noise continuous.
  const int aa = perm(perm(xi) + yi), ab = perm(perm(xi) + yi + 1);
  const int ba = perm(perm(xi + 1) + yi), bb = perm(perm(xi + 1) + yi + 1);
  // Each gradient is taken with the offset from its own corner, hence the x - 1 and y - 1. At
  // whole coordinates that offset is zero and the result is exactly 0.5.
  const float n = lerp(lerp(grad(aa, x, y), grad(ba, x - 1, y), u),
                       lerp(grad(ab, x, y - 1), grad(bb, x - 1, y - 1), u), v);
  // n lies within about [-1, 1].
  return clamp01(0.5f + 0.5f * n);
}

void random_seed(uint32_t seed) { rng().seed(seed); }

float random_range(float lo, float hi) {
  // 24 random bits: exactly representable, strictly below 1.
  const float u = static_cast<float>(rng().next() >> 8) * (1.f / 16777216.f);
  float v = lo + (hi - lo) * u;
  // Rounding may land on hi for wide ranges; keep the interval half-open.
  if (hi > lo && v >= hi) v = std::nextafter(hi, lo);
  return v;
}

int random_range_int(int lo, int hi) {
  // hi is excluded. An empty or reversed range answers lo without drawing, so the sequence does
  // not advance.
  if (hi <= lo) return lo;
  // Widened first, since hi - lo can overflow an int.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
  // Scales a 32-bit draw to the span without a division: for span 6, a draw of 2147483648 gives 3.
  // The draw is below 2^32, so the result stays below span.
  return static_cast<int>(lo + static_cast<int64_t>((static_cast<uint64_t>(rng().next()) * span) >> 32));
}

}  // namespace bz

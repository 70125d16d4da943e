// SPDX-License-Identifier: MIT
// Sixteen bytes of the source block at a time, compared lane by lane. One
// version for SSE2, one for NEON and one in plain C++ for every other
// machine; each comparison gives one bit per lane, lane 0 lowest, set where
// the lane holds any of the bytes named.
#pragma once

#include <cstdint>
#include <cstring>

// With TINY16_GENERIC_LANES the plain version is taken on any machine, as
// the fuzzer does to try it where the others would be chosen.
#if defined(__SSE2__) && !defined(TINY16_GENERIC_LANES)
#include <emmintrin.h>
#define TINY16_LANES "SSE2"
#elif defined(__ARM_NEON) && defined(__aarch64__) && !defined(TINY16_GENERIC_LANES)
#include <arm_neon.h>
#define TINY16_LANES "NEON"
#else
#define TINY16_LANES "generic"
#endif

namespace lanes {

#if defined(__SSE2__) && !defined(TINY16_GENERIC_LANES)

using Lanes = __m128i;

inline Lanes load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline Lanes orEach(Lanes v, unsigned char c) {
  return _mm_or_si128(v, _mm_set1_epi8(static_cast<char>(c)));
}
inline __m128i is(Lanes v, unsigned char c) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)));
}
inline unsigned equal(Lanes v, unsigned char c) {
  return static_cast<unsigned>(_mm_movemask_epi8(is(v, c)));
}
inline unsigned equal(Lanes v, unsigned char a, unsigned char b) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(is(v, a), is(v, b))));
}
inline unsigned equal(Lanes v, unsigned char a, unsigned char b, unsigned char c) {
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(is(v, a), is(v, b)), is(v, c))));
}
// Moved so that the range starts at the most negative byte, it takes one
// signed comparison.
inline unsigned inRange(Lanes v, unsigned char low, unsigned char n) {
  __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - low)));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(n - 0x80)))));
}

// The bytes equal to c in [p, p + 64 * rounds), rounds at most 63: each lane
// counts up to 4 a round, so the counts fit in a byte.
inline unsigned countRounds(const unsigned char* p, unsigned rounds, unsigned char c) {
  __m128i cc = _mm_set1_epi8(static_cast<char>(c));
  __m128i sum = _mm_setzero_si128();
  for (; rounds > 0; --rounds, p += 64) {
    __m128i a = _mm_add_epi8(_mm_cmpeq_epi8(load(p), cc), _mm_cmpeq_epi8(load(p + 16), cc));
    __m128i b = _mm_add_epi8(_mm_cmpeq_epi8(load(p + 32), cc), _mm_cmpeq_epi8(load(p + 48), cc));
    sum = _mm_sub_epi8(sum, _mm_add_epi8(a, b));
  }
  __m128i pairs = _mm_sad_epu8(sum, _mm_setzero_si128());
  return static_cast<unsigned>(_mm_cvtsi128_si32(pairs) +
                               _mm_cvtsi128_si32(_mm_srli_si128(pairs, 8)));
}

#elif defined(__ARM_NEON) && defined(__aarch64__) && !defined(TINY16_GENERIC_LANES)

using Lanes = uint8x16_t;

inline Lanes load(const unsigned char* p) { return vld1q_u8(p); }
inline Lanes orEach(Lanes v, unsigned char c) { return vorrq_u8(v, vdupq_n_u8(c)); }

// NEON has no mask move: each lane keeps its own bit, and the halves are summed.
inline unsigned bits(uint8x16_t m) {
  static const std::uint8_t kBit[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  uint8x16_t b = vandq_u8(m, vld1q_u8(kBit));
  return vaddv_u8(vget_low_u8(b)) | static_cast<unsigned>(vaddv_u8(vget_high_u8(b))) << 8;
}
inline uint8x16_t is(Lanes v, unsigned char c) { return vceqq_u8(v, vdupq_n_u8(c)); }
inline unsigned equal(Lanes v, unsigned char c) { return bits(is(v, c)); }
inline unsigned equal(Lanes v, unsigned char a, unsigned char b) {
  return bits(vorrq_u8(is(v, a), is(v, b)));
}
inline unsigned equal(Lanes v, unsigned char a, unsigned char b, unsigned char c) {
  return bits(vorrq_u8(vorrq_u8(is(v, a), is(v, b)), is(v, c)));
}
inline unsigned inRange(Lanes v, unsigned char low, unsigned char n) {
  return bits(vcltq_u8(vsubq_u8(v, vdupq_n_u8(low)), vdupq_n_u8(n)));
}
inline unsigned countRounds(const unsigned char* p, unsigned rounds, unsigned char c) {
  uint8x16_t cc = vdupq_n_u8(c);
  uint8x16_t sum = vdupq_n_u8(0);
  for (; rounds > 0; --rounds, p += 64) {
    uint8x16_t a = vaddq_u8(vceqq_u8(load(p), cc), vceqq_u8(load(p + 16), cc));
    uint8x16_t b = vaddq_u8(vceqq_u8(load(p + 32), cc), vceqq_u8(load(p + 48), cc));
    sum = vsubq_u8(sum, vaddq_u8(a, b));
  }
  return vaddlvq_u8(sum);
}

#else

struct Lanes {
  unsigned char b[16];
};

inline Lanes load(const unsigned char* p) {
  Lanes v;
  std::memcpy(v.b, p, sizeof v.b);
  return v;
}
inline Lanes orEach(Lanes v, unsigned char c) {
  for (unsigned char& x : v.b) x = static_cast<unsigned char>(x | c);
  return v;
}
inline unsigned equal(Lanes v, unsigned char c) {
  unsigned m = 0;
  for (unsigned i = 0; i < 16; ++i) m |= (v.b[i] == c ? 1u : 0u) << i;
  return m;
}
inline unsigned equal(Lanes v, unsigned char a, unsigned char b) {
  return equal(v, a) | equal(v, b);
}
inline unsigned equal(Lanes v, unsigned char a, unsigned char b, unsigned char c) {
  return equal(v, a) | equal(v, b) | equal(v, c);
}
inline unsigned inRange(Lanes v, unsigned char low, unsigned char n) {
  unsigned m = 0;
  for (unsigned i = 0; i < 16; ++i)
    m |= (static_cast<unsigned char>(v.b[i] - low) < n ? 1u : 0u) << i;
  return m;
}
inline unsigned countRounds(const unsigned char* p, unsigned rounds, unsigned char c) {
  unsigned n = 0;
  for (const unsigned char* end = p + 64 * rounds; p != end; ++p) n += *p == c ? 1 : 0;
  return n;
}

#endif

// For each lane, the parity of the set lanes up to and with it.
inline unsigned prefixParity(unsigned x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  return x & 0xffffu;
}

}  // namespace lanes

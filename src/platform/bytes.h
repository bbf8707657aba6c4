// Searches for bytes in short spans: the first of a set, the last of one
// byte or of any other, the first NUL. The only code that uses the
// processor's vector instructions (SSE2, sixteen bytes at a time); a build
// with PEDCASCADE_SIMD off, and the tests through plain::, use the portable
// loops.
#pragma once

#include <cstddef>

#if defined(__SSE2__) && !defined(PEDCASCADE_NO_SIMD)
#define PEDCASCADE_BYTES_SSE2 1
#include <emmintrin.h>
#endif

namespace platform {

namespace plain {

/// The first of the `size` bytes at `data` that is one of `Set`, or nullptr.
template <char... Set>
const char* firstOf(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (((data[i] == Set) || ...)) return data + i;
  }
  return nullptr;
}

/// The last of the `size` bytes at `data` that is `c`, or nullptr.
inline const char* lastOf(const char* data, std::size_t size, char c) {
  while (size > 0) {
    if (data[--size] == c) return data + size;
  }
  return nullptr;
}

/// The last of the `size` bytes at `data` that is not `c`, or nullptr.
inline const char* lastNotOf(const char* data, std::size_t size, char c) {
  while (size > 0) {
    if (data[--size] != c) return data + size;
  }
  return nullptr;
}

}  // namespace plain

#if PEDCASCADE_BYTES_SSE2
/// Bit i set when byte i of the sixteen at `data` is one of `Set`.
template <char... Set>
[[gnu::always_inline]] inline unsigned hitsOf16(const char* data) {
  __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  __m128i hits = _mm_setzero_si128();
  ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(Set)))), ...);
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

/// The first of the `size` bytes at `data` that is one of `Set`, or nullptr.
template <char... Set>
[[gnu::always_inline]] inline const char* firstOf(const char* data, std::size_t size) {
#if PEDCASCADE_BYTES_SSE2
  if (size < 16) return plain::firstOf<Set...>(data, size);
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    if (unsigned mask = hitsOf16<Set...>(data + i)) return data + i + __builtin_ctz(mask);
  }
  // The rest as the last sixteen bytes: those before it were searched already.
  if (i == size) return nullptr;
  unsigned mask = hitsOf16<Set...>(data + size - 16) >> (i + 16 - size);
  return mask ? data + i + __builtin_ctz(mask) : nullptr;
#else
  return plain::firstOf<Set...>(data, size);
#endif
}

/// The last of the `size` bytes at `data` that is `c`, or nullptr.
inline const char* lastOf(const char* data, std::size_t size, char c) {
#if PEDCASCADE_BYTES_SSE2
  const __m128i wanted = _mm_set1_epi8(c);
  for (; size >= 16; size -= 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + size - 16));
    if (int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted))) {
      return data + size - 16 + (31 - __builtin_clz(static_cast<unsigned>(mask)));
    }
  }
#endif
  return plain::lastOf(data, size, c);
}

/// The last of the `size` bytes at `data` that is not `c`, or nullptr.
inline const char* lastNotOf(const char* data, std::size_t size, char c) {
#if PEDCASCADE_BYTES_SSE2
  const __m128i same = _mm_set1_epi8(c);
  for (; size >= 16; size -= 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + size - 16));
    unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, same))) & 0xFFFFu;
    if (other != 0) return data + size - 16 + (31 - __builtin_clz(other));
  }
#endif
  return plain::lastNotOf(data, size, c);
}

/// Where the first NUL among the `size` bytes at `data` is, or `size`: strnlen.
inline std::size_t zeroAt(const char* data, std::size_t size) {
  const char* zero = firstOf<'\0'>(data, size);
  return zero ? static_cast<std::size_t>(zero - data) : size;
}

}  // namespace platform

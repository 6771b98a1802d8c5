// Finding the few bytes that matter in long stretches of text, 64 bytes at a time. Each operation
// has a portable version and, on x86, SSE2 and AVX2 versions that give the same results. The
// vector versions are compiled for their instruction set whatever the build's baseline (a
// function attribute), so one program runs everywhere and picks the widest the processor has at
// run time; the tests run every version the processor can.
#ifndef KORVELIN_BYTE_SCAN_H
#define KORVELIN_BYTE_SCAN_H

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint64_t

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define KORVELIN_X86_VECTORS 1
// A function compiled for the instruction set `isa`; call it only when the processor has it.
#define KORVELIN_TARGET(isa) __attribute__((target(isa)))
#else
#define KORVELIN_X86_VECTORS 0
#endif

#if defined(__GNUC__) || defined(__clang__)
// Inlined even into a function compiled for a wider instruction set, so that the vector code
// that it calls inlines there as well.
#define KORVELIN_ALWAYS_INLINE __attribute__((always_inline))
#else
#define KORVELIN_ALWAYS_INLINE
#endif

namespace korvelin::scan {

// One bit per byte of a 64-byte block, bit i for byte i.
struct block_masks {
  std::uint64_t markup = 0;           // '&', '<' or '>'
  std::uint64_t line_feed = 0;        // 0x0A
  std::uint64_t carriage_return = 0;  // 0x0D
  std::uint64_t space = 0;            // 0x20
};

// The lowest set bit's index; `bits` is not zero.
inline unsigned lowest_bit(std::uint64_t bits) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctzll(bits));
#else
  unsigned i = 0;
  while ((bits & 1) == 0) {
    bits >>= 1;
    ++i;
  }
  return i;
#endif
}

// The plain versions: byte by byte.
struct portable {
  static block_masks scan_block(const unsigned char* p) {
    block_masks m;
    for (unsigned i = 0; i < 64; ++i) {
      const unsigned char b = p[i];
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (b == '&' || b == '<' || b == '>') m.markup |= bit;
      if (b == '\n') m.line_feed |= bit;
      if (b == '\r') m.carriage_return |= bit;
      if (b == ' ') m.space |= bit;
    }
    return m;
  }

  // How many bytes from p on are spaces, at most `size`.
  static std::size_t count_spaces(const unsigned char* p, std::size_t size) {
    std::size_t n = 0;
    while (n < size && p[n] == ' ') ++n;
    return n;
  }
};

#if KORVELIN_X86_VECTORS
// The SSE2 versions: 16 bytes a compare.
struct sse2 {
  KORVELIN_TARGET("sse2") static __m128i load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  KORVELIN_TARGET("sse2") static std::uint64_t bits(__m128i v) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
  }

  KORVELIN_TARGET("sse2")
  static block_masks scan_block(const unsigned char* p) {
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i carriage_return = _mm_set1_epi8('\r');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i amp = _mm_set1_epi8('&');
    const __m128i two = _mm_set1_epi8(2);
    const __m128i greater = _mm_set1_epi8('>');
    block_masks m;
    for (std::size_t k = 0; k < 4; ++k) {
      const __m128i v = load(p + 16 * k);
      const auto shift = static_cast<unsigned>(16 * k);
      // '<' (0x3C) and '>' (0x3E) differ only in bit 1.
      const __m128i markup =
          _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(_mm_or_si128(v, two), greater));
      m.markup |= bits(markup) << shift;
      m.line_feed |= bits(_mm_cmpeq_epi8(v, line_feed)) << shift;
      m.carriage_return |= bits(_mm_cmpeq_epi8(v, carriage_return)) << shift;
      m.space |= bits(_mm_cmpeq_epi8(v, space)) << shift;
    }
    return m;
  }

  KORVELIN_TARGET("sse2")
  static std::size_t count_spaces(const unsigned char* p, std::size_t size) {
    const __m128i space = _mm_set1_epi8(' ');
    std::size_t n = 0;
    while (size - n >= 16) {
      const auto same =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(p + n), space)));
      if (same != 0xFFFF) return n + lowest_bit(~std::uint64_t{same});
      n += 16;
    }
    while (n < size && p[n] == ' ') ++n;
    return n;
  }
};

// The AVX2 versions: 32 bytes a compare.
struct avx2 {
  KORVELIN_TARGET("avx2") static __m256i load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  KORVELIN_TARGET("avx2") static std::uint64_t bits(__m256i v) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(v)));
  }

  KORVELIN_TARGET("avx2")
  static block_masks scan_block(const unsigned char* p) {
    const __m256i line_feed = _mm256_set1_epi8('\n');
    const __m256i carriage_return = _mm256_set1_epi8('\r');
    const __m256i space = _mm256_set1_epi8(' ');
    const __m256i amp = _mm256_set1_epi8('&');
    const __m256i two = _mm256_set1_epi8(2);
    const __m256i greater = _mm256_set1_epi8('>');
    block_masks m;
    for (std::size_t k = 0; k < 2; ++k) {
      const __m256i v = load(p + 32 * k);
      const auto shift = static_cast<unsigned>(32 * k);
      const __m256i markup = _mm256_or_si256(_mm256_cmpeq_epi8(v, amp),
                                             _mm256_cmpeq_epi8(_mm256_or_si256(v, two), greater));
      m.markup |= bits(markup) << shift;
      m.line_feed |= bits(_mm256_cmpeq_epi8(v, line_feed)) << shift;
      m.carriage_return |= bits(_mm256_cmpeq_epi8(v, carriage_return)) << shift;
      m.space |= bits(_mm256_cmpeq_epi8(v, space)) << shift;
    }
    return m;
  }

  KORVELIN_TARGET("avx2")
  static std::size_t count_spaces(const unsigned char* p, std::size_t size) {
    const __m256i space = _mm256_set1_epi8(' ');
    std::size_t n = 0;
    while (size - n >= 32) {
      const auto same = bits(_mm256_cmpeq_epi8(load(p + n), space));
      if (same != 0xFFFFFFFFu) return n + lowest_bit(~same);
      n += 32;
    }
    while (n < size && p[n] == ' ') ++n;
    return n;
  }
};
#endif

// Whether the processor running the program has the instruction set.
inline bool cpu_has_sse2() {
#if defined(__SSE2__)
  return true;
#elif KORVELIN_X86_VECTORS
  return __builtin_cpu_supports("sse2") != 0;
#else
  return false;
#endif
}

inline bool cpu_has_avx2() {
#if KORVELIN_X86_VECTORS
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

}  // namespace korvelin::scan

#endif

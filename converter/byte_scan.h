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
  std::uint64_t lead = 0;  // 0x81 to 0xFE, the lead bytes of code page 936 (only if asked)
};

inline bool is_gbk_lead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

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

// Which bytes of a block are the second byte of a double-byte character, given the block's lead
// mask and whether byte 0 is itself such a second byte (`carry_in`). Pairing runs left to right:
// a lead byte that starts a unit takes the next byte whatever it is. A maximal run of k lead
// bytes that starts at a unit boundary therefore pairs up, and the byte after it is a trail byte
// exactly when k is odd. The result is exact for the bytes outside `lead`, which is all the
// conversion asks about. `carry_out` tells whether byte 0 of the next block is a trail byte.
inline std::uint64_t trail_bytes(std::uint64_t lead, bool carry_in, bool& carry_out) {
  constexpr std::uint64_t even = 0x5555555555555555u;
  std::uint64_t starts = lead & ~(lead << 1);
  std::uint64_t even_starts = starts & even;
  std::uint64_t odd_starts = starts & ~even;
  if (carry_in && (lead & 1) != 0) {
    // The run at byte 0 continues one that began in the previous block at an odd distance.
    even_starts &= ~std::uint64_t{1};
    odd_starts |= 1;
  }
  // Adding a run's lowest bit carries through the run to the byte after it.
  std::uint64_t after_even = (lead + even_starts) & ~lead;
  std::uint64_t odd_sum = lead + odd_starts;
  std::uint64_t after_odd = odd_sum & ~lead;
  // A run reaching bit 63 that began at an odd place has an odd length up to the block's end.
  carry_out = odd_sum < lead;
  std::uint64_t trail = (after_even & ~even) | (after_odd & even);
  if (carry_in && (lead & 1) == 0) trail |= 1;
  return trail;
}

// The plain versions: byte by byte.
struct portable {
  template <bool WithLead>
  static block_masks scan_block(const unsigned char* p) {
    block_masks m;
    for (unsigned i = 0; i < 64; ++i) {
      const unsigned char b = p[i];
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (b == '&' || b == '<' || b == '>') m.markup |= bit;
      if (b == '\n') m.line_feed |= bit;
      if (b == '\r') m.carriage_return |= bit;
      if (b == ' ') m.space |= bit;
      if (WithLead && is_gbk_lead(b)) m.lead |= bit;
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

  template <bool WithLead>
  KORVELIN_TARGET("sse2")
  static block_masks scan_block(const unsigned char* p) {
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i carriage_return = _mm_set1_epi8('\r');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i amp = _mm_set1_epi8('&');
    const __m128i two = _mm_set1_epi8(2);
    const __m128i greater = _mm_set1_epi8('>');
    // As signed bytes the lead bytes 0x81 to 0xFE are -127 to -2.
    const __m128i minus_one = _mm_set1_epi8(-1);
    const __m128i minus_128 = _mm_set1_epi8(-128);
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
      if (WithLead) {
        m.lead |= bits(_mm_and_si128(_mm_cmpgt_epi8(minus_one, v), _mm_cmpgt_epi8(v, minus_128)))
                  << shift;
      }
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

  template <bool WithLead>
  KORVELIN_TARGET("avx2")
  static block_masks scan_block(const unsigned char* p) {
    const __m256i line_feed = _mm256_set1_epi8('\n');
    const __m256i carriage_return = _mm256_set1_epi8('\r');
    const __m256i space = _mm256_set1_epi8(' ');
    const __m256i amp = _mm256_set1_epi8('&');
    const __m256i two = _mm256_set1_epi8(2);
    const __m256i greater = _mm256_set1_epi8('>');
    const __m256i minus_one = _mm256_set1_epi8(-1);
    const __m256i minus_128 = _mm256_set1_epi8(-128);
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
      if (WithLead) {
        m.lead |=
            bits(_mm256_and_si256(_mm256_cmpgt_epi8(minus_one, v), _mm256_cmpgt_epi8(v, minus_128)))
            << shift;
      }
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

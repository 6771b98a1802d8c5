// Finding the few bytes that matter in long stretches of text, 64 bytes at a time, and merging
// CR LF pairs in place. Each operation has a portable version and, where the compiler targets
// SSE2 (always on x86-64), a vector version that gives the same results; the tests run both.
#ifndef KORVELIN_BYTE_SCAN_H
#define KORVELIN_BYTE_SCAN_H

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint64_t
#include <cstring>  // std::memchr, std::memmove

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvelin::scan {

// One bit per byte of a 64-byte block, bit i for byte i.
struct block_masks {
  std::uint64_t special = 0;  // a line feed (0x0A), '&', '<' or '>'
  std::uint64_t space = 0;    // 0x20
  std::uint64_t lead = 0;     // 0x81 to 0xFE, the lead bytes of code page 936 (only if asked)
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
      if (b == '\n' || b == '&' || b == '<' || b == '>') m.special |= bit;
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

  // Copies `size` bytes from `raw` to `out` with every CR LF pair made one LF, and returns the
  // count written. `out` may equal `raw` or lie below it; the vector version needs it at least
  // merge_gap bytes below.
  static std::size_t merge_crlf(const unsigned char* raw, std::size_t size, unsigned char* out) {
    std::size_t kept = 0;
    std::size_t in = 0;
    while (in < size) {
      const void* cr = std::memchr(raw + in, '\r', size - in);
      const std::size_t stop =
          cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - raw) : size;
      if (out + kept != raw + in) std::memmove(out + kept, raw + in, stop - in);
      kept += stop - in;
      in = stop;
      if (in < size) {
        const bool pair = in + 1 < size && raw[in + 1] == '\n';
        out[kept++] = pair ? '\n' : '\r';
        in += pair ? 2 : 1;
      }
    }
    return kept;
  }
};

#if defined(__SSE2__)
// The SSE2 versions: 16 bytes a compare.
struct sse2 {
  static __m128i load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static std::uint64_t bits(__m128i v) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
  }

  template <bool WithLead>
  static block_masks scan_block(const unsigned char* p) {
    const __m128i line_feed = _mm_set1_epi8('\n');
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
      m.special |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, line_feed), markup)) << shift;
      m.space |= bits(_mm_cmpeq_epi8(v, space)) << shift;
      if (WithLead) {
        m.lead |= bits(_mm_and_si128(_mm_cmpgt_epi8(minus_one, v), _mm_cmpgt_epi8(v, minus_128)))
                  << shift;
      }
    }
    return m;
  }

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

  static std::size_t merge_crlf(const unsigned char* raw, std::size_t size, unsigned char* out) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    std::size_t kept = 0;
    std::size_t in = 0;
    // 64 bytes a step. Every store of a step lands below out + kept + 128, which is at most
    // raw + in: bytes not yet read are never overwritten.
    while (size - in >= 128) {
      __m128i v[4];
      std::uint64_t crs = 0;
      std::uint64_t lfs = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        v[k] = load(raw + in + 16 * k);
        crs |= bits(_mm_cmpeq_epi8(v[k], cr)) << (16 * k);
        lfs |= bits(_mm_cmpeq_epi8(v[k], lf)) << (16 * k);
      }
      const std::uint64_t pairs = crs & (lfs >> 1 | std::uint64_t{raw[in + 64] == '\n'} << 63);
      for (std::size_t k = 0; k < 4; ++k) store(out + kept + 16 * k, v[k]);
      if (pairs == 0) {
        kept += 64;
      } else if (popcount_le(pairs, 4)) {
        // A few pairs (a line end or two): after each dropped CR, the rest of the step again,
        // one byte further down.
        unsigned dropped = 0;
        for (std::uint64_t rest = pairs; rest != 0; rest &= rest - 1) {
          const unsigned at = lowest_bit(rest) + 1;
          ++dropped;
          __m128i w[4];
          for (std::size_t k = 0; k < 4; ++k) w[k] = load(raw + in + at + 16 * k);
          for (std::size_t k = 0; k < 4; ++k) store(out + kept + at - dropped + 16 * k, w[k]);
        }
        kept += 64 - dropped;
      } else {
        for (unsigned i = 0; i < 64; ++i) {
          out[kept] = raw[in + i];
          kept += static_cast<unsigned>(pairs >> i & 1) ^ 1u;
        }
      }
      in += 64;
    }
    return kept + portable::merge_crlf(raw + in, size - in, out + kept);
  }

  static void store(unsigned char* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
  // True when at most `limit` bits of `bits` are set.
  static bool popcount_le(std::uint64_t bits, unsigned limit) {
    for (unsigned n = 0; n <= limit; ++n) {
      if (bits == 0) return true;
      bits &= bits - 1;
    }
    return false;
  }
};
#endif

// How far below the raw bytes merge_crlf's output must start for the vector version.
inline constexpr std::size_t merge_gap = 128;

// What the product uses.
#if defined(__SSE2__)
using fastest = sse2;
inline constexpr bool have_sse2 = true;
#else
using fastest = portable;
inline constexpr bool have_sse2 = false;
#endif

}  // namespace korvelin::scan

#endif

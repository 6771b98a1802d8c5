// Classifying 64 bytes of text at a time by the byte rules (byte_rules.h), one template over the
// vector width. Each byte's class bits come from two 16-entry tables, one looked up by its low
// nibble and one by its high nibble (a byte shuffle does 16 lookups at once), and each group of
// classes becomes a 64-bit mask, bit i for byte i. No byte value is written here: they all come
// from the rows.
//
// The widths: portable (one byte at a time, the same tables), and on x86 SSSE3 (16 bytes, the
// first x86 level with a byte shuffle), AVX2 (32) and AVX-512BW (64). The vector versions are
// compiled for their instruction set whatever the build's baseline (a function attribute), so one
// program runs everywhere and picks the widest the processor has at run time; the tests run every
// version the processor can.
#ifndef KORVELIN_BYTE_SCAN_H
#define KORVELIN_BYTE_SCAN_H

#include <array>    // std::array
#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint64_t
#include <cstring>  // std::memcpy

#include "byte_rules.h"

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

// How many bits of `bits` are set.
inline unsigned count_bits(std::uint64_t bits) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_popcountll(bits));
#else
  unsigned n = 0;
  for (; bits != 0; bits &= bits - 1) ++n;
  return n;
#endif
}

// `Size` bytes as one value, with the operators of the compiler's vector extension (&, >>, !=
// on every byte at once).
template <unsigned Size>
struct bytes {
  typedef unsigned char type __attribute__((vector_size(Size)));  // NOLINT(modernize-use-using)
};

// The widths. Each has a `vector` of `width` bytes and, compiled for its instruction set, the two
// operations that no operator gives: lookup() sets each byte of `out` to the byte of `table` (16
// bytes, the same in every 16) that the byte of `index`, 0 to 15, picks; bits() gives the top bit
// of every byte, byte i's as bit i. available() tells whether the processor running the program
// has the instruction set; run(f) calls f(width) from a function compiled for it, into which f, an
// always-inlined callable, and the vector code it calls inline. Vectors go by reference: passing
// them by value would depend on the instruction set of the caller.
//
// Portable: 16 bytes a step, one at a time.
struct portable {
  static constexpr unsigned width = 16;
  using vector = bytes<width>::type;
  static void lookup(const vector& table, const vector& index, vector& out) {
    for (unsigned i = 0; i < width; ++i) out[i] = table[index[i]];
  }
  static std::uint64_t bits(const vector& v) {
    std::uint64_t b = 0;
    for (unsigned i = 0; i < width; ++i) b |= static_cast<std::uint64_t>(v[i] >> 7) << i;
    return b;
  }
  static bool available() { return true; }
  template <class F>
  static void run(F&& f) {
    f(portable{});
  }
};

#if KORVELIN_X86_VECTORS
// An x86 width: its name, its instruction set, the intrinsics' vector type, byte shuffle and
// top-bit mask.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KORVELIN_X86_WIDTH(NAME, ISA, RAW, SHUFFLE, MOVEMASK)                   \
  struct NAME {                                                                 \
    static constexpr unsigned width = sizeof(RAW);                              \
    using vector = bytes<width>::type;                                          \
    KORVELIN_TARGET(ISA)                                                        \
    static void lookup(const vector& table, const vector& index, vector& out) { \
      out = reinterpret_cast<vector>(                                           \
          SHUFFLE(reinterpret_cast<RAW>(table), reinterpret_cast<RAW>(index))); \
    }                                                                           \
    KORVELIN_TARGET(ISA) static std::uint64_t bits(const vector& v) {           \
      return static_cast<std::uint64_t>(MOVEMASK(reinterpret_cast<RAW>(v))) &   \
             (~std::uint64_t{0} >> (64 - width));                               \
    }                                                                           \
    static bool available() { return __builtin_cpu_supports(ISA) != 0; }        \
    template <class F>                                                          \
    KORVELIN_TARGET(ISA)                                                        \
    static void run(F&& f) {                                                    \
      f(NAME{});                                                                \
    }                                                                           \
  }
// NOLINTEND(bugprone-macro-parentheses)

// SSSE3, the first x86 level with a byte shuffle (2006); AVX2 (its shuffle looks up within each
// 16-byte half, hence the table in every 16 bytes); AVX-512BW, the whole block at once.
KORVELIN_X86_WIDTH(ssse3, "ssse3", __m128i, _mm_shuffle_epi8, _mm_movemask_epi8);
KORVELIN_X86_WIDTH(avx2, "avx2", __m256i, _mm256_shuffle_epi8, _mm256_movemask_epi8);
KORVELIN_X86_WIDTH(avx512, "avx512bw", __m512i, _mm512_shuffle_epi8, _mm512_movepi8_mask);
#undef KORVELIN_X86_WIDTH
#endif

// The masks of every group of `Rules` for the 64 bytes from p: a byte's class bits are the AND
// of two lookups, by its low and by its high nibble; it is in a group when it has one of the
// group's bits. Inlined into a function compiled for `Width`'s instruction set (Width::run).
template <class Width, class Rules>
KORVELIN_ALWAYS_INLINE inline std::array<std::uint64_t, rules::groups_of<Rules>.count>
classify_block(const unsigned char* p) {
  using vector = typename Width::vector;
  constexpr const auto& classes = rules::classes_of<Rules>;
  constexpr const auto& groups = rules::groups_of<Rules>;
  constexpr unsigned width = Width::width;
  vector low;
  vector high;
  for (unsigned k = 0; k < width; k += 16) {
    std::memcpy(reinterpret_cast<unsigned char*>(&low) + k, classes.low_nibble, 16);
    std::memcpy(reinterpret_cast<unsigned char*>(&high) + k, classes.high_nibble, 16);
  }
  // The bytes in no class of each group first, as the comparison with zero gives them.
  std::array<std::uint64_t, groups.count> masks{};
  for (unsigned k = 0; k < 64; k += width) {
    vector v;
    std::memcpy(&v, p + k, sizeof v);
    vector by_low;
    vector by_high;
    Width::lookup(low, v & 15, by_low);
    Width::lookup(high, v >> 4, by_high);
    const vector c = by_low & by_high;
    for (unsigned g = 0; g < groups.count; ++g) {
      masks[g] |= Width::bits(reinterpret_cast<vector>((c & groups.bits[g]) == 0)) << k;
    }
  }
  for (std::uint64_t& m : masks) m = ~m;
  return masks;
}

}  // namespace korvelin::scan

#endif

// The UTF-16 decoder.
#include "utf16.h"

namespace korvelin {
namespace {

constexpr char32_t replacement_character = 0xFFFD;

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// When out reaches out_end partway through a character, the rest of its bytes go to pending_.
// decode() then drains pending_ before taking more input.
void utf16_decoder::put(char32_t code_point, unsigned char*& out, const unsigned char* out_end) {
  unsigned char bytes[4];
  std::size_t size = 0;
  if (code_point < 0x80) {
    bytes[size++] = static_cast<unsigned char>(code_point);
  } else if (code_point < 0x800) {
    bytes[size++] = static_cast<unsigned char>(0xC0 | code_point >> 6);
    bytes[size++] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    bytes[size++] = static_cast<unsigned char>(0xE0 | code_point >> 12);
    bytes[size++] = static_cast<unsigned char>(0x80 | (code_point >> 6 & 0x3F));
    bytes[size++] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
  } else {
    bytes[size++] = static_cast<unsigned char>(0xF0 | code_point >> 18);
    bytes[size++] = static_cast<unsigned char>(0x80 | (code_point >> 12 & 0x3F));
    bytes[size++] = static_cast<unsigned char>(0x80 | (code_point >> 6 & 0x3F));
    bytes[size++] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
  }
  for (std::size_t i = 0; i < size; ++i) {
    // Once a byte waited, every later one waits behind it.
    if (pending_end_ == pending_begin_ && out != out_end) {
      *out++ = bytes[i];
    } else {
      // The limit from the header keeps this inside the eight bytes: at most six from a code unit,
      // plus three from finish().
      pending_[pending_end_++] = bytes[i];
    }
  }
}

// A surrogate pair combines into one code point. For D83D then DE00: 0x10000 + (0x3D << 10) +
// 0x200 = 0x1F600, which is four UTF-8 bytes.
void utf16_decoder::take(char32_t unit, unsigned char*& out, const unsigned char* out_end) {
  if (high_ != 0) {
    const char32_t high = high_;
    high_ = 0;
    if (is_low_surrogate(unit)) {
      put(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), out, out_end);
      return;
    }
    // The high surrogate stands alone; the unit after it is read as usual.
    put(replacement_character, out, out_end);
  }
  if (is_high_surrogate(unit)) {
    // Nothing is written yet. The high surrogate waits in high_ for the next code unit, which may
    // arrive in a later piece.
    high_ = unit;
  } else if (is_low_surrogate(unit)) {
    put(replacement_character, out, out_end);
  } else {
    put(unit, out, out_end);
  }
}

void utf16_decoder::decode_plain(const unsigned char*& in, const unsigned char* in_end,
                                 unsigned char*& out, const unsigned char* out_end) {
  // The index of the byte holding the code unit's high eight bits: the second byte for
  // little-endian input, the first for big-endian.
  const int high_byte = order_ == byte_order::little_endian ? 1 : 0;
  // The loop demands room for three bytes, so every character fits whole and nothing goes to
  // pending_.
  while (in_end - in >= 2 && out_end - out >= 3) {
    const unsigned unit = static_cast<unsigned>(in[high_byte]) << 8 | in[1 - high_byte];
    if (unit < 0x80) {
      *out++ = static_cast<unsigned char>(unit);
    } else if (unit < 0x800) {
      *out++ = static_cast<unsigned char>(0xC0 | unit >> 6);
      *out++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    } else if (unit < 0xD800 || unit > 0xDFFF) {
      *out++ = static_cast<unsigned char>(0xE0 | unit >> 12);
      *out++ = static_cast<unsigned char>(0x80 | (unit >> 6 & 0x3F));
      *out++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    } else {
      // in is left on the surrogate. decode() then passes it to take(), which pairs it with its
      // partner.
      return;  // a surrogate
    }
    in += 2;
  }
}

void utf16_decoder::decode(const unsigned char*& in, const unsigned char* in_end,
                           unsigned char*& out, const unsigned char* out_end) {
  for (;;) {
    while (pending_begin_ != pending_end_ && out != out_end) *out++ = pending_[pending_begin_++];
    if (pending_begin_ != pending_end_) return;
    // Once pending_ is empty, both indices go back to 0 so the eight bytes can be used again.
    pending_begin_ = pending_end_ = 0;
    if (in == in_end || out == out_end) return;
    // The fast path runs only when no half unit or high surrogate is held. Otherwise it would
    // break the order of the units.
    if (held_byte_ < 0 && high_ == 0) decode_plain(in, in_end, out, out_end);
    if (in == in_end || out == out_end) return;

    unsigned first = 0;
    unsigned second = 0;
    if (held_byte_ >= 0) {
      first = static_cast<unsigned>(held_byte_);
      second = *in++;
      held_byte_ = -1;
    } else if (in_end - in >= 2) {
      first = in[0];
      second = in[1];
      in += 2;
    } else {
      // A piece ending inside a code unit leaves its first byte in held_byte_. The next piece's
      // first byte completes the unit.
      held_byte_ = *in++;
      return;
    }
    take(order_ == byte_order::little_endian ? second << 8 | first : first << 8 | second, out,
         out_end);
  }
}

void utf16_decoder::finish() {
  // A second call does nothing, so a U+FFFD is never added twice.
  if (finished_) return;
  finished_ = true;
  // Half a code unit, a high surrogate without its low one, or both: the text ends inside a
  // character, which is one U+FFFD.
  if (held_byte_ >= 0 || high_ != 0) {
    held_byte_ = -1;
    high_ = 0;
    // With no room at all, put() sends the whole U+FFFD to pending_. decode() writes it on the
    // next call.
    unsigned char* none = nullptr;
    put(replacement_character, none, none);
  }
}

}  // namespace korvelin

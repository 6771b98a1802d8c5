// UTF-16 text to UTF-8, as a stream: bytes in, bytes out, in pieces of any size. What a piece
// leaves unfinished (half a code unit, a high surrogate before its low one, a character that did
// not fit the room) is carried over to the next.
#ifndef KORVELIN_UTF16_H
#define KORVELIN_UTF16_H

#include <cstddef>  // std::size_t

namespace korvelin {

// The marks that tell a text's encoding at its very start.
inline constexpr unsigned char utf16le_mark[] = {0xFF, 0xFE};
inline constexpr unsigned char utf16be_mark[] = {0xFE, 0xFF};
// The page of a UTF-16 text begins with it, so that every browser reads the page as UTF-8.
inline constexpr char utf8_mark[] = "\xEF\xBB\xBF";

// Decodes UTF-16 code units, two bytes each in the given order, into UTF-8. A pair of surrogates
// becomes one character of four bytes; a surrogate without its partner becomes U+FFFD, and so
// does an odd byte at the end of the text (one U+FFFD when a high surrogate stands just before
// it). Every other code unit, U+0000 and U+FEFF included, becomes its own character.
class utf16_decoder {
 public:
  enum class byte_order { little_endian, big_endian };

  explicit utf16_decoder(byte_order order) : order_(order) {}

  // Decodes the bytes from `in` up to `in_end` into the room from `out` up to `out_end` and moves
  // both on past what it consumed and wrote. Stops when either is used up; any room, one byte
  // included, takes the next byte of the output. Once finish() was called, `in` must be empty,
  // and the call writes what the end of the text left.
  void decode(const unsigned char*& in, const unsigned char* in_end, unsigned char*& out,
              const unsigned char* out_end);

  // At the end of the UTF-16 text: what is left unfinished becomes U+FFFD, to be written by the
  // next decode() calls.
  void finish();

  // True once finish() was called and every byte of the output was written.
  bool done() const { return finished_ && pending_begin_ == pending_end_; }

 private:
  // Writes the UTF-8 form of a code point: into the room while there is some, into pending_
  // beyond it.
  void put(char32_t code_point, unsigned char*& out, const unsigned char* out_end);
  // Decodes code units outside the surrogates while the room holds any character, with nothing
  // held over: the bulk of a text.
  void decode_plain(const unsigned char*& in, const unsigned char* in_end, unsigned char*& out,
                    const unsigned char* out_end);
  // Takes one code unit.
  void take(char32_t unit, unsigned char*& out, const unsigned char* out_end);

  byte_order order_;
  int held_byte_ = -1;     // the first byte of a code unit whose second is still to come
  char32_t high_ = 0;      // a high surrogate that waits for its low one, or 0
  bool finished_ = false;  // finish() was called
  // Output that did not fit the room. A code unit is taken only with room for a byte, and gives
  // at most six (a U+FFFD and a character of three bytes); the end of the text adds three.
  unsigned char pending_[8] = {};
  std::size_t pending_begin_ = 0;
  std::size_t pending_end_ = 0;
};

}  // namespace korvelin

#endif

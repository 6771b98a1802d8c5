// Terminal key sequences and their Windows console codes.
#include "terminal_keys.h"

#include <cstddef>  // std::size_t

namespace vestrane::terminal_keys {
namespace {

constexpr char kEscape = '\x1b';
constexpr int kExtended = 0xE0;  // the first code of cursor and editing keys
constexpr int kFunction = 0x00;  // the first code of F1 to F10

unsigned char Byte(std::string_view bytes, std::size_t i) {
  return static_cast<unsigned char>(bytes[i]);
}

// The length of a UTF-8 character that begins with lead, or 1 for any other byte.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// A key's two console codes.
struct Mapping {
  std::string_view sequence;  // what follows ESC
  int first;
  int second;
};

// Cursor, editing and function keys as xterm, VT220 and the Linux console send them.
constexpr Mapping kMappings[] = {
    {"[A", kExtended, 0x48},   {"OA", kExtended, 0x48},    // up
    {"[B", kExtended, 0x50},   {"OB", kExtended, 0x50},    // down
    {"[C", kExtended, 0x4D},   {"OC", kExtended, 0x4D},    // right
    {"[D", kExtended, 0x4B},   {"OD", kExtended, 0x4B},    // left
    {"[H", kExtended, 0x47},   {"OH", kExtended, 0x47},    // home
    {"[1~", kExtended, 0x47},  {"[7~", kExtended, 0x47},   // home
    {"[F", kExtended, 0x4F},   {"OF", kExtended, 0x4F},    // end
    {"[4~", kExtended, 0x4F},  {"[8~", kExtended, 0x4F},   // end
    {"[2~", kExtended, 0x52},  {"[3~", kExtended, 0x53},   // insert, delete
    {"[5~", kExtended, 0x49},  {"[6~", kExtended, 0x51},   // page up, page down
    {"OP", kFunction, 0x3B},   {"OQ", kFunction, 0x3C},    // F1, F2
    {"OR", kFunction, 0x3D},   {"OS", kFunction, 0x3E},    // F3, F4
    {"[11~", kFunction, 0x3B}, {"[12~", kFunction, 0x3C},  // F1, F2 (VT220)
    {"[13~", kFunction, 0x3D}, {"[14~", kFunction, 0x3E},  // F3, F4 (VT220)
    {"[[A", kFunction, 0x3B},  {"[[B", kFunction, 0x3C},   // F1, F2 (Linux console)
    {"[[C", kFunction, 0x3D},  {"[[D", kFunction, 0x3E},   // F3, F4 (Linux console)
    {"[[E", kFunction, 0x3F},  {"[15~", kFunction, 0x3F},  // F5
    {"[17~", kFunction, 0x40}, {"[18~", kFunction, 0x41},  // F6, F7
    {"[19~", kFunction, 0x42}, {"[20~", kFunction, 0x43},  // F8, F9
    {"[21~", kFunction, 0x44},                             // F10
    {"[23~", kExtended, 0x85}, {"[24~", kExtended, 0x86},  // F11, F12
};

// A control sequence's modifier parameter ("ESC [ 1 ; 5 A" is Ctrl+Up) is dropped:
// "[1;5A" becomes "[A" and "[5;5~" becomes "[5~".
std::string_view WithoutModifier(std::string_view sequence, char* buffer, std::size_t size) {
  std::size_t semicolon = sequence.find(';');
  if (sequence.size() < 2 || sequence[0] != '[' || semicolon == std::string_view::npos) {
    return sequence;
  }
  std::string_view number = sequence.substr(1, semicolon - 1);
  char final = sequence.back();
  std::size_t length = 0;
  buffer[length++] = '[';
  if (final == '~' || number != "1") {
    for (char c : number) {
      if (length + 2 >= size) return sequence;
      buffer[length++] = c;
    }
  }
  buffer[length++] = final;
  return std::string_view(buffer, length);
}

}  // namespace

bool IsWholeKey(std::string_view bytes) {
  if (bytes.empty()) return false;
  unsigned char first = Byte(bytes, 0);
  if (first == static_cast<unsigned char>(kEscape)) {
    if (bytes.size() < 2) return false;
    if (bytes[1] == 'O') return bytes.size() >= 3;
    if (bytes[1] != '[') return true;
    if (bytes.size() < 3) return false;
    if (bytes[2] == '[') return bytes.size() >= 4;
    unsigned char last = Byte(bytes, bytes.size() - 1);
    // Parameter and intermediate bytes (0x20 to 0x3F) continue the sequence; anything else ends
    // it, a byte that does not belong in a sequence included.
    return bytes.size() > 2 && !(last >= 0x20 && last <= 0x3F);
  }
  std::size_t length = Utf8Length(first);
  if (bytes.size() >= length) return true;
  // A byte that cannot continue the character ends the key early.
  unsigned char last = Byte(bytes, bytes.size() - 1);
  return bytes.size() > 1 && (last & 0xC0) != 0x80;
}

KeyCodes TranslateKey(std::string_view bytes) {
  if (bytes.empty()) return {-1, -1};
  if (bytes[0] == kEscape) {
    char buffer[16];
    std::string_view sequence = WithoutModifier(bytes.substr(1), buffer, sizeof buffer);
    for (const Mapping& mapping : kMappings) {
      if (mapping.sequence == sequence) return {mapping.first, mapping.second};
    }
    return {27, -1};
  }
  int first = Byte(bytes, 0);
  if (first == kFunction || first == kExtended) {
    return {first, bytes.size() > 1 ? Byte(bytes, 1) : 0};
  }
  return {first, -1};
}

}  // namespace vestrane::terminal_keys

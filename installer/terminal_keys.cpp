// Terminal key sequences and their Windows console codes.
#include "terminal_keys.h"

#include <cstddef>  // std::size_t

namespace vestrane::terminal_keys {
namespace {

constexpr char escape = '\x1b';
constexpr int extended = 0xE0;      // the first code of cursor and editing keys
constexpr int function_key = 0x00;  // the first code of F1 to F10

unsigned char byte_at(std::string_view bytes, std::size_t i) {
  return static_cast<unsigned char>(bytes[i]);
}

// The length of a UTF-8 character that begins with lead, or 1 for any other byte.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// A key's two console codes.
struct key_mapping {
  std::string_view sequence;  // what follows ESC
  int first;
  int second;
};

// Cursor, editing and function keys as xterm, VT220 and the Linux console send them.
constexpr key_mapping mappings[] = {
    {"[A", extended, 0x48},       {"OA", extended, 0x48},        // up
    {"[B", extended, 0x50},       {"OB", extended, 0x50},        // down
    {"[C", extended, 0x4D},       {"OC", extended, 0x4D},        // right
    {"[D", extended, 0x4B},       {"OD", extended, 0x4B},        // left
    {"[H", extended, 0x47},       {"OH", extended, 0x47},        // home
    {"[1~", extended, 0x47},      {"[7~", extended, 0x47},       // home
    {"[F", extended, 0x4F},       {"OF", extended, 0x4F},        // end
    {"[4~", extended, 0x4F},      {"[8~", extended, 0x4F},       // end
    {"[2~", extended, 0x52},      {"[3~", extended, 0x53},       // insert, delete
    {"[5~", extended, 0x49},      {"[6~", extended, 0x51},       // page up, page down
    {"OP", function_key, 0x3B},   {"OQ", function_key, 0x3C},    // F1, F2
    {"OR", function_key, 0x3D},   {"OS", function_key, 0x3E},    // F3, F4
    {"[11~", function_key, 0x3B}, {"[12~", function_key, 0x3C},  // F1, F2 (VT220)
    {"[13~", function_key, 0x3D}, {"[14~", function_key, 0x3E},  // F3, F4 (VT220)
    {"[[A", function_key, 0x3B},  {"[[B", function_key, 0x3C},   // F1, F2 (Linux console)
    {"[[C", function_key, 0x3D},  {"[[D", function_key, 0x3E},   // F3, F4 (Linux console)
    {"[[E", function_key, 0x3F},  {"[15~", function_key, 0x3F},  // F5
    {"[17~", function_key, 0x40}, {"[18~", function_key, 0x41},  // F6, F7
    {"[19~", function_key, 0x42}, {"[20~", function_key, 0x43},  // F8, F9
    {"[21~", function_key, 0x44},                                // F10
    {"[23~", extended, 0x85},     {"[24~", extended, 0x86},      // F11, F12
};

// A control sequence's modifier parameter ("ESC [ 1 ; 5 A" is Ctrl+Up) is dropped:
// "[1;5A" becomes "[A" and "[5;5~" becomes "[5~".
std::string_view without_modifier(std::string_view sequence, char* buffer, std::size_t size) {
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

bool is_whole_key(std::string_view bytes) {
  if (bytes.empty()) return false;
  unsigned char first = byte_at(bytes, 0);
  if (first == static_cast<unsigned char>(escape)) {
    if (bytes.size() < 2) return false;
    if (bytes[1] == 'O') return bytes.size() >= 3;
    if (bytes[1] != '[') return true;
    if (bytes.size() < 3) return false;
    if (bytes[2] == '[') return bytes.size() >= 4;
    unsigned char last = byte_at(bytes, bytes.size() - 1);
    // Parameter and intermediate bytes (0x20 to 0x3F) continue the sequence; anything else ends
    // it, a byte that does not belong in a sequence included.
    return bytes.size() > 2 && !(last >= 0x20 && last <= 0x3F);
  }
  std::size_t length = utf8_length(first);
  if (bytes.size() >= length) return true;
  // A byte that cannot continue the character ends the key early.
  unsigned char last = byte_at(bytes, bytes.size() - 1);
  return bytes.size() > 1 && (last & 0xC0) != 0x80;
}

key_codes translate_key(std::string_view bytes) {
  if (bytes.empty()) return {-1, -1};
  if (bytes[0] == escape) {
    char buffer[16];
    std::string_view sequence = without_modifier(bytes.substr(1), buffer, sizeof buffer);
    for (const key_mapping& mapping : mappings) {
      if (mapping.sequence == sequence) return {mapping.first, mapping.second};
    }
    return {27, -1};
  }
  int first = byte_at(bytes, 0);
  if (first == function_key || first == extended) {
    return {first, bytes.size() > 1 ? byte_at(bytes, 1) : 0};
  }
  return {first, -1};
}

}  // namespace vestrane::terminal_keys

// Keys as a POSIX terminal sends them, and the codes a Windows console's _getch gives for them.
// Portable code, used by the POSIX platform layer and tested on every platform.
#ifndef VESTRANE_TERMINAL_KEYS_H
#define VESTRANE_TERMINAL_KEYS_H

#include <string_view>  // std::string_view

namespace vestrane::terminal_keys {

// Whether the bytes read so far are one whole key, so that no further byte belongs to it:
// a single plain byte; ESC followed by "[" and a control sequence up to its final byte (0x40 to
// 0x7E; "ESC [ [" takes one more byte, as the Linux console sends F1 to F5); ESC "O" and one
// byte; ESC and any other byte (Alt with a key); a UTF-8 character's lead byte and its
// continuation bytes. A lone ESC is not whole yet: the reader waits briefly for more.
bool is_whole_key(std::string_view bytes);

// The console codes of one key: first, then second when the key gives two codes (second is -1
// otherwise).
struct key_codes {
  int first;
  int second;
};

// Translates the bytes of one key, as far as they were read, into console codes. Cursor and
// editing keys give 0xE0 and their scan code (up arrow: 0xE0, 0x48); F1 to F10 give 0 and their
// scan code, F11 and F12 0xE0 and theirs; modifiers are not told apart. An escape sequence
// that is not known, and a lone ESC, give 27. Any other key gives its first byte; when that byte
// is 0 or 0xE0 (Ctrl+@, or a character whose encoding begins with 0xE0) its next byte, or 0,
// follows as second code, so that a reader of extended keys takes the key whole.
key_codes translate_key(std::string_view bytes);

}  // namespace vestrane::terminal_keys

#endif

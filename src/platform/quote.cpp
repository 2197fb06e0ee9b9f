/*
 * Puts strings in single quotes for display, with the bytes that do not print written as octal
 * escapes. Both quoting functions go through walk, which cuts the text into printable characters
 * and single other bytes and hands each to a callback that appends to the result. A name that can
 * stand bare is returned before that.
 */
#include "platform/detail/quote.h"

#include <cstddef>
#include <system_error>

namespace zeva {

namespace {

// The length of the valid UTF-8 sequence of a printable character at
// text[at] beyond ASCII, or 0 where there is none (a C1 control, an
// overlong form, a surrogate, a stray or cut byte).
std::size_t printable_sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(at);
  std::size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    if (lead == 0xC2) low = 0xA0;  // U+0080..U+009F are the C1 controls
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 80..9F would be overlong: E0 9F BF spells U+07FF, which two bytes hold.
    if (lead == 0xE0) low = 0xA0;
    // ED A0 would begin U+D800, the first surrogate.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    // F4 90 would begin U+110000, past the last code point.
    if (lead == 0xF4) high = 0x8F;
  }
  // The length is checked before the bytes after the lead are read.
  if (length == 0 || at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(at + k) < 0x80 || byte(at + k) > 0xBF) return 0;
  return length;
}

bool prints(unsigned char c) { return c >= 0x20 && c < 0x7F; }

void append_octal(std::string* out, unsigned char c) {
  // Three digits whatever the value, so a digit that follows cannot join the escape: 0x1B gives
  // \033.
  const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                         static_cast<char>('0' + (c & 7))};
  out->append(digits, sizeof digits);
}

// Calls plain(k, length) for each run of bytes that prints as itself and
// other(byte) for each byte that does not.
template <class Plain, class Other>
void walk(std::string_view text, Plain plain, Other other) {
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = c < 0x80 ? (prints(c) ? 1 : 0) : printable_sequence(text, at);
    if (length == 0) {
      other(c);
      // Only one byte is passed, so the rest of a broken sequence is judged afresh.
      ++at;
    } else {
      plain(at, length);
      at += length;
    }
  }
}

bool needs_no_quotes(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t at = 0; at < name.size();) {
    const char c = name[at];
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("-_./+,:@%=^~").find(c) != std::string_view::npos;
    if (safe) {
      ++at;
      continue;
    }
    const std::size_t length = static_cast<unsigned char>(c) >= 0x80 ? printable_sequence(name, at) : 0;
    if (length == 0) return false;
    at += length;
  }
  // A shell would expand a leading ~ to a home directory.
  return name[0] != '~';
}

}  // namespace

std::string quote_text(std::string_view text) {
  std::string shown(1, '\'');
  walk(
      text,
      [&](std::size_t at, std::size_t length) {
        // Escaped as \134 though it prints, so that a backslash in the result means an escape.
        if (text[at] == '\\')
          append_octal(&shown, '\\');
        else
          shown.append(text.substr(at, length));
      },
      [&](unsigned char c) { append_octal(&shown, c); });
  shown += '\'';
  return shown;
}

std::string quote_name(std::string_view name) {
  if (needs_no_quotes(name)) return std::string(name);
  std::string shown(1, '\'');
  walk(
      name,
      [&](std::size_t at, std::size_t length) {
        if (name[at] == '\'')
          shown += "'\\''";
        else
          shown.append(name.substr(at, length));
      },
      [&](unsigned char c) {
        // Closes the quotes, writes the byte in $'...' and opens them again: a, newline, b gives
        // 'a'$'\012''b'.
        shown += "'$'";
        append_octal(&shown, c);
        shown += "''";
      });
  shown += '\'';
  return shown;
}

std::string error_text(int error) { return std::generic_category().message(error); }

}  // namespace zeva

// Formatted reads of words and numbers from standard input or a text file.
//
// Every read skips leading white space. A number is the longest prefix of the
// text that is a valid number of its kind, and the character that ends it
// stays unread; a read that converts nothing leaves the text it looked at
// unread, however long, so the next read of the stream sees it again. Reads of
// standard input flush standard output first, so a prompt is always visible
// before the program waits. No read waits for text it does not need: only
// files that can seek are read ahead in blocks.
//
// A number's text is bounded: one that runs to kNumberTextLimit characters
// converts nothing (its first characters stay unread, as any failed
// number's do), so that no text can make a read keep more. A read that
// cannot have the memory for its look-ahead sees the end of its input. No
// read lets an exception out.
//
// The text kept for each stream lives in one table for the process. Reads of
// different streams may run at once on different threads; reads of one
// stream from several threads are each whole, as stdio's own calls are.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace zeva::detail {

// Longer than any number a program writes: the exact decimal expansion of
// every double, subnormals included, has fewer than 1100 characters.
inline constexpr std::size_t kNumberTextLimit = 4096;

enum scan_result {
  kScanEnd = -1,     // the input ended before anything but white space
  kScanNothing = 0,  // the text there is not a number of the kind asked for
  kScanDone = 1,     // a value was converted and stored
};

// "%<width>s": at most `width` characters up to the next white space; `word`
// holds width + 1 characters. The character after the word stays unread.
int scan_word(std::FILE* stream, char* word, int width);

// "%d": an optional sign and decimal digits. A number outside the range of int
// converts nothing.
int scan_int(std::FILE* stream, int* value);

// "%f" for a float, "%lf" for a double: what strtof and strtod accept (sign,
// decimal or hexadecimal fraction, exponent, inf, infinity, nan, nan(...)).
template <typename Real>
int scan_real(std::FILE* stream, Real* value);

// One character, or EOF.
int scan_char(std::FILE* stream);

// As fgets: at most len - 1 characters, up to and including a line end, then a
// terminator. Null when no character could be read.
char* scan_line(char* line, int len, std::FILE* stream);

// A source of whole lines for a stream: writes one line, its line end
// included, into *line; false at the end of the input.
using scan_line_source = bool (*)(void* context, std::string* line);

// From now on the reads of `stream` take their text from `source`, a line at
// a time as they need it, instead of from the stream itself (a line editor at
// a terminal hands the reads what was typed so). A null source gives the
// stream back.
void scan_lines_from(std::FILE* stream, scan_line_source source, void* context);

// Forgets the unread text kept for a stream; called before it is closed (a
// stream opened later at the same address starts afresh).
void scan_forget(std::FILE* stream);

}  // namespace zeva::detail

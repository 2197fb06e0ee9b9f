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
// A read takes its text through a reader, which keeps what it has taken
// from its stream and not yet used (a failed number leaves what it looked
// at for the next read). Standard input has one reader for the process,
// shared by every read of it; any other stream is read through a reader of
// the caller's own, and what it holds is gone with it. Reads of one reader
// from several threads are each whole, as stdio's own calls are.
#pragma once

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/detail/tunables.h"

namespace zeva::detail {

enum scan_result {
  kScanEnd = -1,     // the input ended before anything but white space
  kScanNothing = 0,  // the text there is not a number of the kind asked for
  kScanDone = 1,     // a value was converted and stored
};

// A source of whole lines for a reader: writes one line, its line end
// included, into *line; false at the end of the input.
using scan_line_source = bool (*)(void* context, std::string* line);

struct scan_reader {
  // With `blocks`, a stream that can seek (a regular file) is read ahead in
  // blocks of 64 KiB, text that is lost when the reader goes; any other
  // stream, and every one without `blocks`, is read a character at a time,
  // which takes nothing that a read does not look at.
  explicit scan_reader(std::FILE* stream, bool blocks = true);
  scan_reader(const scan_reader&) = delete;
  scan_reader& operator=(const scan_reader&) = delete;

  std::FILE* stream;
  bool blocks;
  std::mutex lock;
  std::string chars;                 // taken from the stream
  std::size_t next = 0;              // chars[next..] are still unread
  scan_line_source lines = nullptr;  // where the text comes from, if not the stream
  void* lines_context = nullptr;
  bool lines_ended = false;
};

// The reader of standard input.
scan_reader& stdin_reader();

// The number in the text as strtod reads it in the "C" locale, whatever
// locale the program has set (under one whose decimal point is a comma,
// strtod stops at the point: "1.5e400" would read as 1); *stop as strtod's.
double c_strtod(const char* text, char** stop);

// "%<width>s": at most `width` characters up to the next white space; `word`
// holds width + 1 characters. The character after the word stays unread.
// *length, unless null, is the word's length, which a NUL character in the
// text makes longer than the string's.
int scan_word(scan_reader& reader, char* word, int width, int* length = nullptr);

// "%d": an optional sign and decimal digits. A number outside the range of int
// converts nothing.
int scan_int(scan_reader& reader, int* value);

// "%f" for a float, "%lf" for a double: what strtof and strtod accept (sign,
// decimal or hexadecimal fraction, exponent, inf, infinity, nan, nan(...)).
template <typename Real>
int scan_real(scan_reader& reader, Real* value);

// `count` numbers into values[0..count), as that many reads of scan_real
// would take them, each when `whole` followed by white space or the end of
// the input, whose one character is taken (as scan_char takes it, whatever
// it is). One read, under one hold of the reader: it stops at the first
// number that cannot be read, with that read's result (kScanDone when every
// one was read) and *done the count stored before it. errno is 0 before
// each number, so that a read error leaves its own.
int scan_reals(scan_reader& reader, double* values, std::size_t count, bool whole, std::size_t* done);

// A text held in memory, read whole as one number exactly as scan_real reads
// it from a stream: kScanDone only when the number's text is all of `text`
// (no white space around it), else kScanNothing. `scratch` is a reader of no
// stream, scan_reader(nullptr, false), that the caller keeps from one text
// to the next, so that a table of numbers costs no allocation per number.
template <typename Real>
int scan_real_text(scan_reader& scratch, std::string_view text, Real* value);

// The decimal number that [begin, end) starts with, as from_chars reads it,
// which is how every read here reads one: the end of its text, or null for
// a text that is no decimal number (a sign '+', a hexadecimal number, an
// infinity, a NaN), a number beyond the range, or one that reaches
// kNumberTextLimit characters, all of which the other reads decide; *value
// is then unspecified.
template <typename Real>
const char* decimal_prefix(const char* begin, const char* end, Real* value);

// One character, or EOF.
int scan_char(scan_reader& reader);

// As fgets: at most len - 1 characters, up to and including a line end, then a
// terminator. Null when no character could be read.
char* scan_line(char* line, int len, scan_reader& reader);

// From now on the reads take their text from `source`, a line at a time as
// they need it, instead of from the stream itself (a line editor at a
// terminal hands the reads what was typed so). A null source gives the
// stream back.
void scan_lines_from(scan_reader& reader, scan_line_source source, void* context);

// Forgets the unread text a reader keeps (a test that points standard input
// elsewhere starts afresh).
void scan_forget(scan_reader& reader);

}  // namespace zeva::detail

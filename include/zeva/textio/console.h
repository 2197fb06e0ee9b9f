// Tested console and file primitives. They report failure through one flag
// (one for each thread, like errno): print_error raises it, and each
// primitive that can fail clears it first, so that afterwards it tells
// whether that very call failed.
#pragma once

#include <cstdio>

namespace zeva {

// Writes "\n" and the message, and raises the error flag.
void print_error(const char* message);

int get_error_flag();

// Prompted reads of standard input: the prompt is written as it stands, then
// one number is read ("%d", "%f", "%lf"). When nothing can be converted, or
// the input has ended, "Error: incorrect input" is reported, the text that
// stopped the read stays unread, and the value returned means nothing (0).
// A number's text is bounded: one of 4096 characters or more (a number ends
// far sooner; the exact decimal form of any double has fewer than 1100) is
// refused as text that is not a number, so no input can make a read keep
// more. The file reader's numbers have the same bound.
int input_int(const char* prompt);
float input_float(const char* prompt);
double input_double(const char* prompt);

// Opens a file with fopen's mode ("r" or "w"); null after "Error: incorrect
// file name (file not found)".
std::FILE* open_file(const char* path, const char* mode);

// Closes a file (std::fclose closes it as well); for null reports "Error:
// file is't open". Of the streams the library reads, only standard input
// keeps text from one read to the next (what a failed number leaves is the
// next read's); the library keeps nothing of any other stream once a call
// returns.
void close_file(std::FILE* file);

// close_file for a file that was written: 1 when all its text reached the
// file, 0 when the final flush or the close failed (a full disk).
int close_written_file(std::FILE* file);

// Reads a line of at most len - 1 characters (len up to 1023) into `line`, the
// line end kept, and returns `line`. Null after "Error: file is't open, it
// can't read" for a null file, "Error: incorrect length" for len outside
// 0..1023, and "Error: can't read file, it can't close" when no character
// could be read (always so for len 0 and 1, which leave room for none).
char* input_line_from_file(char* line, int len, std::FILE* file);

// After a reported failure, throws away one character of standard input and
// returns the flag; otherwise reads nothing and returns 0.
int skip_input_symbol();

}  // namespace zeva

// What the fuzz targets share: a scratch directory to work in, standard
// output sent where it cannot grow without bound, and small memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Once per process: makes a scratch directory the working directory, with the
// given files in it, sends standard output to a scratch file, and limits every
// allocation to a megabyte so that no input makes the program print for ages.
void set_up(const char* const* files, int count);

// Makes standard input read exactly these bytes.
void feed_stdin(const std::uint8_t* data, std::size_t size);

// Writes the bytes to a scratch file and returns its name.
std::string write_file(const char* name, const std::uint8_t* data, std::size_t size);

// Empties the captured standard output and returns what it held.
std::string take_output();

}  // namespace fuzz

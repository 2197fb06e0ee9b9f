/*
 * Gives fuzz inputs a confined place to run, with files, standard input and captured output in one
 * scratch directory. set_up must come first: it enters that directory and sends stdout to the file
 * that take_output reads back, and the other functions use relative names. feed_stdin goes through
 * write_file, and take_output empties the capture so that the outputs of successive calls do not
 * run together.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/detail/heap.h"
#include "platform/detail/scan.h"
#include "support/heap_seam.h"

namespace fuzz {

void set_up(const char* const* files, int count) {
  static bool done = false;
  if (done) return;
  done = true;
  char pattern[] = "/tmp/zeva-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
  // `files` alternates names and contents; an unpaired last entry is ignored.
  for (int k = 0; k + 1 < count; k += 2) std::ofstream(files[k], std::ios::binary) << files[k + 1];
  if (std::freopen(".stdout", "w+", stdout) == nullptr) std::abort();
  zeva::detail::heap_limit(1 << 20);
}

void feed_stdin(const std::uint8_t* data, std::size_t size) {
  write_file(".stdin", data, size);
  if (std::freopen(".stdin", "r", stdin) == nullptr) std::abort();
  zeva::detail::scan_forget(zeva::detail::stdin_reader());
}

std::string write_file(const char* name, const std::uint8_t* data, std::size_t size) {
  std::ofstream(name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return name;
}

std::string take_output() {
  (void)std::fflush(stdout);
  // After the flush, the position is the number of bytes written since the file was last reopened.
  const long size = std::ftell(stdout);
  if (size < 0) std::abort();
  std::string text(static_cast<std::size_t>(size), '\0');
  std::rewind(stdout);
  text.resize(std::fread(text.data(), 1, text.size(), stdout));
  if (std::freopen(".stdout", "w+", stdout) == nullptr) std::abort();
  return text;
}

}  // namespace fuzz

// The small files of the system (/proc, /sys), read whole into a buffer of
// the caller's: no allocation, no stdio.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>

namespace zeva::detail {

// Up to size − 1 bytes of the file at `path` into `text`; how many were
// read, 0 where it cannot be opened or read.
inline std::size_t read_system_file(const char* path, char* text, std::size_t size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t got = read(fd, text, size - 1);
  close(fd);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

}  // namespace zeva::detail

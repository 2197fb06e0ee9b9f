#include "platform/detail/memory_limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/detail/system_file.h"

namespace zeva::detail {

namespace {

// The first numbers of a small file of the system's (up to `most`), read
// with no allocation; how many were read.
int read_numbers(const char* path, double* numbers, int most) {
  char text[512];
  const std::size_t got = read_system_file(path, text, sizeof text);
  const char* at = text;
  const char* end = text + got;
  int count = 0;
  while (count < most) {
    while (at < end && (*at == ' ' || *at == '\n')) ++at;
    unsigned long long value = 0;
    const auto [stop, error] = std::from_chars(at, end, value);
    if (error != std::errc()) break;
    numbers[count++] = static_cast<double>(value);
    at = stop;
  }
  return count;
}

// The control group's path of the process for the memory controller, from
// /proc/self/cgroup: the line "0::PATH" of cgroup v2, or "N:memory:PATH" of
// v1 (with *v1 set); empty where there is none.
std::string memory_group(bool* v1) {
  char text[4096];
  const std::string_view all(text, read_system_file("/proc/self/cgroup", text, sizeof text));
  std::string_view unified;
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = std::min(all.find('\n', start), all.size());
    const std::string_view line = all.substr(start, end - start);
    start = end + 1;
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (controllers == "memory") {
      *v1 = true;
      return std::string(path);
    }
    if (line.substr(0, first) == "0" && controllers.empty()) unified = path;
  }
  *v1 = false;
  return std::string(unified);
}

// What the control group's limit leaves, in the group's own folder or, in
// a container that shows its own group as the root, there.
double left_in_group() {
  // The paths are short, but no allocation may let an exception out: where
  // not even they can be had, nothing more can.
  try {
    bool v1 = false;
    const std::string group = memory_group(&v1);
    const std::string root = v1 ? "/sys/fs/cgroup/memory" : "/sys/fs/cgroup";
    const char* limit_file = v1 ? "/memory.limit_in_bytes" : "/memory.max";
    const char* usage_file = v1 ? "/memory.usage_in_bytes" : "/memory.current";
    for (const std::string& folder : {root + group, root}) {
      double most = 0;
      double current = 0;
      // "max" where there is no limit, which reads as no number.
      if (read_numbers((folder + limit_file).c_str(), &most, 1) == 1 &&
          read_numbers((folder + usage_file).c_str(), &current, 1) == 1)
        return std::max(0.0, most - current);
    }
    return HUGE_VAL;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// What a limit of the process leaves beside what it counts as in use.
double left_under(int resource, double in_use) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return HUGE_VAL;
  return std::max(0.0, static_cast<double>(limit.rlim_cur) - in_use);
}

}  // namespace

double memory_headroom(double reserved) {
  double headroom = HUGE_VAL;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page > 0) headroom = static_cast<double>(pages) * static_cast<double>(page);
  // statm: the address space, the resident set, shared, text, library,
  // data and stack, in pages.
  double statm[6] = {};
  if (page > 0 && read_numbers("/proc/self/statm", statm, 6) == 6) {
    headroom = std::min(headroom, left_under(RLIMIT_AS, statm[0] * static_cast<double>(page) + reserved));
    headroom = std::min(headroom, left_under(RLIMIT_DATA, statm[5] * static_cast<double>(page)));
  }
  return std::min(headroom, left_in_group());
}

}  // namespace zeva::detail

// How many processors a new team may take, from the system's load: kept
// apart from the team, so that the tests link a seam of their own in its
// place and run real teams whatever the machine is doing.
#include <algorithm>
#include <charconv>
#include <system_error>
#include <thread>

#include "platform/detail/system_file.h"
#include "platform/detail/team.h"

namespace zeva::detail {

namespace {

// The tasks the system runs at this moment besides the caller, as the
// kernel counts them ("running/total", the fourth field of /proc/loadavg);
// 0 where that cannot be read.
int others_running() {
  char text[256];
  const std::size_t got = read_system_file("/proc/loadavg", text, sizeof text);
  if (got == 0) return 0;
  const char* at = text;
  const char* end = text + got;
  for (int field = 0; field < 3; ++field) {
    at = std::find(at, end, ' ');
    if (at == end) return 0;
    ++at;
  }
  int running = 0;
  const auto [stop, error] = std::from_chars(at, end, running);
  if (error != std::errc() || stop == end || *stop != '/') return 0;
  return running > 1 ? running - 1 : 0;
}

}  // namespace

int team_size_for(int wanted) {
  const unsigned online = std::thread::hardware_concurrency();
  if (online > 0) wanted = std::min(wanted, static_cast<int>(online) - others_running());
  return std::clamp(wanted, 1, kMostParts);
}

}  // namespace zeva::detail

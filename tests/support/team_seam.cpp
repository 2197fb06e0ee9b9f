/*
 * Grants each team the size it asks for, within a limit, and keeps the largest grant in an atomic,
 * so that teams may ask from several threads without a lock.
 */
#include "support/team_seam.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/detail/team.h"

namespace zeva::detail {
namespace {

std::atomic<int> fixed_size{0};
std::atomic<int> largest{1};

}  // namespace

int team_size_for(int wanted) {
  const int fixed = fixed_size.load();
  const int most = fixed > 0 ? fixed : std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
  const int size = std::clamp(std::min(wanted, most), 1, kMostParts);
  int seen = largest.load();
  // A failed exchange reloads seen, so the loop also ends once another thread has recorded this
  // size or more.
  while (seen < size && !largest.compare_exchange_weak(seen, size)) {
  }
  return size;
}

void team_fix_size(int size) { fixed_size = size < 0 ? 0 : size; }

int largest_team() { return largest.load(); }

}  // namespace zeva::detail

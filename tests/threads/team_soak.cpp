// Thousands of team computations of every kind, one after another, each on a
// team of every processor online whatever the load: a wait that misses its
// wake leaves a computation that never returns. A watchdog ends the run
// with the computation that stopped, and every answer must be the one a
// single thread gives.
//
// team_soak [rounds]: each round runs each kind once at a size from 130 to
// 600 rows (1000 rounds: about a minute).

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <zeva/elimination/inverse.h>
#include <zeva/elimination/stepped.h>
#include "support/capture.h"
#include "support/matrix_kinds.h"
#include "support/team_seam.h"

namespace {

using bits = std::vector<unsigned long long>;

struct Kind {
  const char* name;
  bits (*compute)(const std::vector<double>& a, int n);
  bool singular;  // on a matrix whose last row is its first
};

bits inverse_bits(double* inverse, int n) {
  const test::Owned owned(inverse);
  return owned == nullptr ? bits() : test::value_bits(owned.get(), n * n);
}

const Kind kKinds[] = {
    // The exact verdict's modular elimination, then the pivoted inverse.
    {"the inverse",
     [](const std::vector<double>& a, int n) {
       std::vector<double> copy = a;
       return inverse_bits(zeva::matrix_zeva(copy.data(), n, n), n);
     },
     false},
    // The verdict's elimination to its kernel vector, and the lifting.
    {"the inverse of a singular matrix",
     [](const std::vector<double>& a, int n) {
       std::vector<double> copy = a;
       return inverse_bits(zeva::matrix_zeva(copy.data(), n, n), n);
     },
     true},
    {"the exact inverse",
     [](const std::vector<double>& a, int n) {
       return inverse_bits(zeva::matrix_zeva_exact(a.data(), n, n), n);
     },
     false},
    {"the stepped form",
     [](const std::vector<double>& a, int n) {
       std::vector<double> copy = a;
       zeva::matrix_stup(copy.data(), n, n);
       return test::value_bits(copy.data(), n * n);
     },
     false},
};

constexpr int kSizes[] = {130, 160, 200, 257, 320, 400, 500, 600};

// What is running now, for the watchdog; moved on by each computation.
std::atomic<int> running_kind{0};
std::atomic<int> running_rows{0};
std::atomic<long long> done{0};

[[noreturn]] void watchdog(int seconds) {
  long long seen = -1;
  auto since = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long long now_done = done.load();
    const auto now = std::chrono::steady_clock::now();
    if (now_done != seen) {
      seen = now_done;
      since = now;
    } else if (now - since > std::chrono::seconds(seconds)) {
      (void)std::fprintf(stderr,
                         "team_soak: %s at %d rows has not returned in %d s, after %lld computations\n",
                         kKinds[running_kind.load()].name, running_rows.load(), seconds, now_done);
      std::_Exit(2);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? static_cast<int>(std::strtol(argv[1], nullptr, 10)) : 1000;
  // Far longer than any computation here takes on a team, or alone.
  std::thread(watchdog, 60).detach();

  std::vector<std::vector<double>> matrices[2];
  std::vector<bits> expected[std::size(kKinds)];
  zeva::detail::team_fix_size(1);
  for (int s = 0; s < static_cast<int>(std::size(kSizes)); ++s) {
    const int n = kSizes[s];
    std::vector<double> a = test::kind_matrix(test::matrix_kind::kDoubleUniform, n, s);
    matrices[0].push_back(a);
    std::copy_n(a.begin(), n, a.end() - n);
    matrices[1].push_back(a);
  }
  // The singular matrices' refusals go to standard output; only bits count.
  const auto answer = [&](int kind, int s) {
    // The processors fall idle, as between the calls of a program that does
    // other work: a team then starts on processors that wake slowly, and its
    // waits sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    running_kind = kind;
    running_rows = kSizes[s];
    bits result = kKinds[kind].compute(matrices[kKinds[kind].singular ? 1 : 0][s], kSizes[s]);
    ++done;
    return result;
  };
  for (int kind = 0; kind < static_cast<int>(std::size(kKinds)); ++kind)
    for (int s = 0; s < static_cast<int>(std::size(kSizes)); ++s) expected[kind].push_back(answer(kind, s));

  const int online = static_cast<int>(std::thread::hardware_concurrency());
  const int team = online < 2 ? 2 : online;
  zeva::detail::team_fix_size(team);
  int wrong = 0;
  for (int round = 0; round < rounds; ++round)
    for (int kind = 0; kind < static_cast<int>(std::size(kKinds)); ++kind) {
      const int s = (round + kind) % static_cast<int>(std::size(kSizes));
      if (answer(kind, s) != expected[kind][s]) {
        (void)std::fprintf(stderr, "team_soak: %s at %d rows differs from one thread's\n", kKinds[kind].name,
                           kSizes[s]);
        ++wrong;
      }
    }
  if (zeva::detail::largest_team() < team) {
    (void)std::fprintf(stderr, "team_soak: the largest team had %d members, not %d\n",
                       zeva::detail::largest_team(), team);
    return 1;
  }
  (void)std::fprintf(stderr, "team_soak: %lld computations on teams of %d, %d wrong\n", done.load(), team,
                     wrong);
  return wrong == 0 ? 0 : 1;
}

// The library called from several threads at once, each on its own data, as
// a program that embeds it does: every answer must be the one-thread answer,
// and every message must reach standard output whole.

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <zeva/elimination/determinant.h>
#include <zeva/elimination/inverse.h>
#include <zeva/elimination/stepped.h>
#include <zeva/textio/console.h>
#include <zeva/textio/matrix_text.h>
#include "platform/detail/scan.h"
#include "platform/detail/team.h"
#include "support/capture.h"
#include "support/dialogue.h"
#include "support/matrix_kinds.h"
#include "support/team_seam.h"

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 12;

struct Job {
  int n;
  std::vector<double> rows;
};

// What one call of each operation gave: the inverse and the exact inverse
// (empty for none), the determinant, the rank and the stepped form.
struct Answer {
  std::vector<unsigned long long> inverse;
  std::vector<unsigned long long> exact;
  unsigned long long det = 0;
  int rank = 0;
  std::vector<unsigned long long> stepped;
  bool operator==(const Answer&) const = default;
};

Answer answer(const Job& job) {
  Answer a;
  std::vector<double> matr = job.rows;
  test::Owned inverse(zeva::matrix_zeva(matr.data(), job.n, job.n));
  if (inverse != nullptr) a.inverse = test::value_bits(inverse.get(), job.n * job.n);
  test::Owned exact(zeva::matrix_zeva_exact(job.rows.data(), job.n, job.n));
  if (exact != nullptr) a.exact = test::value_bits(exact.get(), job.n * job.n);
  a.det = job.n <= 9 ? test::value_bits(zeva::matrix_det(matr.data(), job.n, job.n)) : 0;
  std::vector<double> stepped = job.rows;
  zeva::matrix_stup(stepped.data(), job.n, job.n);
  a.stepped = test::value_bits(stepped.data(), job.n * job.n);
  std::vector<double> ranked = job.rows;
  a.rank = zeva::matrix_rang(ranked.data(), job.n, job.n);
  return a;
}

// Regular and singular small integers, below 9 rows and from 9 to 12 rows,
// where the determinant's test goes through its proof; distinct for each
// thread.
std::vector<Job> jobs_of(int thread) {
  std::vector<Job> jobs;
  for (int n = 3; n <= 12; ++n)
    for (const auto kind : {test::matrix_kind::kIntSmall, test::matrix_kind::kIntSingular})
      jobs.push_back({n, test::kind_matrix(kind, n, thread)});
  return jobs;
}

std::string matrix_file(int thread) {
  std::string text = "30 30\n";
  for (int k = 0; k < 900; ++k) text += std::to_string((k * 7 + thread * 13) % 19 - 9) + ".25 ";
  return text;
}

TEST(Threads, GiveTheOneThreadAnswers) {
  std::vector<std::vector<Job>> jobs;
  std::vector<std::vector<Answer>> expected(kThreads);
  std::vector<std::unique_ptr<test::TempFile>> files;
  std::vector<std::vector<double>> file_elements(kThreads);
  int singular = 0;
  for (int t = 0; t < kThreads; ++t) {
    jobs.push_back(jobs_of(t));
    files.push_back(std::make_unique<test::TempFile>(matrix_file(t)));
  }
  // The one-thread answers, and the messages they print.
  const std::string alone = test::capture_stdout([&] {
    for (int t = 0; t < kThreads; ++t) {
      for (const Job& job : jobs[t]) expected[t].push_back(answer(job));
      int n = 0;
      int m = 0;
      test::Owned matr(zeva::input_matrix_from_file(&n, &m, files[t]->path()));
      file_elements[t] = test::elements(matr.get(), n * m);
    }
  });
  // Each singular matrix is refused twice: by the inverse and the exact one.
  const std::string& refusal = test::dialogue::singular;
  const std::string exact_refusal = "\nError in matrix_zeva_exact: detMatr=0 (matrix is vyrogdennaya)";
  const auto count = [](const std::string& text, const std::string& message) {
    int found = 0;
    for (std::size_t at = text.find(message); at != std::string::npos; at = text.find(message, at + 1))
      ++found;
    return found;
  };
  singular = count(alone, refusal);
  ASSERT_GT(singular, 0);
  ASSERT_EQ(count(alone, exact_refusal), singular);
  const std::size_t refusals = refusal.size() + exact_refusal.size();
  ASSERT_EQ(alone.size(), singular * refusals);
  for (int t = 0; t < kThreads; ++t) ASSERT_EQ(file_elements[t].size(), 900U);

  std::atomic<int> wrong{0};
  const std::string together = test::capture_stdout([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int round = 0; round < kRounds; ++round) {
          for (std::size_t k = 0; k < jobs[t].size(); ++k)
            if (!(answer(jobs[t][k]) == expected[t][k])) ++wrong;
          int n = 0;
          int m = 0;
          test::Owned matr(zeva::input_matrix_from_file(&n, &m, files[t]->path()));
          if (matr == nullptr || n != 30 || m != 30 || test::elements(matr.get(), 900) != file_elements[t])
            ++wrong;
        }
      });
    for (std::thread& thread : threads) thread.join();
  });
  EXPECT_EQ(wrong.load(), 0);
  // Messages of different threads meet only between messages.
  std::string rest = together;
  for (const std::string* message : {&exact_refusal, &refusal})
    for (std::size_t at = rest.find(*message); at != std::string::npos; at = rest.find(*message))
      rest.erase(at, message->size());
  EXPECT_EQ(rest, "");
  EXPECT_EQ(together.size(), static_cast<std::size_t>(kRounds) * singular * refusals);
}

// Threads sharing one reader of a stream: each read takes a whole number,
// none is read twice or lost, as with stdio's own calls on a shared stream.
TEST(Threads, SharingOneStreamReadWholeNumbers) {
  constexpr int kNumbers = 20000;
  std::string text;
  for (int k = 1; k <= kNumbers; ++k) text += std::to_string(k) + (k % 7 == 0 ? "\n" : " ");
  test::TempFile file(text);
  std::FILE* stream = std::fopen(file.path(), "r");
  ASSERT_NE(stream, nullptr);
  zeva::detail::scan_reader reader(stream);
  std::vector<std::vector<int>> read(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      int value = 0;
      while (zeva::detail::scan_int(reader, &value) == zeva::detail::kScanDone) read[t].push_back(value);
    });
  for (std::thread& thread : threads) thread.join();
  zeva::close_file(stream);
  std::vector<int> all;
  for (const std::vector<int>& part : read) {
    EXPECT_TRUE(std::is_sorted(part.begin(), part.end()));
    all.insert(all.end(), part.begin(), part.end());
  }
  std::sort(all.begin(), all.end());
  std::vector<int> expected(kNumbers);
  for (int k = 0; k < kNumbers; ++k) expected[k] = k + 1;
  EXPECT_EQ(all, expected);
}

// Large inverses, the elimination's and the exact one, run on teams of
// threads of their own; several at once, from several threads, each gives
// its one-thread bits, and a singular one its refusal.
TEST(Threads, LargeInversesAtOnceGiveTheOneThreadAnswers) {
  constexpr int kRows = 150;
  std::vector<std::vector<double>> matrices;
  for (int t = 0; t < kThreads; ++t) {
    std::vector<double> a = test::kind_matrix(test::matrix_kind::kDoubleUniform, kRows, t);
    if (t == kThreads - 1) std::copy_n(a.begin(), kRows, a.end() - kRows);  // the last row the first
    matrices.push_back(a);
  }
  struct Operation {
    double* (*inverse)(double* matr, int n, int m);
    std::string singular;
  };
  const Operation operations[] = {
      {zeva::matrix_zeva, test::dialogue::singular},
      {[](double* matr, int n, int m) { return zeva::matrix_zeva_exact(matr, n, m); },
       "\nError in matrix_zeva_exact: detMatr=0 (matrix is vyrogdennaya)"}};
  for (const Operation& operation : operations) {
    std::vector<std::vector<unsigned long long>> expected;
    const auto bits_of = [&](std::vector<double>& a) {
      test::Owned inverse(operation.inverse(a.data(), kRows, kRows));
      return inverse == nullptr ? std::vector<unsigned long long>()
                                : test::value_bits(inverse.get(), kRows * kRows);
    };
    const std::string alone = test::capture_stdout([&] {
      for (std::vector<double>& a : matrices) expected.push_back(bits_of(a));
    });
    ASSERT_EQ(alone, operation.singular);
    std::atomic<int> wrong{0};
    const std::string together = test::capture_stdout([&] {
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
          for (int round = 0; round < 3; ++round)
            if (bits_of(matrices[t]) != expected[t]) ++wrong;
        });
      for (std::thread& thread : threads) thread.join();
    });
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(together, alone + alone + alone);
  }
  // A test of the team that ran none tests nothing.
  ASSERT_GT(zeva::detail::largest_team(), 1) << "every inverse ran on one thread";
}

// The inverses as written, whose fractions run on a team of their own
// from 32 rows on: several at once give the answers each gives alone, as
// doubles and as fractions, and a singular one its refusal.
TEST(Threads, InversesAsWrittenAtOnceGiveTheOneThreadAnswers) {
  constexpr int kRows = 40;
  std::vector<std::vector<std::string>> texts(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    std::vector<double> a = test::kind_matrix(test::matrix_kind::kDoubleUniform, kRows, t);
    for (int k = 0; k < kRows * kRows; ++k)
      texts[t].push_back(std::to_string(static_cast<int>(a[k] * 1000) % 1000 / 100.0));
    if (t == kThreads - 1) std::copy_n(texts[t].begin(), kRows, texts[t].end() - kRows);
  }
  const auto answer = [&](int t) {
    std::vector<const char*> pointers;
    for (const std::string& text : texts[t]) pointers.push_back(text.c_str());
    std::string result;
    test::Owned inverse(zeva::matrix_zeva_as_written(pointers.data(), kRows, kRows));
    if (inverse != nullptr)
      for (const unsigned long long bits : test::value_bits(inverse.get(), kRows * kRows))
        result += std::to_string(bits) + " ";
    char** fractions = zeva::matrix_zeva_fractions(pointers.data(), kRows, kRows);
    for (int k = 0; fractions != nullptr && k < kRows * kRows; ++k) result += std::string(fractions[k]) + " ";
    std::free(fractions);
    return result;
  };
  std::vector<std::string> expected;
  const std::string alone = test::capture_stdout([&] {
    for (int t = 0; t < kThreads; ++t) expected.push_back(answer(t));
  });
  ASSERT_EQ(alone,
            "\nError in matrix_zeva_as_written: detMatr=0 (matrix is vyrogdennaya)"
            "\nError in matrix_zeva_fractions: detMatr=0 (matrix is vyrogdennaya)");
  std::atomic<int> wrong{0};
  const std::string together = test::capture_stdout([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        if (answer(t) != expected[t]) ++wrong;
      });
    for (std::thread& thread : threads) thread.join();
  });
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(together, alone);
  ASSERT_GT(zeva::detail::largest_team(), 1) << "every inverse ran on one thread";
}

// The waits of a computation turn brief only where the member that arrives
// last at a meeting, with the other asleep there, lost its processor to
// another task since it last asked: a member late on its own (asleep for a
// fifth of a second) leaves them long; one that shares its processor with
// a busy thread, and keeps computing beside it, makes them brief. Each
// case meets twice, since the first time only counts.
TEST(Threads, OnlyAMemberThatLostItsProcessorMakesTheWaitsBrief) {
  const auto involuntary = [] {
    rusage usage{};
    (void)getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
  };
  // Two meetings of two members, the second of them late by `late` each
  // time; the involuntary switches of the late one between its meetings.
  const auto meet = [&](auto late, long* switches) {
    zeva::detail::team_barrier barrier(2);
    zeva::detail::processor_watch watches[2];
    std::thread waiter([&] {
      const zeva::detail::team_member member{0, 2, &barrier, &watches[0]};
      member.sync();
      member.sync();
    });
    const zeva::detail::team_member member{1, 2, &barrier, &watches[1]};
    late();
    member.sync();
    const long before = involuntary();
    late();
    member.sync();
    *switches = involuntary() - before;
    waiter.join();
    return barrier.signal()->spins();
  };
  long switches = 0;
  const int asleep = meet([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }, &switches);
  // Another test's thread may have taken its processor as it woke.
  if (switches == 0) {
    EXPECT_EQ(asleep, zeva::detail::kSpins);
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int cpu = 0;
  while (!CPU_ISSET(cpu, &allowed)) ++cpu;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    (void)sched_setaffinity(0, sizeof one, &one);
    while (!stop.load(std::memory_order_relaxed)) {
    }
  });
  int beside = 0;
  std::thread late_one([&] {
    (void)sched_setaffinity(0, sizeof one, &one);
    beside = meet(
        [] {
          const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
          while (std::chrono::steady_clock::now() < end) {
          }
        },
        &switches);
  });
  late_one.join();
  stop.store(true);
  busy.join();
  EXPECT_GT(switches, 0) << "the busy thread never took the processor";
  EXPECT_EQ(beside, zeva::detail::kBusySpins);
}

// A member whose processors another task keeps busy leaves the processor
// it is on, once, when the team's waits have slept: two spinning threads,
// one on each of two processors, and a third thread that may run on either,
// so that it shares whichever it is on. Before any wait has slept, the
// watch leaves it where it is.
TEST(Threads, AMemberBesideABusyTaskLeavesItsProcessor) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  if (cpus.size() < 2) GTEST_SKIP() << "too few processors";
  const auto on = [](std::initializer_list<int> list) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : list) CPU_SET(cpu, &set);
    (void)sched_setaffinity(0, sizeof set, &set);
  };
  const auto processors = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    (void)sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
  };
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (const int cpu : cpus)
    busy.emplace_back([&, cpu] {
      on({cpu});
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  int before_sleep = 0;
  int after = 0;
  std::thread member([&] {
    on({cpus[0], cpus[1]});
    zeva::detail::team_signal signal;
    zeva::detail::processor_watch watch;
    const auto meetings_for = [&](std::chrono::milliseconds time) {
      const auto end = std::chrono::steady_clock::now() + time;
      while (std::chrono::steady_clock::now() < end && processors() == 2) watch.at_meeting(signal);
    };
    meetings_for(std::chrono::milliseconds(300));
    before_sleep = processors();
    signal.slept();
    meetings_for(std::chrono::seconds(10));
    after = processors();
  });
  member.join();
  stop.store(true);
  for (std::thread& thread : busy) thread.join();
  EXPECT_EQ(before_sleep, 2);
  EXPECT_EQ(after, 1);
}

// When the system starts fewer threads than a large inverse asks for (a
// team of 12 at 200 rows, its stepped form in 6 parts), the inverse runs on
// those it has. A child process that can start two more threads at most
// inverts the matrix, and its bits are this process's.
TEST(Threads, FewerThreadsThanAskedGiveTheSameInverse) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers map memory of their own as they go";
#else
  constexpr int kRows = 200;
  const std::vector<double> a = test::kind_matrix(test::matrix_kind::kDoubleUniform, kRows, 5);
  std::vector<double> matr = a;
  test::Owned inverse(zeva::matrix_zeva(matr.data(), kRows, kRows));
  ASSERT_NE(inverse, nullptr);
  const std::vector<unsigned long long> expected = test::value_bits(inverse.get(), kRows * kRows);
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(channel[0]);
    // Room for the inverse's memory and a few thread stacks besides those
    // the C library keeps for reuse; threads are started until no more
    // start, and all but two of them are kept waiting while the inverse
    // runs, so that it can start two at most.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit stack{};
    (void)getrlimit(RLIMIT_STACK, &stack);
    const rlim_t stack_size = stack.rlim_cur == RLIM_INFINITY ? rlim_t{8} << 20 : stack.rlim_cur;
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                        (rlim_t{8} << 20) + stack_size * 3;
    const rlimit limit{room, room};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    // Probe k ends once `ending` is k or below.
    std::atomic<int> ending{64};
    std::vector<std::thread> probes;
    try {
      while (probes.size() < 64) {
        const int index = static_cast<int>(probes.size());
        probes.emplace_back([&ending, index] {
          for (int now = ending.load(); now > index; now = ending.load()) ending.wait(now);
        });
      }
    } catch (const std::exception&) {
    }
    const auto end_from = [&](int first) {
      ending = first;
      ending.notify_all();
      for (auto k = static_cast<std::size_t>(first); k < probes.size(); ++k) probes[k].join();
      probes.resize(static_cast<std::size_t>(first));
    };
    const int started = static_cast<int>(probes.size());
    end_from(std::max(0, started - 2));
    std::vector<double> copy = a;
    double* got = zeva::matrix_zeva(copy.data(), kRows, kRows);
    std::vector<unsigned long long> bits;
    if (got != nullptr) bits = test::value_bits(got, kRows * kRows);
    std::free(got);
    end_from(0);
    const auto put = [&](const void* data, std::size_t size) {
      for (std::size_t at = 0; at < size;) {
        const ssize_t wrote = write(channel[1], static_cast<const char*>(data) + at, size - at);
        if (wrote <= 0) _exit(3);
        at += static_cast<std::size_t>(wrote);
      }
    };
    put(&started, sizeof started);
    put(bits.data(), bits.size() * sizeof(unsigned long long));
    _exit(0);
  }
  close(channel[1]);
  const std::string said = test::read_all(channel[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  int started = 0;
  ASSERT_GE(said.size(), sizeof started);
  std::memcpy(&started, said.data(), sizeof started);
  // The limit stopped the threads, or the test tests nothing.
  ASSERT_LT(started, 64);
  std::vector<unsigned long long> bits((said.size() - sizeof started) / sizeof(unsigned long long));
  std::memcpy(bits.data(), said.data() + sizeof started, bits.size() * sizeof(unsigned long long));
  EXPECT_EQ(bits, expected);
#endif
}

}  // namespace

// How much memory the process may still take, by every limit it is under.
#pragma once

namespace zeva::detail {

// The bytes this process may still take: the least of the machine's
// physical memory, what its limits on the address space and the data
// segment leave beside what it uses (RLIMIT_AS, RLIMIT_DATA; the address
// space less `reserved`, which the caller is about to reserve besides), and
// what its control group's limit leaves (memory.max less memory.current, or
// cgroup v1's limit_in_bytes less usage_in_bytes); infinity where none can
// be read.
double memory_headroom(double reserved = 0);

}  // namespace zeva::detail

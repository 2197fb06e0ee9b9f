// The numbers the program and its library are tuned by, in one place: what
// each one trades. None of them changes a result bit.
#pragma once

#include <cstddef>

namespace zeva::detail {

// Teams of threads (team.h). An elimination of n rows takes a team from
// kTeamRows rows on, where the work of a column outweighs the parts'
// meeting, and at most one part for each kRowsPerPart rows.
inline constexpr int kTeamRows = 128;
inline constexpr int kRowsPerPart = 16;
// The most parts a team has.
inline constexpr int kMostParts = 64;
// How long a wait spins before it sleeps: about a millisecond of pauses.
// A thread put to sleep and woken again costs a tenth of that and more,
// and most waits of an elimination are far shorter.
inline constexpr int kSpins = 40000;
// A member late for a meeting that ran less than this share of the time
// since it last asked makes the team's waits brief (team.h).
inline constexpr double kLostShare = 0.9;
// How long the waits of a team spin once one of them has slept: about the
// cost of a sleep and a wake.
inline constexpr int kBusySpins = 1000;

// The stepped form of an n x m matrix takes a team once n·m reaches
// kSteppedTeamElements, at most one part for each kSteppedColumnsPerPart
// columns.
inline constexpr long long kSteppedTeamElements = 1LL << 16;
inline constexpr int kSteppedColumnsPerPart = 64;

// The pivoted inverse takes its columns in blocks of kPivotedBlock, and
// within a block in panels of kPivotedPanel. The pivots of a panel are
// chosen in its own columns; then the rest of its block in every row
// receives the panel's pivot rows in one pass. Once a block's pivots are
// all chosen, every row receives its pivot rows beyond the block, by strips
// kept in registers through all of them, in slices of kPivotedSlice
// columns, whose pivot rows stay in the second cache level while every row
// passes over them. A larger block reads and writes the rows fewer times,
// but its own columns take longer to eliminate.
inline constexpr int kPivotedBlock = 64;
inline constexpr int kPivotedPanel = 8;
inline constexpr int kPivotedSlice = 512;

// The exact verdict (exact_verdict.h) works on the stack up to
// kVerdictStackRows rows, the largest matrix the determinant itself takes;
// beyond, it eliminates modulo 2^31 - 1 to the last column and keeps the
// rows for the lifting, which a small matrix never needs.
inline constexpr int kVerdictStackRows = 12;
// Beyond, it first eliminates without exchanges modulo 2^19 - 1 in doubles
// (unpivoted_residues.h), in blocks of kVerdictBlock columns: at most 64,
// so that a block's sums stay exact.
inline constexpr int kVerdictBlock = 64;

// The lifting of a kernel vector (kernel_lift.h) tries to make its
// solution rational after kLiftFirstDigits digits, then each time a
// kLiftCheckShare-th more: a kernel vector found between two tries waits for
// at most that share of its digits, and the tries, each a reconstruction of
// GMP's, cost little beside the digits.
inline constexpr int kLiftFirstDigits = 8;
inline constexpr int kLiftCheckShare = 4;

// The enclosure of an inverse (enclosure.h) works on blocks of
// kEnclosureBlockRows rows, handed out one by one to a team's members. Its
// plain products take the columns in tiles of kEnclosureProductTile and its
// residuals in tiles of kEnclosureResidualTile, so that a tile of each
// block's sums stays in the first cache level; its products in vectors take
// kEnclosureProductRows rows a task, and its largest elements of each
// column kEnclosureColumnPanel columns a task. Its carried residual takes
// kEnclosureCarriedRows rows a task; in vectors, it takes the columns in
// tiles of kEnclosureCarriedTile, which every group of the task's rows reads
// from the second cache level (a 1000-row tile is 256 KB).
inline constexpr int kEnclosureBlockRows = 4;
inline constexpr int kEnclosureProductTile = 256;
inline constexpr int kEnclosureResidualTile = 64;
inline constexpr int kEnclosureProductRows = 16;
inline constexpr int kEnclosureColumnPanel = 64;
inline constexpr int kEnclosureCarriedRows = 8;
inline constexpr int kEnclosureCarriedTile = 32;

// The exact inverse (exact_inverse.cpp) tries each element that its
// enclosure leaves as an exact zero or tie, by an exact verdict of the
// matrix's size apiece, where there are at most kMostVerdictTries of them
// and the matrix has kVerdictTryRows rows or more: below, the exact
// fractions of a few columns cost less.
inline constexpr int kMostVerdictTries = 16;
inline constexpr int kVerdictTryRows = 40;

// The exact fractions of an inverse (rational_inverse.h) take a team of
// their own from kFractionTeamRows rows on, a part for each
// kFractionRowsPerPart rows: each row of a step of their elimination is a
// run of products of integers of thousands of bits, far longer than the
// parts' meeting. At 20 rows a team made them slower (2.8 ms alone, 4.6 ms
// on six parts); at 100 rows faster (1.8 s alone, 0.35 s on 25).
inline constexpr int kFractionTeamRows = 32;
inline constexpr int kFractionRowsPerPart = 4;
// The most the exact fractions may hold, by Hadamard's bound on their
// integers: 4 GiB, some 650 rows of random doubles whose condition number
// is beyond the doubles' reach, which their elimination (about n^4) takes
// some ten minutes to make; beyond, the inverse is refused for memory.
inline constexpr double kMostFractionBytes = 4.0 * (1LL << 30);
// Each thread but the first takes memory from an arena of malloc's own,
// which reserves this much address space: the fractions' estimate of their
// memory counts it for each member of their team.
inline constexpr double kArenaBytes = 64.0 * (1 << 20);

// The product of matrices takes the columns of its result in slices of
// kProductSlice, whose part of the right factor stays in the cache while
// every row of the left one passes over it.
inline constexpr int kProductSlice = 256;

// A block of the heap of kHugeBlockBytes or more asks for huge pages of
// kHugePageBytes (system_heap.cpp): the inverse of 2000 rows spent more time on the
// first touches of its 96 MB in small pages (some 24,000 of them) than on
// its elimination.
inline constexpr std::size_t kHugeBlockBytes = std::size_t{4} << 20;
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Text is read from a file in blocks of kReadBlock bytes (scan.h), and the
// file mode writes its inverses through a buffer of kWriteBuffer bytes: a
// call of the system for each, far fewer than one for each number.
inline constexpr std::size_t kReadBlock = std::size_t{1} << 16;
inline constexpr std::size_t kWriteBuffer = std::size_t{1} << 16;

// The file mode reads a file again for a hint on its format only where its
// first line ends within kHintLineBytes, so that a hint takes a moment.
inline constexpr std::size_t kHintLineBytes = std::size_t{1} << 16;

// A number's text is read up to kNumberTextLimit characters (scan.h):
// longer than any number a program writes, since the exact decimal
// expansion of every double, subnormals included, has fewer than 1100.
inline constexpr std::size_t kNumberTextLimit = 4096;

// The file mode's readers skip a comment line up to kLineLimit characters:
// far beyond any line of text a person or a program writes as a comment,
// and a bound on what a file without line ends (/dev/zero) can make them
// read.
inline constexpr std::size_t kLineLimit = std::size_t{1} << 20;

// Beyond this condition number an inverse may have lost more than six of
// its sixteen digits, and the program warns.
inline constexpr double kTrustedCondition = 1e10;

// The file mode and the exact dialogue show a progress line at a terminal
// once an inverse takes longer than this, a moment a user starts to wonder.
inline constexpr int kProgressDelayMilliseconds = 1000;

// What the line editor's history keeps and reads back at most: a longer
// file is read from its end, so that no file can stall the start.
inline constexpr int kHistoryLines = 1000;
inline constexpr long long kHistoryBytes = 1 << 20;

}  // namespace zeva::detail

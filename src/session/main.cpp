// zeva: inverts the matrices the user names or types, one per prompt.

#include <cstdio>

#include "session/session.h"

int main() {
  // Every read of standard input flushes standard output first, so the
  // output can be fully buffered even on a terminal.
  (void)std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  return zeva::run_session();
}

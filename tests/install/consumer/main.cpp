// A program outside the project, built on a shared object that uses the
// installed library: it inverts the matrix file named on its command line.
#include <cstdio>

#include "user.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int failures = invert_file(argv[1]);
  std::putchar('\n');
  return failures == 0 ? 0 : 1;
}

#!/usr/bin/env bash
# Builds a project that takes zeva with add_subdirectory: it links zeva::zeva
# and inverts a matrix, and it gets none of zeva's tests or install rules.
# Built again with -ffast-math for the whole parent, which also makes the
# parent's process flush subnormals to zero, the exact inverse stays exact.
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A subnormal element that decides an element of the inverse (the exact
# inverse by Python's fractions).
printf '3 3\n1 0 0\n-1e135 0 1e-135\n1e-270 1 5e-324\n' > "$scratch/tiny.txt"
exact=$'1 0 0\n-4.9406564584124651e-54 -4.9406564584124653e-189 1\n9.9999999999999993e+269 9.9999999999999996e+134 0'

for flags in "" "-ffast-math"; do
  build="$scratch/build$flags"
  cmake -S "$source/tests/install/subproject" -B "$build" -DZEVA_SOURCE="$source" -DCMAKE_CXX_FLAGS="$flags" > /dev/null
  cmake --build "$build" --parallel --target parent parent_exact > /dev/null
  expected=$'\nMatrix 2x2:\n\n-2\t1\t\n\n1.5\t-0.5\t'
  got=$("$build/parent" "$source/examples/inverse_2x2.txt")
  [ "$got" == "$expected" ] || { echo "the parent ($flags) printed: $got"; exit 1; }
  got=$("$build/parent_exact" "$scratch/tiny.txt")
  [ "$got" == "$exact" ] || { echo "the parent's exact inverse ($flags) is: $got"; exit 1; }
done
tests=$(cd "$scratch/build" && ctest -N | grep -c "Test *#" || true)
[ "$tests" == 0 ] || { echo "the parent has $tests of zeva's tests"; exit 1; }
cmake --install "$scratch/build" --prefix "$scratch/prefix" > /dev/null
[ ! -e "$scratch/prefix" ] || [ -z "$(find "$scratch/prefix" -type f)" ] ||
  { echo "zeva installed files into the parent's prefix:"; find "$scratch/prefix" -type f; exit 1; }
echo "the subproject links, inverts and adds no tests or install rules"

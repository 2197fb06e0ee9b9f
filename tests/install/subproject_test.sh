#!/usr/bin/env bash
# Builds a project that takes zeva with add_subdirectory: it links zeva::zeva
# and inverts a matrix, and it gets none of zeva's tests or install rules.
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake -S "$source/tests/install/subproject" -B "$scratch/build" -DZEVA_SOURCE="$source" > /dev/null
cmake --build "$scratch/build" --target parent > /dev/null
expected=$'\nMatrix 2x2:\n\n-2\t1\t\n\n1.5\t-0.5\t'
got=$("$scratch/build/parent" "$source/examples/inverse_2x2.txt")
[ "$got" == "$expected" ] || { echo "the parent printed: $got"; exit 1; }
tests=$(cd "$scratch/build" && ctest -N | grep -c "Test *#" || true)
[ "$tests" == 0 ] || { echo "the parent has $tests of zeva's tests"; exit 1; }
cmake --install "$scratch/build" --prefix "$scratch/prefix" > /dev/null
[ ! -e "$scratch/prefix" ] || [ -z "$(find "$scratch/prefix" -type f)" ] ||
  { echo "zeva installed files into the parent's prefix:"; find "$scratch/prefix" -type f; exit 1; }
echo "the subproject links, inverts and adds no tests or install rules"

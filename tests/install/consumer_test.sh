#!/usr/bin/env bash
# Installs the build into a scratch prefix, checks that its headers are the
# public ones, and builds a shared object and a program on the installed
# library twice: through the CMake package and through pkg-config.
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" > /dev/null
for file in bin/zeva share/man/man1/zeva.1 lib/libzeva.a lib/cmake/zeva/zevaConfig.cmake \
            lib/cmake/zeva/zevaConfigVersion.cmake lib/pkgconfig/zeva.pc; do
  [ -f "$scratch/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
# The headers are exactly the public ones.
headers=$(cd "$scratch/prefix/include" && find . -type f | sort | tr '\n' ' ')
public="./zeva/elimination/determinant.h ./zeva/elimination/inverse.h ./zeva/elimination/stepped.h \
./zeva/matrix/arithmetic.h ./zeva/matrix/matrix.h ./zeva/matrix/rows.h ./zeva/messages.h \
./zeva/textio/console.h ./zeva/textio/matrix_text.h ./zeva/zeva.h "
[ "$headers" == "$public" ] || { echo "installed headers: $headers"; exit 1; }

# Nothing of the tests ships: no seam of theirs, no counter on the heap.
if nm -C "$scratch/prefix/lib/libzeva.a" | grep -E "heap_(fail|limit|requests|live)"; then
  echo "the installed library holds the tests' seam"; exit 1
fi

expected=$'\nMatrix 2x2:\n\n-2\t1\t\n\n1.5\t-0.5\t'
check() {
  local got
  got=$("$1" "$source/examples/inverse_2x2.txt")
  [ "$got" == "$expected" ] || { echo "$2 consumer printed: $got"; exit 1; }
}

cmake -S "$source/tests/install/consumer" -B "$scratch/cmake-consumer" \
  -DCMAKE_PREFIX_PATH="$scratch/prefix" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON > /dev/null
cmake --build "$scratch/cmake-consumer" > /dev/null
check "$scratch/cmake-consumer/consumer" find_package

# One spelling: a consumer's include path is <prefix>/include alone, so the
# headers are <zeva/...> and generic names such as "matrix/matrix.h" are not
# found; the same through the CMake package and through pkg-config.
commands="$scratch/cmake-consumer/compile_commands.json"
! grep -q "include/zeva" "$commands" || { echo "a consumer's compile line names include/zeva"; exit 1; }
export PKG_CONFIG_PATH="$scratch/prefix/lib/pkgconfig"
cmake_flags=$(grep -o -- '-I[^ "]*\|-isystem [^ "]*' "$commands" | sort -u | tr '\n' ' ')
for flags in "$cmake_flags" "$(pkg-config --cflags zeva)"; do
  # shellcheck disable=SC2086
  if echo '#include "matrix/matrix.h"' | g++ -fsyntax-only -x c++ - $flags 2> /dev/null; then
    echo "\"matrix/matrix.h\" resolves with $flags"; exit 1
  fi
done

# The public headers need no more than C++11.
for standard in 11 14 17; do
  for header in $(cd "$scratch/prefix/include" && find zeva -name '*.h'); do
    # shellcheck disable=SC2046
    echo "#include <$header>" | g++ -std=c++$standard -Wall -Wextra -Werror -fsyntax-only -x c++ - \
      $(pkg-config --cflags zeva) || { echo "$header does not compile as C++$standard"; exit 1; }
  done
done

consumer="$source/tests/install/consumer"
# shellcheck disable=SC2046
g++ -std=c++20 -Wall -Wextra -Werror -fPIC -shared "$consumer/user.cpp" $(pkg-config --cflags --libs zeva) \
  -o "$scratch/libzeva_user.so"
g++ -std=c++20 -Wall -Wextra -Werror "$consumer/main.cpp" -L"$scratch" -lzeva_user -Wl,-rpath,"$scratch" \
  -o "$scratch/pkg-consumer"
check "$scratch/pkg-consumer" pkg-config

# The README's example, as it stands there, for a 2x2 and a 1x1 matrix (the
# one that the inverse returns in place), under memcheck where it is.
sed -n '/^## The library in ten lines/,/^```$/p' "$source/README.md" | sed '1,/^```cpp$/d;$d' > "$scratch/readme.cpp"
# shellcheck disable=SC2046
g++ -std=c++20 -Wall -Wextra -Werror "$scratch/readme.cpp" $(pkg-config --cflags --libs zeva) -o "$scratch/readme"
check "$scratch/readme" README
printf '1 1\n4\n' > "$scratch/one.txt"
run=("$scratch/readme")
command -v valgrind > /dev/null && run=(valgrind -q --error-exitcode=1 "$scratch/readme")
got=$("${run[@]}" "$scratch/one.txt")
[ "$got" == $'\nMatrix 1x1:\n\n0.25\t' ] || { echo "the README's example on a 1x1 matrix printed: $got"; exit 1; }
echo "both consumers and the README's example printed the inverse"

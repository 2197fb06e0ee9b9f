#!/usr/bin/env bash
# Builds the Debian packages as a packager would (a release build for the
# prefix /usr), checks what each holds and says, and runs lintian on them
# when it is installed (.ci/run installs it): any error or warning fails.
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake -S "$source" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr > /dev/null
cmake --build "$scratch/build" -j 2 > /dev/null
(cd "$scratch/build" && cpack -G DEB -B "$scratch" > /dev/null)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

holds() {
  local deb=$1; shift
  local contents
  contents=$(dpkg-deb -c "$deb")
  for path in "$@"; do
    grep -q " $path\$" <<< "$contents" || { echo "$(basename "$deb") lacks $path"; exit 1; }
  done
}
says() {
  local deb=$1; shift
  local info
  info=$(dpkg-deb -I "$deb")
  for field in "$@"; do
    grep -q "^ $field" <<< "$info" || { echo "$(basename "$deb") control lacks $field"; exit 1; }
  done
}

program="$scratch/zeva_1.1.0_$arch.deb"
library="$scratch/libzeva-dev_1.1.0_$arch.deb"
holds "$program" ./usr/bin/zeva ./usr/share/man/man1/zeva.1.gz ./usr/share/doc/zeva/copyright \
  ./usr/share/doc/zeva/changelog.gz
says "$program" "Package: zeva" "Version: 1.1.0" "Architecture: $arch" "Maintainer: zeva maintainers" \
  "Depends: .*libc6" "Depends: .*libgmp10" "Description: interactive inverter"
holds "$library" "./usr/lib/$multiarch/libzeva.a" ./usr/include/zeva/zeva.h \
  "./usr/lib/$multiarch/cmake/zeva/zevaConfig.cmake" "./usr/lib/$multiarch/cmake/zeva/FindGMP.cmake" \
  "./usr/lib/$multiarch/pkgconfig/zeva.pc" \
  ./usr/share/doc/libzeva-dev/copyright ./usr/share/doc/libzeva-dev/changelog.gz
says "$library" "Package: libzeva-dev" "Section: libdevel" "Depends: libstdc++" "Depends: .*libgmp-dev"
# Each holds only its own part.
if dpkg-deb -c "$program" | grep -q "include/\|\.a$"; then echo "the program's package holds library files"; exit 1; fi
if dpkg-deb -c "$library" | grep -q "bin/zeva"; then echo "the library's package holds the program"; exit 1; fi
dpkg-deb --fsys-tarfile "$program" | tar -xO ./usr/share/man/man1/zeva.1.gz | gzip -t
# The program is stripped.
dpkg-deb --fsys-tarfile "$program" | tar -xO ./usr/bin/zeva > "$scratch/zeva"
if readelf -S "$scratch/zeva" | grep -q "\.symtab"; then echo "the program is not stripped"; exit 1; fi

if command -v lintian > /dev/null; then
  lintian --pedantic -I -E --fail-on error,warning "$program" "$library" 2> /dev/null
  echo "lintian: no error and no warning"
else
  echo "lintian is not installed: the packages' contents were checked, not their policy"
fi
echo "the packages hold the program and the library's development files apart"

#!/usr/bin/env bash
# Builds the Debian package and checks what it holds and what it says.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB -B "$scratch" > /dev/null)
deb=$(ls "$scratch"/zeva_*.deb)
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/zeva ./usr/share/man/man1/zeva.1.gz ./usr/lib/libzeva.a ./usr/include/zeva/zeva.h \
            ./usr/lib/cmake/zeva/zevaConfig.cmake ./usr/lib/pkgconfig/zeva.pc; do
  grep -q " $path\$" <<< "$contents" || { echo "package lacks $path"; exit 1; }
done
info=$(dpkg-deb -I "$deb")
for field in "Package: zeva" "Version: 1.1.0" "Architecture: $(dpkg --print-architecture)" \
             "Maintainer: zeva project" "Depends: .*libc6" "Description: interactive inverter"; do
  grep -q "^ $field" <<< "$info" || { echo "control lacks $field"; exit 1; }
done
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/zeva.1.gz | gzip -t
echo "package holds the program, its manual, the library and its package files"

#!/usr/bin/env bash
# A long session: file reads, keyboard entries, failures and inverses of every
# size up to 8, cycle after cycle. It must run to its end, and its peak
# resident memory after 100,000 cycles must be within 10% of that after 10,000.
set -euo pipefail
zeva=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

for n in 1 2 3 4 5 6 7 8; do
  awk -v n="$n" 'BEGIN { printf "%d %d\n", n, n; srand(n);
    for (i = 1; i <= n; i++) { for (j = 1; j <= n; j++) printf "%d ", int(rand() * 19) - 9 + (i == j ? 30 : 0); print "" } }' > "m$n"
done
printf '3 3 1 2 3 4 5 6 7 8 9\n' > singular
printf '2 3 1 2 3 4 5 6\n' > wide
printf '0 3\n' > zero
printf '2 2 1 2 3\n' > short

script() {
  awk -v cycles="$1" 'BEGIN {
    split("m1 m2 m3 m4 m5 m6 m7 m8 singular wide zero short missing", words, " ");
    for (c = 0; c < cycles; c++) {
      k = c % 16;
      if (k < 13) print words[k + 1];
      else if (k == 13) print "/k 2 2 1 2 3 4";
      else if (k == 14) print "/k 1 3 5 x";
      else print "/h";
    }
    print "/e";
  }' > "script$1"
}

peak_kb() {
  local cycles=$1
  script "$cycles"
  /usr/bin/time -v "$zeva" < "script$cycles" > "out$cycles" 2> "time$cycles"
  tail -c 42 "out$cycles" | grep -q 'Input file name with matrix (/h - help) >$' || { echo "session $cycles did not end at a prompt"; exit 1; }
  awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "time$cycles"
}

small=$(peak_kb 10000)
large=$(peak_kb 100000)
echo "peak resident memory: $small kB after 10,000 cycles, $large kB after 100,000"
awk -v small="$small" -v large="$large" 'BEGIN { exit !(large <= small * 1.10) }' || { echo "memory grew"; exit 1; }

#!/usr/bin/env bash
# The program under limits on its memory, from 40 MB to 2 GB of address
# space or of data, on matrices that take each path of the exact inverse: random
# doubles (the enclosure), an integer matrix that is singular (the exact
# verdict and its lifting), and one beyond the doubles' reach (the exact
# fractions). Each file is inverted or refused with "not enough memory",
# never ended by a signal, and the file after it is still inverted; the
# dialogue with --exact goes on after a refusal too.
set -euo pipefail
zeva=$1
examples=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

awk 'BEGIN { n = 300; srand(1); printf "%d %d\n", n, n;
  for (i = 1; i <= n; i++) { for (j = 1; j <= n; j++) printf "%.17g ", 2 * rand() - 1; print "" } }' > random.txt
awk 'BEGIN { n = 300; srand(2); printf "%d %d\n", n, n;
  for (i = 1; i <= n; i++) { for (j = 1; j <= n; j++) { a[j] = int(rand() * 19) - 9; if (i == n) a[j] = first[j] + second[j];
      if (i == 1) first[j] = a[j]; if (i == 2) second[j] = a[j]; printf "%d ", a[j] } print "" } }' > singular.txt
awk 'BEGIN { n = 150; printf "%d %d\n", n, n;
  for (i = 1; i <= n; i++) { for (j = 1; j <= n; j++) printf "%.17g ", 1 / (i + j - 1); print "" } }' > hilbert.txt
last=$'-2\t1\t\n\n1.5\t-0.5\t'

failed=0
for limit in -v -d; do
for kb in 40000 100000 400000 2000000; do
  for file in random.txt singular.txt hilbert.txt; do
    status=0
    (ulimit $limit $kb; exec "$zeva" "$file" "$examples/inverse_2x2.txt") > out 2> err || status=$?
    if [ $status -gt 1 ]; then
      echo "$file under ulimit $limit $kb: status $status: $(head -c 300 err)"; failed=1; continue
    fi
    if grep -v -e "^zeva: $file: not enough memory$" -e "^zeva: $file: warning: " -e "^zeva: $file: singular" err > other; then
      echo "$file under ulimit $limit $kb said: $(head -c 300 other)"; failed=1
    fi
    [ "$(tail -n 2 out)" == $'-2 1\n1.5 -0.5' ] || { echo "$file under ulimit $limit $kb: no inverse after it"; failed=1; }
    status=0
    printf '%s\n%s\n/e\n' "$file" "$examples/inverse_2x2.txt" | (ulimit $limit $kb; exec "$zeva" --exact) > out 2> err || status=$?
    if [ $status -ne 0 ] || [[ "$(cat out)" != *"$last"* ]]; then
      echo "the dialogue with $file under ulimit $limit $kb: status $status, it did not go on"; failed=1
    fi
  done
done
done
exit $failed

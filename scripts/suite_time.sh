#!/usr/bin/env bash
# Measures a cold ./test.sh the way a new user meets it: a fresh clone of the
# current commit, no compiler cache, on a given number of cores.
#   scripts/suite_time.sh [cores] [work-dir] [first-cpu]
# cores: how many CPUs the run may use (taskset pins it to CPUs
# first-cpu..first-cpu+cores-1; default 2 cores from CPU 0). work-dir: where
# the clone goes (default a new temporary folder, kept afterwards for a look
# at its build-test/).
# Prints the set-up, configure, build and test wall times, the CPU time
# (user and system) of the whole run, the machine's load average before and
# after, the 15 slowest build steps (.ninja_log) and the 15 slowest tests.
set -euo pipefail
cores=${1:-2}
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse HEAD)
work=${2:-$(mktemp -d /tmp/suite_time.XXXXXX)}
first=${3:-0}
last=$((first + cores - 1))

git clone --quiet --no-hardlinks "$repo" "$work/src"
git -C "$work/src" checkout --quiet --detach "$commit"
echo "suite_time: commit $commit, $cores cores (CPUs $first-$last), clone in $work/src"
echo "suite_time: load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

status=0
(cd "$work/src" && CCACHE_DISABLE=1 taskset -c "$first-$last" \
  /usr/bin/time -o "$work/time.txt" -f '%e %U %S %M' ./test.sh) >"$work/test.log" 2>&1 || status=$?
echo "suite_time: load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$status" -eq 0 ] || echo "suite_time: ./test.sh exited $status (log: $work/test.log)"

grep '^test.sh: .* took' "$work/test.log" | sed 's/^test.sh: /suite_time: /'
# time(1) writes "Command exited with non-zero status N" above its figures
# when the run fails: read the last line.
read -r wall user sys rss < <(tail -n 1 "$work/time.txt")
printf 'suite_time: whole run %.0f s wall, CPU %.0f s user + %.0f s system (%.1f CPU-min), peak RSS %d MB\n' \
  "$wall" "$user" "$sys" "$(echo "($user + $sys) / 60" | bc -l)" "$((rss / 1024))"
grep -E '^[0-9]+% tests passed|^Total Test time' "$work/test.log" | sed 's/^/suite_time: /'
# The entries named <program>:<n>:<suite> run a group of cases (scripts/gtest_groups.py);
# the others are the tests themselves.
awk '/ Test +#[0-9]+: / && $NF == "sec" {
  for (i = 1; i <= NF; i++) if ($i ~ /^#[0-9]+:$/) name = $(i + 1)
  if (name ~ /^test_[A-Za-z0-9_]+:[0-9]+:/) groups++; else if ($0 ~ / Passed /) passed++; else failed++ }
  END { printf "suite_time: tests passed %d, failed %d (and %d case groups)\n", passed, failed, groups }' "$work/test.log"

# The top-15 lists read sort's whole output (sed, not head): under pipefail a
# sort ended early by a closed pipe would turn a passing run into a failure.
log=$work/src/build-test/.ninja_log
if [ -f "$log" ]; then
  echo "suite_time: 15 slowest build steps (s, output):"
  grep -v '^#' "$log" | awk '{printf "%8.1f  %s\n", ($2 - $1) / 1000, $4}' | sort -rn | sed -n 1,15p
  echo "suite_time: build steps $(grep -vc '^#' "$log"), their sum $(grep -v '^#' "$log" |
    awk '{s += $2 - $1} END {printf "%.0f", s / 1000}') s"
fi
echo "suite_time: 15 slowest tests (s, name):"
awk '/ Test +#[0-9]+: / && $NF == "sec" {
  for (i = 1; i <= NF; i++) if ($i ~ /^#[0-9]+:$/) name = $(i + 1)
  print $(NF - 1), name }' "$work/test.log" |
  sort -rn | sed -n 1,15p | awk '{printf "%8.2f  %s\n", $1, $2}'
exit "$status"

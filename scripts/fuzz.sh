#!/usr/bin/env bash
# Builds the libFuzzer programs with clang (build-fuzz/) and runs each target
# for the given number of seconds (default 60), starting from its seed corpus
# (fuzz/corpus/<target>/, read only). New inputs go to build-fuzz/corpus/<target>/,
# crashes to build-fuzz/findings/<target>/; each target's last lines (with its
# execution count) are printed, and the exit status is 1 when any target found
# something.
#
# Usage: scripts/fuzz.sh [seconds] [target...]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is needed for libFuzzer" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKR_FUZZ=ON -DKR_TESTS=OFF -DKR_BENCH=OFF >/dev/null || exit 1
cmake --build build-fuzz || exit 1
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(prog_open prog_access codeplug_image fs_volume nv_image lbm_sectors console_line boot_handover
           dsp_frames prog_client framed_link acc_link seq_symbols burst_words smlog_file seq_segments inband_words p25_rx p25_decoders crypto_dsp p25_ph2_blocks pd_rx p25_link_log dsp_intake scan_vote)
fi
failed=0
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
  log="build-fuzz/findings/$t/log.txt"
  # detect_leaks=0: a stop abandons fibers whose stacks own heap objects (see testkit.h).
  ASAN_OPTIONS=detect_leaks=0 "build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$t/" \
    "build-fuzz/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1
  status=$?
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  if [ $status -ne 0 ]; then
    failed=1
    echo "fuzz.sh: $t: FINDING after ${execs:-?} executions (log $log)"
    grep -m1 -E 'FUZZ FINDING|ERROR: |runtime error|timeout|out-of-memory' "$log" | sed 's/^/  /'
  else
    echo "fuzz.sh: $t: clean, ${execs:-?} executions in $seconds s"
  fi
done
exit $failed

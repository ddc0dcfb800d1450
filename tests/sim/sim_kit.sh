# shellcheck shell=bash disable=SC2034,SC2154
# Sourced by the simulator scenario scripts after `set -euo pipefail`: a port
# base whose ports are free now (parallel runs keep apart), and the checks on
# the output of the last run, kept in $out.
base=$(cd "$(dirname "${BASH_SOURCE[0]}")" && python3 -c 'import port_base; print(port_base.pick_base())')
ports=(--port-base "$base")

# Fails the scenario, showing the last run's output.
fail() { echo "FAIL: $*"; echo "$out"; exit 1; }
# The number of the first output line that is exactly $1; empty when none is.
line_of() { { grep -n -x -m1 -- "$1" <<<"$out" || true; } | cut -d: -f1; }
# How many output lines are exactly $1.
count() { grep -c -x -- "$1" <<<"$out" || true; }
# Waits up to $2 s for a line of file $1 that is exactly $3.
wait_line() {
  for _ in $(seq $(($2 * 10))); do
    if grep -q -x -- "$3" "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}
# The text lines of the $1-th 'display texts' answer (counting the answers
# that drew texts) of the last run.
texts_block() {
  awk -v n="$1" '/^kr5100: board: text /{t = t $0 "\n"} /^kr5100: board: ok$/{if (t != "") {if (++k == n) {printf "%s", t; exit} t = ""}}' <<<"$out"
}
# Whether the text lines $1 hold the quoted text $2 (an extended regex):
# drawn, whether or not it is still on the glass.
shows() { grep -q -E "^kr5100: board: text -?[0-9]+ -?[0-9]+ [0-9]+ \"$2\"\$" <<<"$1"; }
# Whether the $1-th texts answer (as texts_block counts them), which the
# scenario asked for as 'display texts visible', holds the quoted text $2:
# the text is on the glass, nothing drawn over it.
seen() { shows "$(texts_block "$1")" "$2"; }
# glass_check <run output or PNG file> <golden> [<n>]: the n-th 'display'
# answer of the output (or the 'display png' file) against the golden file
# tests/sim/golden/<golden>, pixel by pixel (glass.py): a difference prints
# the differing rows, writes the pictures and ends the scenario.
glass_check() {
  local kit rc=0
  kit=$(dirname "${BASH_SOURCE[0]}")
  if [[ $1 == *.png && -f $1 ]]; then
    python3 "$kit/glass.py" "$2" --png "$1" || rc=$?
  else
    python3 "$kit/glass.py" "$2" "${3:-1}" <<<"$1" || rc=$?
  fi
  ((rc == 0)) || { echo "FAIL: the glass against $2"; exit 1; }
}
# press_at <s> <board key>: the board-script lines of a press at that time,
# released 100 ms later.
press_at() { printf '%s key %s down\n%s key %s up\n' "$1" "$2" "$(awk -v t="$1" 'BEGIN { print t + 0.1 }')" "$2"; }
# glass_rows <n>: the 64 rows of the n-th 'display' answer of the last run,
# 128 of '#' (black) or '.' (white) each.
glass_rows() {
  awk -v n="$1" 'sub(/^(kr5100: board: )?\|/, "") && sub(/\|$/, "") && length($0) == 128 {
    if (int(k / 64) + 1 == n) print; k++ }' <<<"$out"
}
# Row probes on rows from glass_rows, for layout rules where a golden would
# be brittle. ink_band <rows> <y1> <y2> <x1> <x2>: every pixel of rows
# y1..y2 in columns x1..x2 is black. blank_rows <rows> <y1> <y2>: rows
# y1..y2 hold no black pixel.
ink_band() {
  awk -v a="$2" -v b="$3" -v c="$4" -v d="$5" 'NR - 1 >= a && NR - 1 <= b && substr($0, c + 1, d - c + 1) ~ /\./ { bad = 1 }
    END { exit bad }' <<<"$1"
}
blank_rows() { awk -v a="$2" -v b="$3" 'NR - 1 >= a && NR - 1 <= b && /#/ { bad = 1 } END { exit bad }' <<<"$1"; }

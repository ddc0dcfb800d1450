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
# The device API scenarios' start on the simulated P25 site: a fresh state
# folder (removed on exit, the simulator stopped), the simulator $1 with
# --p25-site, then up to 40 s for trunking in service and the API's line.
# Sets state, sim_pid, out and url.
api_p25_start() {
  state=$(mktemp -d)
  sim_pid=""
  trap 'if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi; rm -rf "$state"' EXIT
  "$1" --state "$state/s" "${ports[@]}" --p25-site >"$state/out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 1 400); do
    grep -q '^kr5100: trunking in service' "$state/out" && break
    sleep 0.1
  done
  out=$(cat "$state/out")
  grep -q '^kr5100: trunking in service' <<<"$out" || fail "trunking not in service within 40 s"
  url="coap://127.0.0.1:$((base + 30))/"
  grep -q -x "kr5100: device API $url" <<<"$out" || fail "the API is not at base + 30"
}

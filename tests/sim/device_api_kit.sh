# shellcheck shell=bash disable=SC2034,SC2154
# Sourced by the device API scenario scripts after `set -euo pipefail`, with
# $1 the simulator and $2 the folder of the radio's .proto: sim_kit.sh, a
# state folder removed at exit (a running simulator killed), the CoAP client
# and the start, wait and stop of the simulator every script repeats.
sim=$1
proto_dir=$2
state=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$state"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/sim_kit.sh"
client=coap-client-notls

# Starts the simulator on the host clock with the options given (its
# output goes to $state/out).
start_sim() {
  "$sim" --state "$state/s" "${ports[@]}" "$@" >"$state/out" 2>&1 &
  sim_pid=$!
}
# Waits up to 30 s for the device API's line: $url is its address, $out the
# output so far.
wait_api() {
  url=""
  for _ in $(seq 1 300); do
    url=$(grep -o -m1 '^kr5100: device API coap://127\.0\.0\.1:[0-9]*/$' "$state/out" | sed 's/^kr5100: device API //' || true)
    [ -n "$url" ] && break
    sleep 0.1
  done
  out=$(cat "$state/out")
  [ -n "$url" ] || fail "no device API line within 30 s"
}
# Starts the simulator with the P25 site model and waits up to 40 s for
# trunking in service; $url is the device API at base + 30.
start_trunked() {
  start_sim --p25-site
  for _ in $(seq 1 400); do
    grep -q '^kr5100: trunking in service' "$state/out" && break
    sleep 0.1
  done
  out=$(cat "$state/out")
  grep -q '^kr5100: trunking in service' <<<"$out" || fail "trunking not in service within 40 s"
  url="coap://127.0.0.1:$((base + 30))/"
  grep -q -x "kr5100: device API $url" <<<"$out" || fail "the API is not at base + 30"
}
# Stops the simulator with SIGTERM; fails unless it exits 0. $out is the
# whole output.
stop_sim() {
  kill -TERM "$sim_pid"
  local rc=0
  wait "$sim_pid" || rc=$?
  sim_pid=""
  out=$(cat "$state/out")
  [ "$rc" = 0 ] || fail "the simulator exited $rc on SIGTERM"
}
# The board control line at base + 20: board_open once, then board <command>
# sends one command and reads its answer lines up to "ok" into $reply (a
# "bad" answer or none within 10 s fails); key <n> presses board key n.
board_open() { exec 3<>"/dev/tcp/127.0.0.1/$((base + 20))"; }
board() {
  printf '%s\n' "$1" >&3
  reply=""
  local l
  while IFS= read -r -t 10 l <&3; do
    reply+="$l"$'\n'
    case $l in ok*) return 0 ;; bad*) fail "board control: '$1' answered $l" ;; esac
  done
  fail "board control: no answer to '$1': $reply"
}
key() {
  board "key $1 down"
  board "key $1 up"
}

#!/usr/bin/env bash
# Key erasure in the simulator, on the host clock, each run on a fresh state
# directory: kr5100-kfd loads an AES-256 key-encryption key and an AES-256
# key wrapped under it in keyloading mode (--restart-letter '$'); the radio
# restarts through its boot loader after the session. A second start in the
# field (--serial-ip-after 1, kr5100-ppp-peer's relay) erases over the serial
# IP link with kr5100-kmf:
#   (a) zeroize (message 33, answered with 34): the inventory is empty, and
#       after an orderly stop neither flash image holds any 8-byte run of
#       either key;
#   (b) a delete-key of the traffic key (message 8, answered with 9): the
#       key-encryption key is still listed, and no run of the traffic key is
#       left in either image;
#   (c) zeroize, then SIGKILL at once (the images are mapped shared: a power
#       cut at that instant): the next start lists no key, and after it the
#       images hold none.
# No run restarts or stops fatally, apart from the boot-loader restart after
# the key fill. Each run is bounded (40 s).
set -euo pipefail
sim=$1
kfd=$2
peer=$3
kmf=$4
work=$(mktemp -d)
peer_pid=
sim_pid=
cleanup() {
  if [ -n "$peer_pid" ]; then kill "$peer_pid" 2>/dev/null || true; fi
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/sim_kit.sh"

kek=000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F
tek=8899AABBCCDDEEFF7766554433221100F0E1D2C3B4A5968778695A4B3C2D1E0F
(
  umask 077
  printf 'kek 84 00AA %s\n84 0042 %s\n' "$kek" "$tek" >"$work/k.hex"
)

out() { cat "$state/sim.out" "$state/peer.out" 2>/dev/null || true; }
stop_peer() {
  if [ -n "$peer_pid" ]; then kill "$peer_pid" 2>/dev/null || true; wait "$peer_pid" 2>/dev/null || true; fi
  peer_pid=
}
# Stops the simulator in order (SIGTERM): it exits 0 with its stop line.
stop_sim() {
  kill -TERM "$sim_pid"
  local rc=0
  wait "$sim_pid" || rc=$?
  sim_pid=
  stop_peer
  out=$(out)
  [ "$rc" = 0 ] || fail "the simulator exited $rc"
  grep -q '^kr5100: stopped at ' <<<"$out" || fail "no stop line"
}
# No restart and no fatal stop in the last run.
no_stop() {
  if grep -q 'fatal\|kr5100: reset' <<<"$out"; then fail "the radio stopped or restarted"; fi
}
# Whether either flash image of the state directory holds an 8-byte run of
# the hex key $1.
holds_run() {
  python3 - "$state/radio" "$1" <<'EOF'
import os, sys
d, key = sys.argv[1], bytes.fromhex(sys.argv[2])
images = [open(os.path.join(d, n), 'rb').read() for n in ('nor-flash.img', 'serial-flash.img')
          if os.path.exists(os.path.join(d, n))]
sys.exit(0 if any(key[i:i + 8] in img for img in images for i in range(len(key) - 7)) else 1)
EOF
}

# Keyloading mode on a fresh directory: both keys loaded, then the restart.
fill() {
  state=$work/$1
  mkdir -p "$state"
  # The key-fill session's end powers the radio down through its boot loader.
  "$sim" --state "$state/radio" "${ports[@]}" --restart-letter '$' --run-for 40 \
    --expect-reset boot-loader >"$state/sim.out" &
  sim_pid=$!
  wait_line "$state/sim.out" 30 "kr5100: port 0 tcp 127.0.0.1:$base owner 2" ||
    { out=$(out); fail "$1: port 0 not given to the key-fill link"; }
  out=$("$kfd" --port "127.0.0.1:$base" --key-file "$work/k.hex" load 0x84 0x0042)
  [ "$out" = $'kfd: message 29 body 1e018400aa00\nkfd: message 29 body 1e0184004200' ] ||
    fail "$1: the key fill"
  wait_line "$state/sim.out" 15 'kr5100: reset: boot loader' || { out=$(out); fail "$1: no power-down"; }
  stop_sim
  [ "$(grep -c 'kr5100: reset' <<<"$out")" = 1 ] || fail "$1: another restart"
  if grep -q 'fatal' <<<"$out"; then fail "$1: a fatal stop"; fi
  holds_run "$tek" || fail "$1: the traffic key never reached the flash (the check would prove nothing)"
}

# A start in the field with the facility's relay.
field() {
  relay=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "$sim" --state "$state/radio" "${ports[@]}" --serial-ip-after 1 --run-for 40 >"$state/sim.out" &
  sim_pid=$!
  wait_line "$state/sim.out" 30 'kr5100: port 0 owner 8' || { out=$(out); fail "port 0 not given to the serial IP link"; }
  "$peer" --port "127.0.0.1:$base" --udp-relay "$relay:49165" >"$state/peer.out" &
  peer_pid=$!
  wait_line "$state/peer.out" 15 "peer: udp relay 127.0.0.1:$relay -> 192.168.7.1:49165" ||
    { out=$(out); fail "no relay"; }
}
kmf_run() { "$kmf" --to "127.0.0.1:$relay" "$@"; }

# ---- (a) zeroize ----
fill zeroize
field
out=$(kmf_run inventory fd 0 10)
[[ "$out" == *"8400aa"*"840042"* ]] || fail "zeroize: the keys are not listed before"
out=$(kmf_run zeroize)
[[ "$out" == "kmf: message 34 "* ]] || fail "zeroize: no 34"
out=$(kmf_run inventory fd 0 10)
[ "$out" = "kmf: message 14 format 00 from 7654321 body fd0000000000" ] || fail "zeroize: keys still listed"
stop_sim
no_stop
if holds_run "$kek"; then fail "zeroize: a run of the key-encryption key in flash"; fi
if holds_run "$tek"; then fail "zeroize: a run of the traffic key in flash"; fi

# ---- (b) delete-key of the traffic key ----
fill delete
field
# Message 8 in the clear on this local link: one key, AES-256 0x0042.
out=$(kmf_run raw 08000B80FFFFFF98967F01840042)
[ "$out" = "kmf: message 9 format 00 from 7654321 body 0184004200" ] || fail "delete: no 9"
out=$(kmf_run inventory fd 0 10)
[[ "$out" != *"840042"* ]] || fail "delete: the traffic key still listed"
[[ "$out" == *"8400aa"* ]] || fail "delete: the key-encryption key not listed"
stop_sim
no_stop
if holds_run "$tek"; then fail "delete: a run of the traffic key in flash"; fi

# ---- (c) zeroize, then a power cut at once ----
fill cut
# The power cut kills this image on purpose, so it keeps its fault events in
# a file of its own (the stop guard would take the missing end for a crash);
# the fatal stops and restarts in it still fail the test here.
guard_events=${KR5100_EVENTS:-}
export KR5100_EVENTS=$state/cut.events
field
if [ -n "$guard_events" ]; then export KR5100_EVENTS=$guard_events; else unset KR5100_EVENTS; fi
out=$(kmf_run zeroize)
[[ "$out" == "kmf: message 34 "* ]] || fail "cut: no 34"
kill -KILL "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=
if grep -q '^unexpected' "$state/cut.events" 2>/dev/null; then
  fail "cut: a fault before the power cut: $(grep '^unexpected' "$state/cut.events")"
fi
stop_peer
field
out=$(kmf_run inventory fd 0 10)
[ "$out" = "kmf: message 14 format 00 from 7654321 body fd0000000000" ] || fail "cut: a key came back"
stop_sim
no_stop
if holds_run "$kek"; then fail "cut: a run of the key-encryption key in flash"; fi
if holds_run "$tek"; then fail "cut: a run of the traffic key in flash"; fi
echo "key zeroize: ok"

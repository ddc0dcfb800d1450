#!/usr/bin/env bash
# Keyloading mode in the simulator, on the host clock (the key-fill device is
# a program on the computer) with a fresh state directory: --restart-letter
# '$' starts PERS mode 5 with port 0 given to the key-fill link (owner 2);
# kr5100-kfd, a key-fill device on that port, loads an AES-256 key wrapped
# under an AES-256 key-encryption key it loads first in the clear, then, in a
# second session, a DES key in the clear (keys from a file and from standard
# input); each load is acknowledged in message 29, and 5.1 s after the last
# session the link's silence asks for the power-down, on which the radio
# restarts through its boot loader. A second start on the
# directory, in the field with --serial-ip-after, lists both keys to
# kr5100-kmf over the serial IP link (kr5100-ppp-peer's relay) and loads a
# third in the clear there. Each run is bounded (40 s, 60 s).
set -euo pipefail
sim=$1
kfd=$2
peer=$3
kmf=$4
state=$(mktemp -d)
peer_pid=
sim_pid=
cleanup() {
  if [ -n "$peer_pid" ]; then kill "$peer_pid" 2>/dev/null || true; fi
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$state"
}
trap cleanup EXIT
source "$(dirname "$0")/sim_kit.sh"

out() { cat "$state/sim.out" "$state/peer.out" 2>/dev/null || true; }
# Stops the simulator in order (SIGTERM); it exits 0.
stop_sim() {
  kill -TERM "$sim_pid"
  local rc=0
  wait "$sim_pid" || rc=$?
  sim_pid=
  out=$(out)
  [ "$rc" = 0 ] || fail "the simulator exited $rc"
}

# ---- Keyloading mode ----
# The session's end powers the radio down through its boot loader.
"$sim" --state "$state/radio" "${ports[@]}" --restart-letter '$' --run-for 40 \
  --expect-reset boot-loader >"$state/sim.out" &
sim_pid=$!
wait_line "$state/sim.out" 30 "kr5100: port 0 tcp 127.0.0.1:$base owner 2" ||
  { out=$(out); fail "port 0 not given to the key-fill link"; }
grep -q -x 'kr5100: PERS mode 5 reason 7' "$state/sim.out" || { out=$(out); fail "no keyloading mode"; }

# The RFC 3394 4.6 key-encryption key and key.
(
  umask 077
  printf 'kek 0x84 0x0B01 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n' >"$state/k.hex"
  printf '0x84 0x0043 00112233445566778899AABBCCDDEEFF000102030405060708090A0B0C0D0E0F\n' >>"$state/k.hex"
)
out=$("$kfd" --port "127.0.0.1:$base" --key-file "$state/k.hex" --storage 2 load 0x84 0x0043)
[ "$out" = $'kfd: message 29 body 1e01840b0100\nkfd: message 29 body 1e0184004300' ] ||
  fail "the wrapped AES-256 key"
out=$(printf '81 0042 133457799BBCDFF1\n' | "$kfd" --port "127.0.0.1:$base" --key-file - load 0x81 0x0042)
[ "$out" = "kfd: message 29 body 1e0181004200" ] || fail "the DES key"
# A key the file does not hold: nothing is sent.
rc=0
out=$(printf '81 0042 133457799BBCDFF1\n' | "$kfd" --port "127.0.0.1:$base" --key-file - load 0x81 0x0099) || rc=$?
[ "$rc" = 1 ] && [ "$out" = "kfd: error no key 0x81 0x0099 in -" ] || fail "a key not in the file"

# The link's silence after the last character: the power-down request (the
# one-time power event), on which the radio restarts through its boot loader.
quiet_from=$(date +%s%N)
wait_line "$state/sim.out" 15 'kr5100: reset: boot loader' || { out=$(out); fail "no power-down after the session"; }
quiet_ms=$((($(date +%s%N) - quiet_from) / 1000000))
[ "$quiet_ms" -ge 5000 ] || { out=$(out); fail "the power-down came after $quiet_ms ms"; }
stop_sim
if grep -q -i '000102030405060708090a0b0c0d0e0f\|133457799bbcdff1' "$state/sim.out"; then fail "key bytes printed"; fi

# ---- In the field: the keys over the serial IP link ----
relay=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$sim" --state "$state/radio" "${ports[@]}" --serial-ip-after 1 --run-for 60 >"$state/sim.out" &
sim_pid=$!
wait_line "$state/sim.out" 30 'kr5100: port 0 owner 8' || { out=$(out); fail "port 0 not given to the serial IP link"; }
"$peer" --port "127.0.0.1:$base" --udp-relay "$relay:49165" >"$state/peer.out" &
peer_pid=$!
wait_line "$state/peer.out" 15 "peer: udp relay 127.0.0.1:$relay -> 192.168.7.1:49165" ||
  { out=$(out); fail "no relay"; }
out=$("$kmf" --to "127.0.0.1:$relay" inventory fd 0 10)
[[ "$out" == "kmf: message 14 format 00 from 7654321 body fd00000000"*"010002840043"* ]] ||
  fail "inventory: the AES-256 key"
[[ "$out" == *"010001810042"* ]] || fail "inventory: the DES key"
# Message 30 in the clear on this local link: keyset 1, storage 6, DES key 0x0044.
out=$("$kmf" --to "127.0.0.1:$relay" raw 1E001E80FFFFFF98967F008000000100018108010000060044133457799BBCDFF1)
[ "$out" = "kmf: message 29 format 00 from 7654321 body 1e0181004400" ] || fail "a load over the serial IP link"
stop_sim
echo "key fill: ok"

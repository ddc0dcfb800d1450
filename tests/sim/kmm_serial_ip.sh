#!/usr/bin/env bash
# Key management over the serial IP link in the simulator, on the host clock
# with a fresh state directory (the factory codeplug): --serial-ip-after 1
# gives port 0 to the link (owner 8); kr5100-ppp-peer negotiates PPP on it
# and relays a host UDP port to the radio's key management port 49165;
# kr5100-kmf, a facility on that port, gets the capabilities (message 2),
# the answer to a hello (message 12, body 00), a status report (message 39)
# for a datagram whose header is refused, and a negative acknowledgement
# with status 2 for a hello sealed under a key the radio does not hold (the
# key read from standard input). The run is bounded at 40 s (below the
# link's 120 s idle power-down) and is stopped in order once the facility is
# done; it exits 0 and no byte of that key is in the flash.
set -euo pipefail
sim=$1
peer=$2
kmf=$3
state=$(mktemp -d)
peer_pid=
cleanup() {
  if [ -n "$peer_pid" ]; then kill "$peer_pid" 2>/dev/null || true; fi
  rm -rf "$state"
}
trap cleanup EXIT
source "$(dirname "$0")/sim_kit.sh"
relay=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

"$sim" --state "$state/radio" "${ports[@]}" --serial-ip-after 1 --run-for 40 >"$state/sim.out" &
sim_pid=$!
out() { cat "$state/sim.out" "$state/peer.out" 2>/dev/null; }
wait_line "$state/sim.out" 30 'kr5100: port 0 owner 8' || { out=$(out); fail "port 0 not given to the serial IP link"; }
"$peer" --port "127.0.0.1:$base" --udp-relay "$relay:49165" >"$state/peer.out" &
peer_pid=$!
wait_line "$state/peer.out" 15 'peer: ipcp local 192.168.7.2 remote 192.168.7.1' ||
  { out=$(out); fail "no PPP link"; }
wait_line "$state/peer.out" 5 "peer: udp relay 127.0.0.1:$relay -> 192.168.7.1:49165" ||
  { out=$(out); fail "no relay line"; }

out=$("$kmf" --to "127.0.0.1:$relay" capabilities)
[[ "$out" == "kmf: message 2 format 00 from 7654321 body 03818485"* ]] || fail "capabilities"
out=$("$kmf" --to "127.0.0.1:$relay" hello)
[ "$out" = "kmf: message 12 format 00 from 7654321 body 00" ] || fail "hello"
# Header byte 0 = 1: refused by the transport, reported in message 39 (status 1).
out=$("$kmf" --to "127.0.0.1:$relay" datagram 01000000000000000000000000000C000880FFFFFF98967F)
[ "$out" = "kmf: message 39 format 00 from 7654321 body 400000000001" ] || fail "status report"
key=81
out=$(printf '%s 0001 5a17c3e80b9d4f26\n' "$key" | "$kmf" --to "127.0.0.1:$relay" --key-file - hello)
[[ "$out" == "kmf: message 22 format "*" from 7654321 body 0c"*"02" ]] || fail "sealed hello under an unknown key"

# Stopped in order (SIGTERM) once the facility is done, well before --run-for.
kill -TERM "$sim_pid"
rc=0
wait "$sim_pid" || rc=$?
out=$(out)
[ "$rc" = 0 ] || fail "the simulator exited $rc"
grep -q '^kr5100: stopped at ' <<<"$out" || fail "no stop line"
if LC_ALL=C grep -q -a -F "$(printf '\x5a\x17\xc3\xe8')" "$state/radio/nor-flash.img"; then
  fail "a key byte run in the flash"
fi
echo "kmm serial ip: ok"

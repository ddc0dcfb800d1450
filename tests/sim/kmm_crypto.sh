#!/usr/bin/env bash
# Protected and enciphered key management in the simulator, on the host
# clock with a fresh state directory: in keyloading mode kr5100-kfd loads
# the DES key-encryption key 0x81/00BB and traffic key 0x81/0051 (the key
# wrapped in DES-OFB), then in a second session the key-encryption key
# 0x84/00AA and the traffic key 0x84/0041; the radio restarts through its
# boot loader after each. In the field, over the serial IP link
# (kr5100-ppp-peer's relay), kr5100-kmf as a facility holding the keys
# seals with the standard MAC and enciphers with the P25 key stream: a
# rekey of 0x84/0042 wrapped under 00AA, sealed and enciphered under 0041,
# is acknowledged; the inventory lists the four keys; a sealed, enciphered
# delete takes 0042 out of the list and a second rekey brings it back; the
# same delete and rekey sealed with the DES MAC and enciphered in DES-OFB
# under 0051 are answered; the rekey sealed under other material for 0041
# is refused with status 4; a datagram enciphered under a key the radio
# lacks is reported with status 2; a sealed and enciphered zeroize empties
# the keys. No restart after each session's, no fatal stop, no key byte
# printed. Each run is bounded (40 s, 40 s, 60 s).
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
stop_sim() {
  kill -TERM "$sim_pid"
  local rc=0
  wait "$sim_pid" || rc=$?
  sim_pid=
  out=$(out)
  [ "$rc" = 0 ] || fail "the simulator exited $rc"
}

kek=5a17c3e80b9d4f26a1b2c3d4e5f60718293a4b5c6d7e8f90112233445566aa01
k41=0f1e2d3c4b5a69788796a5b4c3d2e1f00123456789abcdef0fedcba987654341
k42=c0ffee00112233445566778899aabbccddeeff00f0e1d2c3b4a5968778695a42
other=9e8d7c6b5a49382716a5b4c3d2e1f00f0123456789abcdef0fedcba987654399
k77=7777777777777777777777777777777777777777777777777777777777777777
dkek=0123456789abcdef
d51=133457799bbcdff1
(
  umask 077
  printf 'kek 84 00AA %s\n84 0041 %s\n' "$kek" "$k41" >"$state/fill.hex"
  printf '84 0041 %s\nkek 84 00AA %s\n84 0042 %s\n' "$k41" "$kek" "$k42" >"$state/k.hex"
  printf '84 0041 %s\nkek 84 00AA %s\n84 0042 %s\n' "$other" "$kek" "$k42" >"$state/other.hex"
  printf '84 0077 %s\n' "$k77" >"$state/absent.hex"
  printf 'kek 81 00BB %s\n81 0051 %s\n' "$dkek" "$d51" >"$state/fill-des.hex"
  printf '81 0051 %s\nkek 84 00AA %s\n84 0042 %s\n' "$d51" "$kek" "$k42" >"$state/des.hex"
)

# ---- Keyloading mode: the key-encryption key and the traffic key ----
# A first session: the DES key-encryption key 0x81/00BB and traffic key
# 0x81/0051 (storage 2). The next session's key-encryption key takes the
# same storage (the tool's 0xF001), so 00BB is replaced by 00AA.
"$sim" --state "$state/radio" "${ports[@]}" --restart-letter '$' --run-for 40 \
  --expect-reset boot-loader >"$state/sim.out" &
sim_pid=$!
wait_line "$state/sim.out" 30 "kr5100: port 0 tcp 127.0.0.1:$base owner 2" ||
  { out=$(out); fail "port 0 not given to the key-fill link (DES)"; }
out=$("$kfd" --port "127.0.0.1:$base" --key-file "$state/fill-des.hex" --storage 2 load 81 0051)
[ "$out" = $'kfd: message 29 body 1e018100bb00\nkfd: message 29 body 1e0181005100' ] || fail "the DES key fill"
wait_line "$state/sim.out" 15 'kr5100: reset: boot loader' || { out=$(out); fail "no power-down after the DES session"; }
stop_sim
cp "$state/sim.out" "$state/fill-des.out"
"$sim" --state "$state/radio" "${ports[@]}" --restart-letter '$' --run-for 40 \
  --expect-reset boot-loader >"$state/sim.out" &
sim_pid=$!
wait_line "$state/sim.out" 30 "kr5100: port 0 tcp 127.0.0.1:$base owner 2" ||
  { out=$(out); fail "port 0 not given to the key-fill link"; }
out=$("$kfd" --port "127.0.0.1:$base" --key-file "$state/fill.hex" load 84 0041)
[ "$out" = $'kfd: message 29 body 1e018400aa00\nkfd: message 29 body 1e0184004100' ] || fail "the key fill"
wait_line "$state/sim.out" 15 'kr5100: reset: boot loader' || { out=$(out); fail "no power-down after the session"; }
stop_sim
cp "$state/sim.out" "$state/fill.out"

# ---- In the field: sealed and enciphered over the serial IP link ----
relay=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$sim" --state "$state/radio" "${ports[@]}" --serial-ip-after 1 --run-for 60 >"$state/sim.out" &
sim_pid=$!
wait_line "$state/sim.out" 30 'kr5100: port 0 owner 8' || { out=$(out); fail "port 0 not given to the serial IP link"; }
"$peer" --port "127.0.0.1:$base" --udp-relay "$relay:49165" >"$state/peer.out" &
peer_pid=$!
wait_line "$state/peer.out" 15 "peer: udp relay 127.0.0.1:$relay -> 192.168.7.1:49165" ||
  { out=$(out); fail "no relay"; }
kmf_run() { "$kmf" --to "127.0.0.1:$relay" "$@"; }

out=$(kmf_run --key-file "$state/k.hex" --encipher 84 0041 rekey 84 0042)
[[ "$out" == "kmf: message 29 format "*" from 7654321 body 1e0184004200" ]] || fail "the sealed, enciphered rekey"
out=$(kmf_run inventory fd)
[[ "$out" == "kmf: message 14 format 00 from 7654321 body fd"* ]] || fail "inventory"
for id in 840041 840042 8400aa 810051; do [[ "$out" == *"$id"* ]] || fail "inventory: no $id"; done
out=$(kmf_run --key-file "$state/k.hex" --encipher 84 0041 delete 84 0042)
[[ "$out" == "kmf: message 9 format "*" from 7654321 body 0184004200" ]] || fail "the sealed, enciphered delete"
out=$(kmf_run inventory fd)
[[ "$out" == *840041* && "$out" == *8400aa* && "$out" != *840042* ]] || fail "delete: 0042 still listed"
out=$(kmf_run --key-file "$state/k.hex" --encipher 84 0041 rekey 84 0042)
[[ "$out" == "kmf: message 29 format "*" from 7654321 body 1e0184004200" ]] || fail "the rekey after the delete"
out=$(kmf_run --key-file "$state/des.hex" --encipher 81 0051 delete 84 0042)
[[ "$out" == "kmf: message 9 format "*" from 7654321 body 0184004200" ]] || fail "the DES-sealed, DES-OFB delete"
out=$(kmf_run --key-file "$state/des.hex" --encipher 81 0051 rekey 84 0042)
[[ "$out" == "kmf: message 29 format "*" from 7654321 body 1e0184004200" ]] || fail "the DES-sealed, DES-OFB rekey"
out=$(kmf_run --key-file "$state/other.hex" rekey 84 0042)
[[ "$out" == "kmf: message 22 format "*" from 7654321 body 1e"*"04" ]] || fail "a MAC under other material"
out=$(kmf_run --key-file "$state/absent.hex" --mac none --encipher 84 0077 hello)
[[ "$out" == "kmf: message 39 format "*" from 7654321 body "*"02" ]] || fail "a datagram under a key the radio lacks"
out=$(kmf_run --key-file "$state/k.hex" --encipher 84 0041 zeroize)
[[ "$out" == "kmf: message 34 "* ]] || fail "the sealed, enciphered zeroize"
out=$(kmf_run inventory fd 0 10)
[ "$out" = "kmf: message 14 format 00 from 7654321 body fd0000000000" ] || fail "zeroize: keys still listed"
stop_sim
grep -q '^kr5100: stopped at ' <<<"$out" || fail "no stop line"
if grep -q 'reset:\|fatal' "$state/sim.out"; then fail "a restart or a fatal stop in the field"; fi
if grep -q -i "${kek:0:16}\|${k41:0:16}\|${k42:0:16}\|$dkek\|$d51" "$state/fill-des.out" "$state/fill.out" \
  "$state/sim.out" "$state/peer.out"; then
  fail "key bytes printed"
fi
echo "kmm crypto: ok"

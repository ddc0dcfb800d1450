#!/usr/bin/env bash
# The framed serial link over Bluetooth, on the host clock (the accessory
# peer keeps host time). With --accessory the framed link runs on port 0; a
# remote that offers only the serial port, with its serial side on TCP, is
# found and chosen through the user interface's list (`bt search`, `bt
# select 0`): the manager pairs it and connects its serial port, and the
# link's transport becomes the Bluetooth bridge. kr5100-accessory-peer on the
# remote's TCP port brings the link up to `peer: linked` and the radio's
# offer `kr5100: accessory status 3`, as over port 0. The remote loses the
# link (out of range): the bridge detaches, the framed link is back on port
# 0, and an accessory there links anew (the connection the remote left is
# restarted first); the radio runs on.
set -euo pipefail
sim=$1
peer=$2
work=$(mktemp -d)
source "$(dirname "$0")/sim_kit.sh"
remote=$((base + 21))
board=$((base + 20))
pid=
finish() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap finish EXIT
log=$work/sim.log

printf '1 bt remote add 0A1B2C3D4E5F name Dongle profiles spp serial-tcp\n2 bt 1\n3 bt search\n12 bt select 0\n' >"$work/script"
"$sim" --accessory --run-for 600 --state "$work/s" "${ports[@]}" --board-script "$work/script" >"$log" 2>&1 &
pid=$!
out_now() { out=$(cat "$log"); }
wait_line "$log" 60 "kr5100: bt remote 0A1B2C3D4E5F serial tcp 127.0.0.1:$remote" || { out_now; fail "no serial TCP port"; }
wait_line "$log" 90 "kr5100: bt remote 0A1B2C3D4E5F linked" || { out_now; fail "the manager did not connect the remote"; }
said=$(timeout 120 "$peer" --port "127.0.0.1:$remote" --connect) || { out_now; fail "the peer over Bluetooth ended with an error: $said"; }
[ "$(tail -n1 <<<"$said")" = "peer: linked" ] || { out_now; fail "the peer over Bluetooth said: $said"; }
wait_line "$log" 30 "kr5100: accessory status 3" || { out_now; fail "no offer over Bluetooth"; }
grep -q -x "kr5100: bt remote 0A1B2C3D4E5F serial DEED.*" "$log" || { out_now; fail "no link frames to the remote"; }

# The remote leaves range: the link is lost (the manager's reconnects find
# nobody), the bridge detaches, and the radio runs on.
exec 3<>"/dev/tcp/127.0.0.1/$board"
printf 'bt remote range 0A1B2C3D4E5F out\n' >&3
read -r -t 20 answer <&3 || true
[ "$answer" = "ok" ] || { out_now; fail "bt remote range answered '$answer'"; }
wait_line "$log" 30 "kr5100: bt remote 0A1B2C3D4E5F unlinked" || { out_now; fail "the remote was not unlinked"; }
exec 3>&-
said=$(timeout 120 "$peer" --port "127.0.0.1:$base" --connect) || { out_now; fail "the peer on port 0 ended with an error: $said"; }
[ "$(tail -n1 <<<"$said")" = "peer: linked" ] || { out_now; fail "the peer on port 0 said: $said"; }
grep -q -x "peer: restart" <<<"$said" || { out_now; fail "the connection the remote left was not restarted: $said"; }
out_now
if grep -q 'fatal\|kr5100: reset\|kr5100: boot 2' <<<"$out"; then fail "the radio stopped"; fi
echo "bt bridge: ok"

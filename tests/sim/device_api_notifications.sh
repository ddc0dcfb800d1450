#!/usr/bin/env bash
# The device API's user-interface resources from the host, on the host
# clock: a notification POSTed to notifications/v0 (built with protoc
# --encode=pb.NotificationRequest) answers 2.01 with the Location
# notifications/v0/0 and its resource decodes (pb.NotificationStatus) to
# open false; a launcher POSTed to launchers/v0?uid=map answers 2.01 with
# the Location launchers/v0/map; comms/v0 answers 2.05 with the Location of
# the selector of the channel list (the boot's radio mode 2), whose summary
# decodes (pb.CommsSelectorInfo) to the factory zone's three channel
# entries. SIGTERM then stops the run (exit 0). Each client runs with -B
# above its own duration and is judged by its output only.
set -euo pipefail
sim=$1
proto_dir=$2
state=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$state"
}
trap cleanup EXIT
source "$(dirname "$0")/sim_kit.sh"
client=coap-client-notls

"$sim" --state "$state/s" "${ports[@]}" >"$state/out" 2>&1 &
sim_pid=$!
url=""
for _ in $(seq 1 300); do
  url=$(grep -o -m1 '^kr5100: device API coap://127\.0\.0\.1:[0-9]*/$' "$state/out" | sed 's/^kr5100: device API //' || true)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || fail "no device API line within 30 s"

printf 'type: 2\ntitle: "Note"\ntext: "Hello"\noption1: "Yes"\noption2: "No"\n' |
  protoc --encode=pb.NotificationRequest -I "$proto_dir" "$proto_dir/device_api.proto" >"$state/n.bin"
post=$(timeout 20 "$client" -B 10 -v 6 -m post -t 42 -f "$state/n.bin" "${url}notifications/v0" 2>&1 || true)
grep -q 'c:2\.01.*Location-Path:notifications, Location-Path:v0, Location-Path:0 \]' <<<"$post" ||
  fail "the notification POST was not answered 2.01 with its location: $post"
(cd "$state" && timeout 20 "$client" -B 10 -o s.bin "${url}notifications/v0/0" >/dev/null 2>&1 || true)
[ -f "$state/s.bin" ] || fail "notifications/v0/0 gave no payload file"
status=$(protoc --decode=pb.NotificationStatus -I "$proto_dir" "$proto_dir/device_api.proto" <"$state/s.bin" 2>&1) ||
  fail "the notification status did not decode: $status"
grep -q -x 'open: false' <<<"$status" || fail "a created notification is not open false: $status"

printf 'name: "Map"\n' | protoc --encode=pb.Launcher -I "$proto_dir" "$proto_dir/device_api.proto" >"$state/l.bin"
launcher=$(timeout 20 "$client" -B 10 -v 6 -m post -t 42 -f "$state/l.bin" "${url}launchers/v0?uid=map" 2>&1 || true)
grep -q 'c:2\.01.*Location-Path:launchers, Location-Path:v0, Location-Path:map \]' <<<"$launcher" ||
  fail "the launcher POST was not answered 2.01 with its location: $launcher"

comms=$(timeout 20 "$client" -B 10 -v 6 "${url}comms/v0" 2>&1 || true)
selector=$(grep -o 'Location-Path:comms, Location-Path:v0, Location-Path:[0-9a-f]*' <<<"$comms" | sed 's/.*Location-Path://' || true)
grep -q 'c:2\.05' <<<"$comms" && [ -n "$selector" ] || fail "comms/v0 did not answer 2.05 with a selector: $comms"
(cd "$state" && timeout 20 "$client" -B 10 -o c.bin "${url}comms/v0/$selector" >/dev/null 2>&1 || true)
[ -f "$state/c.bin" ] || fail "the selector gave no payload file"
info=$(protoc --decode=pb.CommsSelectorInfo -I "$proto_dir" "$proto_dir/device_api.proto" <"$state/c.bin" 2>&1) ||
  fail "the selector summary did not decode: $info"
grep -q -x 'totalCount: 3' <<<"$info" || fail "the selector does not count the zone's three entries: $info"

kill -TERM "$sim_pid"
rc=0
wait "$sim_pid" || rc=$?
sim_pid=""
[ "$rc" = 0 ] || fail "the simulator exited $rc on SIGTERM"
echo "device_api_notifications: ok"

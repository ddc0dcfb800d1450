#!/usr/bin/env bash
# The device API's user-interface resources from the host, on the host
# clock: a notification POSTed to notifications/v0 (built with protoc
# --encode=pb.NotificationRequest) once normal operation has started and
# the left soft key (board key 30) has taken the start-up popup away
# answers 2.01 with the Location notifications/v0/0; a PUT on it answers
# 2.04 when the home screen shows it, the board control line's
# `display texts` lists its text "Hello", and the left soft key (option 1,
# "Yes") makes the resource decode (pb.NotificationStatus) to result 1; a
# second one, created only, decodes to open false; a launcher POSTed to
# launchers/v0?uid=map answers 2.01 with the Location launchers/v0/map;
# comms/v0 answers 2.05 with the Location of the selector of the channel
# list (the boot's radio mode 2), whose summary decodes
# (pb.CommsSelectorInfo) to the factory zone's three channel entries.
# SIGTERM then stops the run (exit 0). Each client runs with -B above its
# own duration and is judged by its output only.
set -euo pipefail
source "$(dirname "$0")/device_api_kit.sh"

start_sim
wait_api

board_open
soft_key() { key 30; }
wait_line "$state/out" 60 "kr5100: engine mode 6" || fail "no normal operation within 60 s"
# The start-up popup (its soft key "OK") comes a few seconds later; the left
# soft key takes it away, leaving the home screen.
for _ in $(seq 1 30); do
  board "display texts"
  grep -q -x 'text .* "OK"' <<<"$reply" && break
  sleep 0.5
done
grep -q -x 'text .* "OK"' <<<"$reply" || fail "no start-up popup within 15 s: $reply"
soft_key
sleep 2
printf 'type: 2\ntitle: "Note"\ntext: "Hello"\noption1: "Yes"\noption2: "No"\n' |
  protoc --encode=pb.NotificationRequest -I "$proto_dir" "$proto_dir/device_api.proto" >"$state/n.bin"
post=$(timeout 20 "$client" -B 10 -v 6 -m post -t 42 -f "$state/n.bin" "${url}notifications/v0" 2>&1 || true)
grep -q 'c:2\.01.*Location-Path:notifications, Location-Path:v0, Location-Path:0 \]' <<<"$post" ||
  fail "the notification POST was not answered 2.01 with its location: $post"
put=$(timeout 20 "$client" -B 10 -v 6 -m put "${url}notifications/v0/0" 2>&1 || true)
board "display texts"
grep -q 'c:2\.04' <<<"$put" || fail "the notification PUT was not answered 2.04: $put; the screen: $reply"
grep -q -x 'text .* "Hello"' <<<"$reply" || fail "the prompt's text is not drawn: $reply"
soft_key  # option 1, "Yes"
sleep 0.5
(cd "$state" && timeout 20 "$client" -B 10 -o a.bin "${url}notifications/v0/0" >/dev/null 2>&1 || true)
answer=$(protoc --decode=pb.NotificationStatus -I "$proto_dir" "$proto_dir/device_api.proto" <"$state/a.bin" 2>&1) ||
  fail "the answered notification's status did not decode: $answer"
grep -q -x 'result: 1' <<<"$answer" || fail "the left soft key did not give result 1: $answer"
exec 3>&-

# A second notification, created and not shown: open false.
post=$(timeout 20 "$client" -B 10 -v 6 -m post -t 42 -f "$state/n.bin" "${url}notifications/v0" 2>&1 || true)
grep -q 'c:2\.01.*Location-Path:notifications, Location-Path:v0, Location-Path:1 \]' <<<"$post" ||
  fail "the second notification POST was not answered 2.01 with its location: $post"
(cd "$state" && timeout 20 "$client" -B 10 -o s.bin "${url}notifications/v0/1" >/dev/null 2>&1 || true)
[ -f "$state/s.bin" ] || fail "notifications/v0/1 gave no payload file"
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

stop_sim
echo "device_api_notifications: ok"

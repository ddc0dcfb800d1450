#!/usr/bin/env bash
# A client's journeys through the device API on the host clock, with
# coap-client, protoc and the board control line at base + 20.
#
# Versions: system/v0/versions (pb.SystemVersions) shows the factory image
# and flash version texts, not a run of '_' from erased flash.
#
# A notification while another screen has focus: the left soft key (board
# key 30) on the home screen opens the menu; a notification POSTed then
# answers 2.01, its PUT and a GET beside it are polled until the engine
# gives up (5.03 after 30 s) and the menu is still drawn. Back (key 30) on
# the home screen, the sweep's cancel finds the notification not on the
# display, so it has failed: the waiting GET answers open false, a PUT
# answers 4.12 "Notification failed" and the next PUT 2.04 within 3 s,
# with the prompt on the glass (golden prompt_yes_no). The left soft key
# answers result 1; a second one, the right soft key (board key 31),
# result 2; one without style closes by itself (result 0); one more, no
# longer refreshed, is taken off the glass by the sweep within 20 s and
# reads open false. Then each type 0..5 is shown
# once and compared with its golden image (prompt_type<N>): the icon of its
# kind, the title line for type 0, the labels cut at 8 characters.
#
# The knob: fresh observers of the comms selector, comms/v0, radio/v0 and
# network/v0 each see one notification for a step that changes what they
# show (the selector's new currentIndex, the trunked channel's network
# type) and none for a step to the position the knob is already at.
# SIGTERM then stops the run (exit 0).
set -euo pipefail
source "$(dirname "$0")/device_api_kit.sh"

decode() { protoc --decode="pb.$1" -I "$proto_dir" "$proto_dir/device_api.proto" <"$2" 2>&1; }
encode() { protoc --encode="pb.$1" -I "$proto_dir" "$proto_dir/device_api.proto"; }

start_sim
wait_api

board_open
# Whether the glass now shows the quoted text $1 (nothing drawn over it).
visible() {
  board "display texts visible"
  grep -q -E "^text -?[0-9]+ -?[0-9]+ [0-9]+ \"$1\"\$" <<<"$reply"
}
# The glass against tests/sim/golden/$1.
glass() {
  board "display"
  glass_check "$reply" "$1"
}
# The same for a dialog whose icon is animated (four pages, 500 ms each, on
# the host clock): the glass is taken every 250 ms for up to 2.5 s until it
# equals the golden, which holds one of the pages; the last take reports.
glass_animated() {
  local quiet
  quiet=$(mktemp -d -p "$state")
  for _ in $(seq 1 10); do
    board "display"
    KR_SIM_FAILURES_DIR=$quiet python3 "$(dirname "$0")/glass.py" "$1" <<<"$reply" >/dev/null 2>&1 && return 0
    sleep 0.25
  done
  glass_check "$reply" "$1"
}
# GET of $1 into $state/$2 (the client waits up to $3 s).
get() { (cd "$state" && timeout $(($3 + 10)) "$client" -B "$3" -o "$2" "${url}$1" >/dev/null 2>&1 || true); }
put() { timeout $(($2 + 10)) "$client" -B "$2" -v 6 -m put "${url}$1" 2>&1 || true; }
# POST of a NotificationRequest of type $1 (options $2, $3; style $4, true
# unless given: the prompt waits for an answer); $path is its location.
post_note() {
  printf 'type: %s\ntitle: "Note"\ntext: "Hello"\noption1: "%s"\noption2: "%s"\nstyle: %s\n' "$1" "$2" "$3" "${4:-true}" |
    encode NotificationRequest >"$state/n.bin"
  local p
  p=$(timeout 20 "$client" -B 10 -v 6 -m post -t 42 -f "$state/n.bin" "${url}notifications/v0" 2>&1 || true)
  path=$(grep -o 'Location-Path:notifications, Location-Path:v0, Location-Path:[0-9a-f]*' <<<"$p" | sed 's/.*Location-Path:/notifications\/v0\//' || true)
  grep -q 'c:2\.01' <<<"$p" && [ -n "$path" ] || fail "the notification POST (type $1) was not answered 2.01 with a location: $p"
}
status_of() {
  rm -f "$state/g.bin"
  get "$1" g.bin "${2:-10}"
  [ -f "$state/g.bin" ] || fail "GET $1 gave no payload within ${2:-10} s"
  status=$(decode NotificationStatus "$state/g.bin") || fail "the status of $1 did not decode: $status"
}

wait_line "$state/out" 60 "kr5100: engine mode 6" || fail "no normal operation within 60 s"
for _ in $(seq 1 30); do
  visible 'OK' && break
  sleep 0.5
done
visible 'OK' || fail "no start-up popup within 15 s: $reply"
key 30
sleep 1
visible 'Menu' || fail "the home screen is not back after the popup: $reply"

# ---- Versions ----
get system/v0/versions v.bin 10
versions=$(decode SystemVersions "$state/v.bin") || fail "system/v0/versions did not decode: $versions"
grep -q '____' <<<"$versions" && fail "a version text reads as erased flash: $versions"
for name in image_version flash_version; do
  grep -q -E "^  $name: \"[A-Za-z0-9]" <<<"$versions" || fail "no $name text: $versions"
done

# ---- A notification while the menu has focus ----
key 30
sleep 1
visible 'Settings' || fail "the menu did not open: $reply"
post_note 2 Yes No
first=$path
t0=$SECONDS
put "$first" 45 >"$state/put.txt" &
putter=$!
sleep 1  # the GET comes once the PUT has sent it
polled=$(timeout 55 "$client" -B 45 -v 6 "${url}$first" 2>&1 || true)
wait "$putter"
waited=$(cat "$state/put.txt")
grep -q 'c:5\.03' <<<"$waited" || fail "the PUT while the menu has focus was not answered 5.03: $waited"
((SECONDS - t0 >= 29)) || fail "the PUT was answered before the engine's 30 s: $waited"
grep -q 'c:5\.03' <<<"$polled" || fail "the GET of a pending notification was not polled into 5.03: $polled"
visible 'Settings' || fail "the menu is no longer drawn: $reply"
visible 'Hello' && fail "the notification was drawn over the menu: $reply"
key 30
sleep 1
visible 'Menu' || fail "back did not return to the home screen: $reply"
# The sweep cancels it within 15 s of the last refresh; not on the display,
# it has failed.
t0=$SECONDS
status_of "$first" 25
grep -q -x 'open: false' <<<"$status" || fail "the refused notification is not open false: $status"
((SECONDS - t0 <= 20)) || fail "the notification failed only after $((SECONDS - t0)) s"
again=$(put "$first" 10)
grep -q 'c:4\.12.*Notification failed' <<<"$again" || fail "the PUT after the refusal was not 4.12: $again"
t0=$SECONDS
shown=$(put "$first" 10)
grep -q 'c:2\.04' <<<"$shown" || fail "the second PUT was not answered 2.04: $shown"
((SECONDS - t0 <= 3)) || fail "the 2.04 took $((SECONDS - t0)) s"
visible 'Hello' || fail "2.04 but the prompt is not on the glass: $reply"
glass prompt_yes_no.txt
key 30
sleep 0.5
status_of "$first"
grep -q -x 'result: 1' <<<"$status" || fail "the left soft key did not give result 1: $status"
visible 'Hello' && fail "the prompt stays on the glass after the answer: $reply"

# ---- The right soft key ----
post_note 2 Yes No
put "$path" 10 | grep -q 'c:2\.04' || fail "the second notification was not shown"
key 31
sleep 0.5
status_of "$path"
grep -q -x 'result: 2' <<<"$status" || fail "the right soft key did not give result 2: $status"

# ---- Without style the prompt is timed: it closes by itself, no choice ----
post_note 2 Yes No false
reply=$(put "$path" 10)
grep -q 'c:2\.04' <<<"$reply" || fail "the timed notification was not shown: $reply"
t0=$SECONDS
while visible 'Hello'; do
  ((SECONDS - t0 <= 8)) || fail "the timed prompt is still on the glass after 8 s"
  sleep 0.5
done
status_of "$path"
grep -q -x 'result: 0' <<<"$status" || fail "the timed prompt did not close without a choice: $status"

# ---- Left to the sweep ----
post_note 2 Yes No
put "$path" 10 | grep -q 'c:2\.04' || fail "the third notification was not shown"
t0=$SECONDS
while visible 'Hello'; do
  ((SECONDS - t0 <= 20)) || fail "the unrefreshed prompt is still on the glass after 20 s"
  sleep 1
done
((SECONDS - t0 >= 9)) || fail "the prompt went off the glass after only $((SECONDS - t0)) s"
status_of "$path"
grep -q -x 'open: false' <<<"$status" || fail "the swept notification is not open false: $status"

# ---- Each type on the glass ----
for type in 0 1 2 3 4 5; do
  post_note "$type" Confirmed No
  put "$path" 10 | grep -q 'c:2\.04' || fail "type $type was not shown"
  visible 'Confirme' || fail "type $type: the first label is not cut at 8 characters: $reply"
  # Type 5's icon is the animated one.
  if ((type == 5)); then glass_animated "prompt_type$type.txt"; else glass "prompt_type$type.txt"; fi
  key 30
  sleep 0.5
  timeout 20 "$client" -B 10 -m delete "${url}$path" >/dev/null 2>&1 || true
done

# ---- The knob's channel change seen by the observers ----
# Each step is watched by fresh observers of the comms selector, comms/v0,
# radio/v0 and network/v0 for 4 s after their answers, well inside the 15 s
# refresh, so every notification after the registration's answer is a change. "knob 2" selects
# CHANNEL 2 (index 1): the selector and comms/v0 notify once, the selector
# with currentIndex 1. The same position again changes nothing: no
# notification anywhere. "knob 3" selects the trunked CHANNEL 3 (index 2):
# the selector with currentIndex 2, and network/v0 with its new type.
reply=$(timeout 20 "$client" -B 10 -v 6 "${url}comms/v0" 2>&1 || true)
selector=$(grep -o -m1 'Location-Path:comms, Location-Path:v0, Location-Path:[0-9a-f]*' <<<"$reply" | sed 's/.*Location-Path:/comms\/v0\//' || true)
[ -n "$selector" ] || fail "GET comms/v0 gave no selector location: $reply"
# Observes while $1 is sent on the board control line: the step goes once
# every observer holds its registration's answer (an answer the engine
# postpones would otherwise carry the change; on a loaded machine that can
# take seconds), and the observers stop 4 s after it, well inside the 15 s
# refresh that follows each answer. $notes[name] is then the number of
# notifications of each resource.
declare -A notes
watch_step() {
  local pids=() r
  for r in "$selector" comms/v0 radio/v0 network/v0; do
    timeout 60 stdbuf -oL "$client" -v 6 -s 40 -B 10 "${url}$r" >"$state/obs.${r//\//_}" 2>&1 &
    pids+=($!)
  done
  local n=0
  for _ in $(seq 1 200); do
    n=0
    for r in "$selector" comms/v0 radio/v0 network/v0; do
      grep -a -q 'c:2\.05' "$state/obs.${r//\//_}" 2>/dev/null && n=$((n + 1))
    done
    ((n == 4)) && break
    sleep 0.1
  done
  ((n == 4)) || fail "the observers of step '$1' were not all answered within 20 s"
  board "$1"
  sleep 4
  kill -TERM "${pids[@]}" 2>/dev/null || true
  wait "${pids[@]}" 2>/dev/null || true
  for r in "$selector" comms/v0 radio/v0 network/v0; do
    notes[$r]=$(grep -a -c -E 't:(CON|NON) c:2\.05 .*Observe:[1-9]' "$state/obs.${r//\//_}" || true)
  done
}
current_index() {
  rm -f "$state/s.bin"
  get "$selector" s.bin 10
  decode CommsSelectorInfo "$state/s.bin" | sed -n 's/^currentIndex: //p'
}
watch_step "knob 2"
[ "${notes[$selector]}" = 1 ] || fail "a knob step to CHANNEL 2: the selector notified ${notes[$selector]} times"
[ "${notes[comms/v0]}" = 1 ] || fail "a knob step to CHANNEL 2: comms/v0 notified ${notes[comms/v0]} times"
[ "$(current_index)" = 1 ] || fail "after the knob step the selector's currentIndex is not 1"
watch_step "knob 2"
for r in "$selector" comms/v0 radio/v0 network/v0; do
  [ "${notes[$r]}" = 0 ] || fail "a knob step that changes nothing: $r notified ${notes[$r]} times"
done
watch_step "knob 3"
[ "${notes[$selector]}" = 1 ] || fail "a knob step to CHANNEL 3: the selector notified ${notes[$selector]} times"
[ "${notes[network/v0]}" = 1 ] || fail "a knob step to the trunked CHANNEL 3: network/v0 notified ${notes[network/v0]} times"
[ "$(current_index)" = 2 ] || fail "after the knob step the selector's currentIndex is not 2"
exec 3>&-

stop_sim
echo "device_api_journeys: ok"

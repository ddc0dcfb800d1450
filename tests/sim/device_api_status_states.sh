#!/usr/bin/env bash
# A device API status message on the simulated P25 site, followed state by
# state as a client polls it (host clock, fresh state, trunking in service):
#   1. the site keeps silent on status updates (board line "site answer 18
#      silence"): the POST's record goes queued (3) -> sending (1) when the
#      radio puts the update on the air, stays sending while no answer
#      comes, and ends failed (4) when the request queue gives up; the
#      site's log holds the update (opcode 18, status 5 to unit 123);
#   2. the site acknowledges again ("site answer 18 ack"): a new POST goes
#      3 -> 1 -> 2 (sent), never back;
#   3. the site denies ("site answer 18 deny 16"): a new POST ends failed (4).
# The states every poll saw never go backwards (3, then 1, then 2 or 4).
# Texts are off on this network (type 3: its radio information carries a
# maximum length of 0): a text POSTed first is refused and leaves no record,
# and the status results that follow (the silent site's failure, the
# acknowledgement, the denial) create none: the text record stays its own.
set -euo pipefail
source "$(dirname "$0")/device_api_kit.sh"
pb() { protoc "$1" -I "$proto_dir" "$proto_dir/device_api.proto"; }

start_trunked
board_open

# Posts status 5 to unit 123 and checks the answer names id $1.
post_status() {
  printf 'destination: "p25-unit:123"\nstatus: 5\n' | pb --encode=pb.StatusSendRequest >"$state/req.bin"
  local post
  post=$(cd "$state" && timeout 20 "$client" -B 10 -v 6 -m post -t 42 -f req.bin "${url}status-msg/v0/messages/send" 2>&1 || true)
  grep -q "c:2\.01.*Location-Query:id=$1 \]" <<<"$post" || fail "POST $1 was not answered 2.01 with its location: $post"
}
# Polls id $1 every 0.3 s until state $2 (at most $3 polls); $seen holds the
# states in the order they were first seen.
poll_until() {
  seen=""
  local s=""
  for _ in $(seq 1 "$3"); do
    rm -f "$state/sent.bin"
    (cd "$state" && timeout 10 "$client" -B 5 -o sent.bin "${url}status-msg/v0/messages/send?id=$1" >/dev/null 2>&1 || true)
    s=$(pb --decode=pb.StatusMessage <"$state/sent.bin" 2>/dev/null | sed -n 's/^state: //p' || true)
    if [ -n "$s" ] && [ "${seen##* }" != "$s" ]; then seen="${seen:+$seen }$s"; fi
    [ "$s" = "$2" ] && return 0
    sleep 0.3
  done
  fail "id $1 did not reach state $2 (seen: $seen)"
}

# Whether the text record answers 4.04 for ids 0 and 1 (no outgoing text).
no_text_record() {
  local got
  for id in 0 1; do
    got=$(timeout 10 "$client" -B 5 -v 6 "${url}text-msg/v0/messages/send?id=$id" 2>&1 || true)
    grep -q "c:4\.04 .*ID mismatch" <<<"$got" || fail "$1: text record $id: $got"
  done
}
printf 'destination: "p25-unit:123"\ntext: "HELLO"\nencoding: "ASCII"\n' | pb --encode=pb.TextSendRequest >"$state/text.bin"
post=$(cd "$state" && timeout 20 "$client" -B 10 -v 6 -m post -t 42 -f text.bin "${url}text-msg/v0/messages/send" 2>&1 || true)
grep -q 'c:4\.00' <<<"$post" || fail "a text on this network was not refused 4.00: $post"
no_text_record "before the status messages"

board "site answer 18 silence"
post_status 1
poll_until 1 1 60
case $seen in "1" | "3 1") ;; *) fail "silent site: states $seen, not 3 then 1" ;; esac
sleep 2
poll_until 1 1 1

# The sending record refuses a second POST until it ends.
post=$(cd "$state" && timeout 20 "$client" -B 10 -v 6 -m post -t 42 -f req.bin "${url}status-msg/v0/messages/send" 2>&1 || true)
grep -q 'c:5\.03' <<<"$post" || fail "a POST while sending was not refused 5.03: $post"
poll_until 1 4 200
case $seen in "1 4") ;; *) fail "unanswered update: states $seen, not 1 then 4" ;; esac

board "site answer 18 ack"
post_status 2
poll_until 2 2 60
case $seen in "3 1 2" | "1 2" | "3 2" | "2") ;; *) fail "acknowledged: states $seen out of order" ;; esac
# The acknowledgement came after the update went out: the record was
# sending first whenever a poll saw it before the end.
[ "$seen" != "3 2" ] || fail "acknowledged: queued went straight to sent"

board "site answer 18 deny 16"
post_status 3
poll_until 3 4 60
case $seen in "3 1 4" | "1 4" | "4") ;; *) fail "denied: states $seen out of order" ;; esac
no_text_record "after the status results"

stop_sim
if grep -q '^kr5100: \(fatal\|reset\):' <<<"$out"; then fail "the radio stopped or restarted"; fi
# The site's log, printed at the end of the run.
grep -q '^kr5100: site heard opcode 18 octets 050000007B' <<<"$out" || fail "the site did not hear status 5 to unit 123"
echo "device_api_status_states: ok"

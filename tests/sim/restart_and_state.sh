#!/usr/bin/env bash
# The simulator end to end: a fatal stop restarts the firmware, the next boot
# takes the crash path, and the flash images in the state directory are kept
# and written again by the next start.
set -euo pipefail
sim=$1
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
# The serial ports listen on 127.0.0.1: a base of our own keeps parallel runs apart.
ports=(--port-base $((20000 + ($$ * 37) % 40000)))

fail() { echo "FAIL: $*"; echo "$out"; exit 1; }

out=$("$sim" --virtual --run-for 3 --fatal-after 1 --state "$state" "${ports[@]}")
grep -q '^kr5100: boot 1: tasks released$' <<<"$out" || fail "first boot did not release its tasks"
grep -q '^kr5100: reset: fatal$' <<<"$out" || fail "no fatal reset"
grep -q '^kr5100: boot 2: crash path$' <<<"$out" || fail "second boot did not take the crash path"

for f in nor-flash.img serial-flash.img clock-chip.img; do
  [ -s "$state/$f" ] || fail "state directory lacks $f"
done
before=$(md5sum "$state/nor-flash.img")
out=$("$sim" --virtual --run-for 1 --state "$state" "${ports[@]}")
grep -q '^kr5100: boot 1: tasks released$' <<<"$out" || fail "a start on kept images did not boot"
after=$(md5sum "$state/nor-flash.img")
[ "$before" != "$after" ] || fail "the kept NOR image was not written by the next start (fault log boot record)"
echo "ok"

#!/usr/bin/env bash
# The simulator end to end: a fatal stop restarts the firmware, the next boot
# takes the crash path, whose shutdown loop restarts into the boot loader; a
# power-down started by option switches off; and the flash images in the
# state directory are kept and written again by the next start.
set -euo pipefail
sim=$1
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
source "$(dirname "$0")/sim_kit.sh"

out=$("$sim" --virtual --run-for 3 --fatal-after 1 --expect-reset fatal --state "$state" "${ports[@]}")
grep -q '^kr5100: boot 1: tasks released$' <<<"$out" || fail "first boot did not release its tasks"
grep -q '^kr5100: reset: fatal$' <<<"$out" || fail "no fatal reset"
grep -q '^kr5100: boot 2: crash path$' <<<"$out" || fail "second boot did not take the crash path"
# Docked at the first sample of the loop: the restart into the boot loader
# with the N option, the image letter and "L".
grep -q '^kr5100: boot 3: boot loader received "QxxxF" "SN-" "A" "L"$' <<<"$out" || fail "the loop's hand-over texts"
[ "$(grep -A1 '^kr5100: boot 2: crash path$' <<<"$out" | tail -1)" = "kr5100: reset: boot loader" ] ||
  fail "the crash path did not restart into the boot loader"
grep -q '^kr5100: boot 3: tasks released$' <<<"$out" || fail "third boot did not release its tasks"

# Mode 0: the loop holds its off target for 1 s, the power goes (exit 0).
out=$("$sim" --virtual --run-for 20 --power-down-after 1 --power-down-mode 0 --state "$state" "${ports[@]}") ||
  fail "power-down run exited $?"
[ "$(tail -1 <<<"$out")" = "kr5100: power off" ] || fail "mode 0 power-down did not end in power off"

for f in nor-flash.img serial-flash.img clock-chip.img; do
  [ -s "$state/$f" ] || fail "state directory lacks $f"
done
before=$(md5sum "$state/nor-flash.img")
out=$("$sim" --virtual --run-for 1 --state "$state" "${ports[@]}")
grep -q '^kr5100: boot 1: tasks released$' <<<"$out" || fail "a start on kept images did not boot"
grep -q '^kr5100: CP state 3$' <<<"$out" || fail "the CP task did not run in its alternate state"
after=$(md5sum "$state/nor-flash.img")
[ "$before" != "$after" ] || fail "the kept NOR image was not written by the next start (fault log boot record)"
echo "ok"

#!/usr/bin/env bash
# The simulator as a new user meets it, end to end: bad flash images, a
# restart loop, stop signals during a restart loop, a second simulator on one
# state directory, bad option values. Every run is bounded: a simulator that
# hangs fails the test instead of hanging it.
set -euo pipefail
sim=$1
work=$(mktemp -d)
source "$(dirname "$0")/sim_kit.sh"

simexe=$(readlink -f "$sim")

# Every image of the simulator still running on one of our state directories
# (the simulator itself or a process it started).
ours() {
  local p
  local -a args
  # The command line first, read without a process of its own: on a busy
  # machine a readlink for every process takes seconds.
  for p in /proc/[0-9]*; do
    { mapfile -d '' -t args <"$p/cmdline"; } 2>/dev/null || continue
    [[ "${args[*]}" == *"$work/"* ]] || continue
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$simexe" ] && echo "${p#/proc/}"
  done
  return 0
}
cleanup() {
  local p
  for p in $(ours); do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Runs the simulator (bounded), output in $out, exit status in $rc.
run() {
  rc=0
  out=$(timeout -s KILL 120 "$sim" --virtual --port-base "$base" "$@" 2>&1) || rc=$?
}

# A state directory with a built codeplug, copied for each case.
run --run-for 1 --state "$work/good"
[ "$rc" = 0 ] || fail "a fresh start failed"
fresh() { rm -rf "$work/$1"; cp -r "$work/good" "$work/$1"; echo "$work/$1"; }

# A NOR image of the wrong size is refused and left alone.
st=$(fresh short)
truncate -s 1000 "$st/nor-flash.img"
run --run-for 1 --state "$st"
[ "$rc" = 1 ] || fail "short NOR image: exit $rc, want 1"
grep -qF "kr5100: $st/nor-flash.img is 1000 bytes, not the 4198400 bytes of a NOR flash image" <<<"$out" ||
  fail "short NOR image: no error naming the file and the size"
[ "$(stat -c %s "$st/nor-flash.img")" = 1000 ] || fail "short NOR image was rewritten"

# A serial flash image of the wrong size is re-formatted, in one line, and the radio boots.
st=$(fresh short_serial)
truncate -s 1000 "$st/serial-flash.img"
run --run-for 1 --state "$st"
[ "$rc" = 0 ] || fail "short serial flash image: exit $rc, want 0"
[ "$(grep -c "serial-flash.img is 1000 bytes.*re-formatted" <<<"$out")" = 1 ] || fail "no one-line re-format notice"
grep -q '^kr5100: boot 1: tasks released$' <<<"$out" || fail "no boot after the re-format"

# A clock chip image of the wrong size is a chip at first power, and the start says so in one line.
for size in 10 100000; do
  st=$(fresh "clock_$size")
  truncate -s "$size" "$st/clock-chip.img"
  run --run-for 1 --state "$st"
  [ "$rc" = 0 ] || fail "clock chip image of $size bytes: exit $rc, want 0"
  [ "$(grep -c "clock-chip.img is $size bytes, not the 64 bytes of a clock chip image: replaced" <<<"$out")" = 1 ] ||
    fail "clock chip image of $size bytes: no one-line notice"
  [ "$(stat -c %s "$st/clock-chip.img")" = 64 ] || fail "clock chip image of $size bytes was not replaced"
done

# A NOR image that is there is the radio's own: a byte changed in a unit of
# codeplug instance 0 is not replaced by a factory codeplug before the boot.
# The firmware meets the damaged instance and starts in service mode (reason
# 2: instance 0 does not open) with port 0 given to the programming protocol, and
# the changed unit is still in the image, as changed, for the programming
# client to read.
st=$(fresh edited)
python3 - "$st/nor-flash.img" >"$work/edited_at" <<'PY'
import sys
path = sys.argv[1]
nor = bytearray(open(path, 'rb').read())
for s in range(48):  # the block manager's 64 KiB sectors from 0x60000
    sec = 0x60000 + s * 0x10000
    if nor[sec] >> 4 != 4 or nor[sec + 1] != 0xE0:
        continue
    for u in range(127):
        h = sec + 4 + u * 516
        if nor[h] >> 4 == 0 and nor[h + 1] & 0x1F == 0x10:  # partition 0, committed
            nor[h + 4 + 100] ^= 0x80  # always a change, whatever the byte held
            open(path, 'wb').write(nor)
            print(h, nor[h + 4 + 100])
            sys.exit(0)
sys.exit('no committed unit of partition 0')
PY
cp "$st/nor-flash.img" "$work/edited.img"
run --run-for 2 --state "$st"
[ "$rc" = 0 ] || fail "a damaged codeplug: exit $rc, want 0"
! grep -q 'factory codeplug' <<<"$out" || fail "a damaged codeplug was replaced before the boot"
grep -q -x 'kr5100: PERS mode 4 reason 2' <<<"$out" || fail "a damaged codeplug: no service mode"
grep -q -x "kr5100: port 0 tcp 127.0.0.1:$base owner 1" <<<"$out" ||
  fail "a damaged codeplug: port 0 not given to programming"
python3 - "$st/nor-flash.img" "$work/edited.img" $(cat "$work/edited_at") <<'PY' || fail "the damaged unit changed"
import sys
now, before, h, byte = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read(), int(sys.argv[3]), int(sys.argv[4])
sys.exit(0 if now[h:h + 516] == before[h:h + 516] and now[h + 104] == byte else 1)
PY

# Restart loops (a missing NOR image beside the kept serial flash; random
# serial flash contents): every reset is printed, and the loop stops at the limit.
# Without a NOR image the factory codeplug's process loops (its lines carry
# its label); beside a NOR image that process is not run, and the radio's own
# boots loop.
st=$(fresh no_nor)
rm "$st/nor-flash.img"
st=$(fresh random_serial)
# Fixed pseudo-random contents: a rare draw of /dev/urandom passes the radio's
# checks and boots, so the case would not always loop.
python3 -c 'import random, sys; random.seed(1); sys.stdout.buffer.write(random.randbytes(16777216))' \
  >"$st/serial-flash.img"
for c in "no_nor:3:fatal:factory codeplug: " "random_serial:7:watchdog:"; do
  IFS=: read -r name limit kind label <<<"$c"
  # A damaged flash stops the boots through the fatal path and the watchdog.
  run --run-for 1 --state "$work/$name" --max-restarts "$limit" --expect-reset fatal --expect-reset watchdog
  [ "$rc" = 1 ] || fail "$name: exit $rc, want 1"
  [ "$(grep -c "^kr5100: ${label}reset: " <<<"$out")" = "$limit" ] || fail "$name: want $limit reset lines"
  grep -q "^kr5100: ${label}reset: $kind$" <<<"$out" || fail "$name: no $kind reset"
  grep -q "^kr5100: ${label}stopped: $limit resets in a row without reaching tasks released$" <<<"$out" ||
    fail "$name: no stop line"
done

# A stop signal during a restart loop ends the simulator and every image it
# started; SIGHUP (a closed terminal) stops it as SIGTERM does.
for sig in TERM INT HUP; do
  st=$(fresh "loop_$sig")
  rm "$st/nor-flash.img"
  "$sim" --virtual --port-base "$base" --state "$st" --max-restarts 1000000 --expect-reset fatal \
    >"$work/out_$sig" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    [ "$(grep -c 'reset: fatal' "$work/out_$sig")" -ge 3 ] && break
    sleep 0.1
  done
  out=$(cat "$work/out_$sig")
  [ "$(grep -c 'reset: fatal' <<<"$out")" -ge 3 ] || fail "SIG$sig: no restart loop"
  # The factory codeplug process keeps its process id across its restarts.
  kids=""
  for _ in $(seq 50); do
    kids=$(ours | grep -vx "$pid" || true)
    [ -n "$kids" ] && break
    sleep 0.1
  done
  [ -n "$kids" ] || fail "SIG$sig: no factory codeplug process seen"
  kill -"$sig" "$pid"
  rc=0
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "SIG$sig: the simulator is still running"
  wait "$pid" || rc=$?
  out=$(cat "$work/out_$sig")
  [ "$rc" = 0 ] || fail "SIG$sig: exit $rc, want 0"
  grep -q '^kr5100: stopped before the start$' <<<"$out" || fail "SIG$sig: no stop line"
  for _ in $(seq 50); do
    left=""
    for k in $kids; do kill -0 "$k" 2>/dev/null && left="$left $k"; done
    [ -z "$left" ] && break
    sleep 0.1
  done
  [ -z "$left" ] || fail "SIG$sig: left running:$left"
done

# One simulator per state directory; the directory is made only once the ports are free.
st=$(fresh shared)
"$sim" --virtual --wait-console --port-base "$base" --state "$st" >"$work/out_first" 2>&1 &
first=$!
for _ in $(seq 600); do grep -q 'waiting for a client' "$work/out_first" && break; sleep 0.1; done
for other in $((base + 20)) "$base"; do  # the directory is named before a busy port
  run --run-for 1 --state "$st" --port-base "$other"
  [ "$rc" = 1 ] || fail "second simulator on one state directory: exit $rc, want 1"
  grep -qF "kr5100: state directory '$st' is in use by another simulator" <<<"$out" || fail "no in-use error"
done
run --run-for 1 --state "$work/never"
[ "$rc" = 1 ] || fail "busy ports: exit $rc, want 1"
[ ! -e "$work/never" ] || fail "the state directory was made although the ports are taken"
kill -TERM "$first"
rc=0
wait "$first" || rc=$?
[ "$rc" = 0 ] || { out=$(cat "$work/out_first"); fail "first simulator: exit $rc after SIGTERM"; }

# A busy device API port (UDP base + 30) stops the start as a busy serial port does.
python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", int(sys.argv[1])))
print("bound", flush=True)
time.sleep(60)' $((base + 30)) >"$work/udp_holder" &
holder=$!
for _ in $(seq 100); do grep -q bound "$work/udp_holder" && break; sleep 0.1; done
run --run-for 1 --state "$work/never_udp"
kill "$holder"
wait "$holder" 2>/dev/null || true
[ "$rc" = 1 ] && grep -qF "cannot bind udp 127.0.0.1:$((base + 30))" <<<"$out" || fail "a busy device API port did not stop the start (exit $rc)"
[ ! -e "$work/never_udp" ] || fail "the state directory was made although the device API's port is taken"

# A running radio stopped by SIGHUP ends as on SIGTERM: the stop line, exit 0.
# Started with SIGHUP ignored (nohup), it runs on until SIGTERM.
for c in "HUP:" "TERM:nohup"; do
  IFS=: read -r sig nohup <<<"$c"
  st=$(fresh "running_$sig")
  if [ -n "$nohup" ]; then
    (trap '' HUP && exec "$sim" --port-base "$base" --state "$st") >"$work/out_running" 2>&1 &
  else
    "$sim" --port-base "$base" --state "$st" >"$work/out_running" 2>&1 &
  fi
  pid=$!
  for _ in $(seq 600); do grep -q 'tasks released' "$work/out_running" && break; sleep 0.1; done
  kill -HUP "$pid"
  if [ -n "$nohup" ]; then
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || { out=$(cat "$work/out_running"); fail "an ignored SIGHUP stopped the radio"; }
    kill -TERM "$pid"
  fi
  rc=0
  wait "$pid" || rc=$?
  out=$(cat "$work/out_running")
  [ "$rc" = 0 ] || fail "SIG$sig to a running radio: exit $rc, want 0"
  grep -q '^kr5100: stopped at [0-9.]* s radio time$' <<<"$out" || fail "SIG$sig to a running radio: no stop line"
done

# Option values: plain decimal within the range, which a refusal names.
# Time values the clock cannot count are refused too.
while IFS='|' read -r opt v range; do
  run "$opt" "$v" --run-for 1 --state "$work/never"
  [ "$rc" = 2 ] && grep -qF "bad $opt value '$v' ($range)" <<<"$out" || fail "$opt '$v': exit $rc"
done <<'EOF'
--run-for||seconds, 0 to 18014398509481
--run-for|inf|seconds, 0 to 18014398509481
--run-for|nan|seconds, 0 to 18014398509481
--run-for|-1|seconds, 0 to 18014398509481
--run-for|1e16|seconds, 0 to 18014398509481
--run-for|1e2|seconds, 0 to 18014398509481
--run-for|abc|seconds, 0 to 18014398509481
--run-for| 5|seconds, 0 to 18014398509481
--run-for|0x10|seconds, 0 to 18014398509481
--run-for|+5|seconds, 0 to 18014398509481
--run-for|5.|seconds, 0 to 18014398509481
--run-for|18014398509482|seconds, 0 to 18014398509481
--fatal-after|.5|seconds, 0 to 18014398509481
--port-base|0|1 to 65504
--port-base|65505|1 to 65504
--port-base| 5100|1 to 65504
--port-base|99999999999999999999|1 to 65504
--api-port|0|1 to 65535
--api-port|65536|1 to 65535
--otap-server|0|1 to 65534
--otap-server|65535|1 to 65534
--max-restarts|0|1 to 1000000
--power-down-mode|256|0 to 255
EOF
# The ends of the ranges are taken (--help after them ends the run at once).
for ok in "--port-base 65504" "--port-base 1" "--api-port 65535" "--otap-server 65534" "--run-for 2.5" "--power-down-mode 255"; do
  rc=0
  # shellcheck disable=SC2086
  "$sim" $ok --help >/dev/null 2>&1 || rc=$?
  [ "$rc" = 0 ] || fail "'$ok' was refused"
done
touch "$work/file"
run --run-for 1 --state "$work/file"
[ "$rc" = 1 ] && grep -qF "'$work/file': Not a directory" <<<"$out" || fail "a file as the state directory"
echo "ok"

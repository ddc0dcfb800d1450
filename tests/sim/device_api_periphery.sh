#!/usr/bin/env bash
# The device API's small resources from the host, on the host clock and a
# fresh state directory: system/v0/versions decodes as pb.SystemVersions to
# one entry with the factory database version (0x164) as "0356" and the
# radio's serial number (the factory boot information's unit number 0);
# time/v0 answers 5.03 IOTS_ERROR (the new clock chip has no valid time),
# then a PUT of 2030-01-02 03:04:05 answers 2.04 and a GET decodes to year
# 2030, not synchronised; serial/v0 lists ACC and AUX (the factory pairing
# table pairs them with network ports 5 and 6; IOP is the GPS receiver's),
# and settings put on AUX (9600 baud, XON/XOFF) first bridge it with its
# network port ('kr5100: port 1 owner 11'), then read back; `bt on` on the
# board control line then takes the AUX port for the Bluetooth module
# ('kr5100: port 1 owner 16'), which releases the bridge: serial/v0 lists
# ACC alone and a PUT on AUX answers 4.04 at once; io/v0 lists the
# 14 line names, ?type=IN none (2.05, no payload), and a PUT on AUX_GPIO4,
# which no driver configures as an output, answers 5.03 "Setting IO state
# Error";
# subscriptions/v0 answers 2.05 without payload; a PUT on audio/v0/output
# answers 2.01. SIGTERM then stops the run (exit 0). Each client runs with
# -B above its own duration and is judged by its output only.
set -euo pipefail
source "$(dirname "$0")/device_api_kit.sh"
decode() { protoc --decode="pb.$1" -I "$proto_dir" "$proto_dir/device_api.proto"; }

start_sim
wait_api

(cd "$state" && timeout 20 "$client" -B 10 -o v.bin "${url}system/v0/versions" >/dev/null 2>&1 || true)
[ -f "$state/v.bin" ] || fail "system/v0/versions gave no payload file"
versions=$(decode SystemVersions <"$state/v.bin" 2>&1) || fail "the versions did not decode: $versions"
[ "$(grep -c '^component {' <<<"$versions")" = 1 ] || fail "not exactly one versions entry: $versions"
grep -q '^  database_version: "0356"$' <<<"$versions" || fail "no database version 0356: $versions"
grep -q '^  serial_number: "0"$' <<<"$versions" || fail "no serial number: $versions"

time=$(timeout 20 "$client" -B 10 "${url}time/v0" 2>&1 || true)
grep -q '5\.03' <<<"$time" && grep -q 'IOTS_ERROR' <<<"$time" || fail "time/v0 did not answer 5.03 IOTS_ERROR: $time"
echo 'year: 2030 month: 1 day: 2 hour: 3 minute: 4 second: 5' | protoc --encode=pb.Time \
  -I "$proto_dir" "$proto_dir/device_api.proto" >"$state/t.bin"
put=$(cd "$state" && timeout 20 "$client" -B 10 -v 6 -m put -f t.bin "${url}time/v0" 2>&1 || true)
grep -q 'c:2\.04' <<<"$put" || fail "the time PUT was not answered 2.04: $put"
(cd "$state" && timeout 20 "$client" -B 10 -o ti.bin "${url}time/v0" >/dev/null 2>&1 || true)
[ -f "$state/ti.bin" ] || fail "time/v0 gave no payload after the PUT"
info=$(decode TimeInfo <"$state/ti.bin" 2>&1) || fail "the time did not decode: $info"
grep -q '^  year: 2030$' <<<"$info" && grep -q '^synchronised: false$' <<<"$info" ||
  fail "time/v0 did not show 2030, not synchronised: $info"

(cd "$state" && timeout 20 "$client" -B 10 -o s.bin "${url}serial/v0" >/dev/null 2>&1 || true)
[ -f "$state/s.bin" ] || fail "serial/v0 gave no payload file"
serial=$(decode SerialPorts <"$state/s.bin" 2>&1) || fail "serial/v0 did not decode: $serial"
[ "$(grep '^names: ' <<<"$serial" | tr '\n' ' ')" = 'names: "ACC" names: "AUX" ' ] ||
  fail "serial/v0 did not list ACC and AUX: $serial"
printf 'baudRate: 9600\nflowControl: 2\nxonChar: 17\nxoffChar: 19\n' | protoc --encode=pb.SerialPortSettings \
  -I "$proto_dir" "$proto_dir/device_api.proto" >"$state/p.bin"
put=$(cd "$state" && timeout 20 "$client" -B 10 -v 6 -m put -f p.bin "${url}serial/v0?port=AUX" 2>&1 || true)
grep -q 'c:2\.04' <<<"$put" || fail "the AUX settings were not answered 2.04: $put"
out=$(cat "$state/out")
grep -q -x 'kr5100: port 1 owner 11' <<<"$out" || fail "the AUX port was not bridged"
(cd "$state" && timeout 20 "$client" -B 10 -o a.bin "${url}serial/v0?port=AUX" >/dev/null 2>&1 || true)
[ -f "$state/a.bin" ] || fail "serial/v0?port=AUX gave no payload file"
aux=$(decode SerialPortInfo <"$state/a.bin" 2>&1) || fail "the AUX port did not decode: $aux"
grep -q '^baudRate: 9600$' <<<"$aux" && grep -q '^flowControl: 2$' <<<"$aux" && grep -q '^xoffChar: 19$' <<<"$aux" ||
  fail "the AUX port did not show its new settings: $aux"
board_open
board "bt on"
wait_line "$state/out" 20 'kr5100: port 1 owner 16' || { out=$(cat "$state/out"); fail "Bluetooth did not take the AUX port"; }
(cd "$state" && timeout 20 "$client" -B 10 -o s2.bin "${url}serial/v0" >/dev/null 2>&1 || true)
[ -f "$state/s2.bin" ] || fail "serial/v0 gave no payload file after the take-back"
serial=$(decode SerialPorts <"$state/s2.bin" 2>&1) || fail "serial/v0 did not decode: $serial"
[ "$(grep '^names: ' <<<"$serial" | tr '\n' ' ')" = 'names: "ACC" ' ] ||
  fail "serial/v0 did not list ACC alone once Bluetooth took AUX: $serial"
put=$(cd "$state" && timeout 20 "$client" -B 10 -v 6 -m put -f p.bin "${url}serial/v0?port=AUX" 2>&1 || true)
grep -q 'c:4\.04' <<<"$put" || fail "the AUX settings after the take-back were not refused 4.04: $put"

(cd "$state" && timeout 20 "$client" -B 10 -o io.bin "${url}io/v0" >/dev/null 2>&1 || true)
[ -f "$state/io.bin" ] || fail "io/v0 gave no payload file"
lines=$(decode IOList <"$state/io.bin" 2>&1) || fail "io/v0 did not decode: $lines"
[ "$(grep -c '^names: ' <<<"$lines")" = 14 ] || fail "io/v0 did not list 14 lines: $lines"
grep -q '^names: "AUX_GPI1"$' <<<"$lines" && grep -q '^names: "IOP_GPIO7"$' <<<"$lines" ||
  fail "io/v0 lacks a line name: $lines"
inputs=$(timeout 10 "$client" -B 5 -v 6 "${url}io/v0?type=IN" 2>&1 || true)
# The answer is the last line shown: no payload follows it.
tail -n1 <<<"$inputs" | grep -q '^v:1 t:ACK c:2\.05 ' || fail "io/v0?type=IN did not answer 2.05 without payload: $inputs"
drive=$(timeout 10 "$client" -B 5 -m put "${url}io/v0?pin=AUX_GPIO4" 2>&1 || true)
grep -q '5\.03' <<<"$drive" && grep -q 'Setting IO state Error' <<<"$drive" ||
  fail "a PUT on AUX_GPIO4 did not answer 5.03 Setting IO state Error: $drive"

subscriptions=$(timeout 10 "$client" -B 5 -v 6 "${url}subscriptions/v0" 2>&1 || true)
grep -q 'c:2\.05 .*\[ \]$' <<<"$subscriptions" ||
  fail "subscriptions/v0 did not answer 2.05 without payload: $subscriptions"
audio=$(timeout 10 "$client" -B 5 -v 6 -m put "${url}audio/v0/output" 2>&1 || true)
grep -q 'c:2\.01' <<<"$audio" || fail "the audio output PUT was not answered 2.01: $audio"

stop_sim
echo "device_api_periphery: ok"

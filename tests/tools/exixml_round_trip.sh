#!/usr/bin/env bash
# kr5100-exixml end to end: the sample document encodes (raw and hex) and
# decodes back to itself, and a refused stream names its bit offset.
set -euo pipefail
tool=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" encode "$sample" >"$work/sample.exi"
"$tool" decode "$work/sample.exi" >"$work/raw.xml"
diff -u "$sample" "$work/raw.xml"

"$tool" encode --hex - <"$sample" >"$work/sample.hex"
"$tool" decode --hex "$work/sample.hex" >"$work/hex.xml"
diff -u "$sample" "$work/hex.xml"

# The first two bytes of the stream only: the body is cut short.
head -c 2 "$work/sample.exi" >"$work/cut.exi"
if "$tool" decode "$work/cut.exi" 2>"$work/err.txt"; then
  echo "a cut stream decoded" >&2
  exit 1
fi
grep -q '^kr5100-exixml: .* at bit [0-9]*$' "$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
# A Triggered-Location-Answer as EXI 1.0 codes it (request-id's CH takes the
# bit of the AT(xsi:type) addition), both ways.
answer='<Triggered-Location-Answer><request-id>0a12</request-id><result result-code="0"/></Triggered-Location-Answer>'
echo "$answer" | "$tool" encode --hex - >"$work/answer.hex"
[ "$(cat "$work/answer.hex")" = "A0 30 0C 00 80 04 14 25 80 00 00" ] || { cat "$work/answer.hex" >&2; exit 1; }
"$tool" decode --hex "$work/answer.hex" | grep -q '<request-id>0A12</request-id>'

# The same request-stop in strict, non-strict and no-options form (derived by
# hand in tests/location/exi_bridge_test.cpp): each decodes to one tree.
for stream in "A0 30 0C 01 00 08 28 4A" "A0 30 0C 03 00 08 28 48 80" "80 80 04 14 24 40"; do
  echo "$stream" | "$tool" decode --hex - | tr -d ' \n' >"$work/stop.xml"
  grep -q '<Triggered-Location-Stop-Request><request-id>0A12</request-id></Triggered-Location-Stop-Request>' \
    "$work/stop.xml" || { echo "$stream" >&2; cat "$work/stop.xml" >&2; exit 1; }
done

# A header asking for compression (common: SE(compression)) names the option.
if echo "A0 20" | "$tool" decode --hex - 2>"$work/err.txt"; then
  echo "a compressed stream decoded" >&2
  exit 1
fi
grep -q '^kr5100-exixml: header option refused (compression) at bit [0-9]*$' "$work/err.txt" ||
  { cat "$work/err.txt" >&2; exit 1; }
echo "exixml round trip: ok"

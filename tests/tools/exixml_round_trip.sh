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
echo "exixml round trip: ok"

#!/usr/bin/env bash
# kr5100-otap end to end: a BZDIFF40 software file between two 64 KiB target
# images that differ in a few bytes is small and well formed; a bad command
# line exits 2 with the tool's prefix.
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" image --target 2 --size 65536 --seed 1 "$work/old"
cp "$work/old" "$work/new"
printf 'XYZ' | dd of="$work/new" bs=1 seek=1000 conv=notrunc status=none
"$tool" bzdiff --sufi BEEF --target 2 --base 0 "$work/old" "$work/new" "$work/patch.dat"
size=$(stat -c %s "$work/patch.dat")
# Header, method record, patch head, three small streams.
if [ "$size" -le 57 ] || [ "$size" -ge 4096 ]; then
  echo "unexpected size $size" >&2
  exit 1
fi
[ "$(dd if="$work/patch.dat" bs=1 skip=25 count=8 status=none)" = "BZDIFF40" ]

set +e
"$tool" bzdiff --sufi BEEF --target 3 --base 0 "$work/old" "$work/new" "$work/x" 2>"$work/err.txt"
status=$?
set -e
[ "$status" -eq 2 ]
grep -q '^kr5100-otap: --target needs 0, 1 or 2$' "$work/err.txt"

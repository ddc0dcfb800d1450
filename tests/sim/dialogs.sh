#!/usr/bin/env bash
# The service modes' base dialogs in the simulator: '%' (service mode A)
# shows item 142 with the built-in text "Test mode" and no soft-key label;
# '$' (service mode C, a key-fill start that registers no control head)
# shows item 268 with "Keyloading mode". Each panel's rows against a golden
# picture (the fonts are ours).
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

printf '5 display texts\n5 display\n' >"$work/script"
check() {
  local letter=$1 mode=$2 text=$3 golden=$4
  out=$("$sim" --virtual --run-for 6 --state "$work/state$mode" "${ports[@]}" --restart-letter "$letter" \
    --board-script "$work/script")
  [[ -n $(line_of "kr5100: engine mode $mode") ]] || fail "'$letter' did not take the engine to mode $mode"
  local texts
  texts=$(grep -E '^kr5100: board: text ' <<<"$out" | sed -E 's/^kr5100: board: text -?[0-9]+ -?[0-9]+ [0-9]+ //')
  [[ $(grep -c -x -- "\"$text\"" <<<"$texts") == 1 ]] || fail "\"$text\" not drawn once"
  # The text and its icon glyph, nothing else: no soft-key label.
  [[ $(wc -l <<<"$texts") == 2 ]] || fail "more than the text and its glyph drawn"
  glass_check "$out" "$golden"
}
check '%' 7 "Test mode" test_mode.txt
check '$' 9 "Keyloading mode" keyloading_mode.txt
# '*' (service mode B, programming) shows item 141: text 424, the name of
# what the PERS-mode report's fault code says is programmed and the unit id.
out=$("$sim" --virtual --run-for 6 --state "$work/state8" "${ports[@]}" --restart-letter '*' \
  --board-script "$work/script")
[[ -n $(line_of "kr5100: engine mode 8") ]] || fail "'*' did not take the engine to mode 8"
texts=$(grep -E '^kr5100: board: text ' <<<"$out" | sed -E 's/^kr5100: board: text -?[0-9]+ -?[0-9]+ [0-9]+ //')
[[ $(head -3 <<<"$texts") == $'"Prog Mode"\n"TPM"\n"TORSO ID 00"' ]] || fail "item 141's text not drawn"
echo ok

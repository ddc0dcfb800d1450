#!/usr/bin/env bash
# The network list in the simulator, on the virtual clock with the P25 site
# model: registered on the site, the head reports radio mode 2, so the
# factory menu offers its last root row "Network list" (item 218 is shown
# only in that mode). The menu (board key 30), next (board key 4) five
# times past Settings, Zones, Channels, Position and Clock, and select
# (board key 31) open the network list dialog, whose first row names the
# site's network from its ranking report: "01 01" and its level.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

{
  press_at 6 30  # the start-up popup
  press_at 30 30
  for t in 31 31.5 32 32.5 33; do press_at "$t" 4; done
  echo '33.5 display texts'
  press_at 34 31
  echo '35 display texts'
} >"$work/script"
out=$("$sim" --virtual --run-for 36 --state "$work/state" "${ports[@]}" --p25-site --board-script "$work/script")
[[ -n $(line_of 'kr5100: engine mode 6') ]] || fail "the engine never reached mode 6"
shows "$(texts_block 1)" "Network list" || fail "the menu does not offer Network list in radio mode 2"
shows "$(texts_block 2)" "01 01 .*" || fail "the network list does not show the site's network 01 01"
echo ok

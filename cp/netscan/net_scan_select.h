// The selection requests the channel selection record and the session
// machine make of the network scan: a member selection, an entry selection
// and the change-complete notice. They are the scan's own CP-side requests
// in the selection's terms:
//   member selection   while the scan is active, a landing at the channel
//                      (as CP 0x1825 asks);
//   entry selection    a scan start of the list with the member and the
//                      flag as its return-first word (as 0x1823 / 0x1822
//                      ask); the start is ignored unless the scan is idle,
//                      the list is one the codeplug holds and the scan
//                      layer has a home entry (without one the scan would
//                      stop the radio at its first step);
//   change complete    while the scan is active, a stop request (as 0x1824
//                      asks). A stop request in state 0 runs the whole stop,
//                      so an idle scan is left alone.
// The three re-selection forms of the selection are the scan's one
// re-select (pers_NetScanReselect, net_scan.h).
//
// PERS task.
#pragma once

#include <cstdint>

void pers_NetScanSelectMember(uint16_t channel);
void pers_NetScanSelectEntry(uint16_t listChannel, uint16_t member, uint8_t flag);
void pers_NetScanChangeComplete();

// The three requests as their callers reach them: at start-up the scan's own
// (pers_NetScanSelectsOwn); a test that watches the requests puts its own
// table here (null: the own again); the table in place before is returned.
struct NetScanSelects {
  void (*member)(uint16_t channel);
  void (*entry)(uint16_t listChannel, uint16_t member, uint8_t flag);
  void (*changeComplete)();
};
const NetScanSelects* pers_NetScanSelectsOwn();
const NetScanSelects* pers_NetScanSelectsTestSet(const NetScanSelects* selects);

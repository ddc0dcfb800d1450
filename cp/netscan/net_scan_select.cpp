#include "cp/netscan/net_scan_select.h"

#include "core/start_hook.h"
#include "cp/netscan/net_scan.h"
#include "cp/scan/scan_list.h"
#include "storage/codeplug_db.h"

namespace {

bool Active() { return pers_NetScanStateGet().active != 0; }

// A scan list the codeplug holds: the start reads the list's fields, and a
// list beyond the table would stop the radio.
constexpr uint32_t kListTable = 0x110FF;
bool KnownList(uint16_t list) { return db_IsInstanceOpen(1) && list < db_GetRecordCount(nullptr, kListTable); }

void Member(uint16_t channel) {
  if (Active()) pers_NetScanLandAt(channel, 0);
}

void Entry(uint16_t listChannel, uint16_t member, uint8_t flag) {
  // The scan stops the radio when it finds no home entry to stand on; a
  // selection made without the scan layer's home entry starts nothing.
  if (KnownList(listChannel) && cp_ScanHomeEntryGet() != SCAN_NONE) pers_NetScanStart(listChannel, member, flag);
}

void ChangeComplete() {
  if (Active()) pers_NetScanStopRequest();
}

constexpr NetScanSelects kOwnSelects = {Member, Entry, ChangeComplete};
const NetScanSelects* g_selects = &kOwnSelects;

}  // namespace

void pers_NetScanSelectMember(uint16_t channel) { g_selects->member(channel); }

void pers_NetScanSelectEntry(uint16_t listChannel, uint16_t member, uint8_t flag) {
  g_selects->entry(listChannel, member, flag);
}

void pers_NetScanChangeComplete() { g_selects->changeComplete(); }

const NetScanSelects* pers_NetScanSelectsOwn() { return &kOwnSelects; }

const NetScanSelects* pers_NetScanSelectsTestSet(const NetScanSelects* selects) {
  return sys_HookSet(g_selects, selects, &kOwnSelects);
}

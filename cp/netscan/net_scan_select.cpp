#include "cp/netscan/net_scan_select.h"

#include "cp/netscan/net_scan.h"
#include "cp/scan/scan_list.h"
#include "storage/codeplug_db.h"

namespace {

NetScanSelectTapFn g_tap = nullptr;

void Tap(const std::string& call) {
  if (g_tap != nullptr) g_tap(call);
}

std::string Num(uint32_t v) { return std::to_string(v); }

bool Active() { return pers_NetScanStateGet().active != 0; }

// A scan list the codeplug holds: the start reads the list's fields, and a
// list beyond the table would stop the radio.
constexpr uint32_t kListTable = 0x110FF;
bool KnownList(uint16_t list) { return db_IsInstanceOpen(1) && list < db_GetRecordCount(nullptr, kListTable); }

}  // namespace

void pers_NetScanSelectMember(uint16_t channel) {
  Tap("pers_NetScanSelectMember " + Num(channel));
  if (Active()) pers_NetScanLandAt(channel, 0);
}

void pers_NetScanSelectEntry(uint16_t listChannel, uint16_t member, uint8_t flag) {
  Tap("pers_NetScanSelectEntry " + Num(listChannel) + " " + Num(member) + " " + Num(flag));
  // The scan stops the radio when it finds no home entry to stand on; a
  // selection made without the scan layer's home entry starts nothing.
  if (KnownList(listChannel) && cp_ScanHomeEntryGet() != SCAN_NONE) pers_NetScanStart(listChannel, member, flag);
}

void pers_NetScanChangeComplete() {
  Tap("pers_NetScanChangeComplete");
  if (Active()) pers_NetScanStopRequest();
}

void pers_NetScanSelectTestTap(NetScanSelectTapFn tap) { g_tap = tap; }

// Whether the radio works on a P25 trunked system at this moment (outside a
// network scan: the current network type; during one: where the scan is),
// the talkgroup eligibility and priority tests of group calls during a
// network scan, and the small queries on the network scan's state
// (cp/netscan/net_scan.h).
//
// Read-only (apart from the two visit flag setters and the measurement
// cache's refresh); they run on their caller's task and read the scan's
// state and trunking's without locking.
#pragma once

#include <cstdint>

#include "cp/network/trunking_types.h"
#include "cp/upcalls.h"

// Talkgroup priority codes.
constexpr uint32_t TG_PRIORITY_CURRENT = 11;
constexpr uint32_t TG_PRIORITY_NORMAL = 12;
constexpr uint32_t TG_PRIORITY_SECOND = 14;
constexpr uint32_t TG_PRIORITY_FIRST = 15;
constexpr uint32_t TG_PRIORITY_NONE = 18;

bool pers_IsTrunkedScope();
bool pers_IsTrunkedInService();
// The same as pers_IsTrunkedInService.
bool pers_IsTrunkedScopeUnregistered();
bool pers_NetScanTrunkedSide();
bool pers_NetScanHomeIsTrunked();
bool pers_NetScanBlocksTrunking(uint32_t flag);
// A network of type 3 in the instance whose record of table 0x1E5 has bit
// 0x1E500 set.
bool pers_AnyTrunkedNetworkFlagged(uint32_t instance);

bool pers_NetScanChannelHeld();
// True while the network scan is idle or has no channel to return to (the
// alert service reads it on the PERS task).
bool cp_ScanChannelNone();
bool pers_NetScanReturnRequested();
bool pers_NetScanHasTalkgroup();
uint8_t pers_NetScanVisitReported();
uint16_t pers_NetScanLandedGroupGet();
// The talkgroup key of a zone-channel entry: its channel's home identity
// (zero for an entry the codeplug lacks).
TrkTalkgroupKey pers_NetScanEntryKey(uint16_t entry);
uint16_t pers_NetScanHoldTimeGet();
uint16_t pers_NetScanDwellTimeGet();
uint16_t pers_NetScanListField18Get();
TrkTalkgroupKey pers_NetScanCurrentChannelKey();
// The talkgroup record (table 0x1CA) of a key; 0xFFFF none.
uint16_t pers_NetScanGroupRecordOf(const TrkTalkgroupKey& key);
bool pers_NetScanGroupMatch(const TrkTalkgroupKey& key);
bool pers_NetScanHeldIsTalkgroup();

bool pers_TalkgroupIsCurrent(uint16_t tg);
bool pers_TalkgroupIsCurrentOrNone(uint16_t tg);
bool pers_TalkgroupIsOwn(uint16_t tg);
uint32_t pers_TalkgroupPriority(uint16_t tg);
bool pers_TalkgroupInScan(uint16_t tg);
void pers_NetScanTalkgroupNote(uint16_t tg);

// Lists of the trunking and key-management side: kind 33 (unit-service
// entries of the current network), 34 (the id history, newest first), 35 to
// 37 (group rings), 38 (key sets), 44 (systems of the current network) and
// 48 (suids of the recent data clients).
//
// The id history is the trunking layer's caller history (tag as the entry
// type, unit id, System ID, WACN ID); the alias of an entry is the unit's
// alias record in the current network's unit alias set (ui_UnitAliasRecord).
// The suids are the recent data clients' keys.
//
// Activation messages (to the PERS task; 8..11 the address as given):
//   0x2807, 16 bytes (kind 33, entries of type 35): 8 client node; 9 client
//     port; 10 local node; 11 client port; u16 12 the entry's value; u16 14
//     0xFFFF
//   0x2804, 36 bytes, kind 0 (kind 34): 8..11 client node, client port,
//     local node, local port; u32 16 unit id; u16 20 System ID; u32 24 WACN
//     ID; u16 28 the slot's parameter
//   0x2808 (kinds 35, 36) / 0x2809 (kind 37), 16 bytes (entries of type 39):
//     8..11 client node, client port, local node, local port; u16 12 the
//     entry's value; 14 the extra byte (0)
//   0x281A, 12 bytes, then 0x1CBD, 32 bytes (kind 38): 8 client node, 9
//     client port / 8 = 4, 9 = 2, 10 local node, 11 local port, u32 28 = 6
//   e.g. 0x2804 for unit 291 of system 0x123, WACN 0xBEE00, parameter 7:
//     00 24 28 04 00 00 00 00 | 05 03 01 00 | 00 00 00 00 | 00 00 01 23 |
//     01 23 00 00 | 00 0B EE 00 | 00 07 00 00 | 00 00 00 00
//
// PERS task only.
#pragma once

#include <cstdint>

#include "messages/pers.h"
#include "ui/lists/list_cursor.h"

enum : uint32_t {
  UI_LOG_UNIT_POSITION = 11420,   // SetPos beyond 16 bits (kind, position): the low bits kept
  UI_LOG_UNIT_WRONG_KIND = 11421, // an activation for a slot of another kind (kind, 0): nothing sent
};

constexpr uint16_t LIST_MSG_UNIT_SERVICE = 0x2807;
constexpr uint16_t LIST_MSG_ID_HISTORY = MSG_ID_UNIT_CALL_START;  // layout: messages/pers.h
constexpr uint16_t LIST_MSG_GROUP = MSG_ID_KEY_LIST_DEFAULT;
constexpr uint16_t LIST_MSG_GROUP_37 = MSG_ID_KEY_LIST_SELECT;  // layout: messages/pers.h
constexpr uint16_t LIST_MSG_KEYSET = MSG_ID_KEY_SET_AGAIN;
constexpr uint16_t LIST_MSG_KEYSET_STATUS = 0x1CBD;

// Constructors (the kind table's).
bool ui_UnitServiceListBind(uint8_t slot, uint8_t node, uint8_t port, uint8_t wrap);
void* ui_IdHistoryListNew(uint16_t parameter);
void* ui_GroupRingListNew(uint32_t kind);
void* ui_KeySetListNew();
void* ui_SystemListNew();
void* ui_SuidListNew();

// Activations on the current item.
uint32_t ui_UnitServiceActivate(void* provider, uint8_t node, uint8_t port);
uint32_t ui_IdHistoryActivate(void* provider, uint8_t node, uint8_t port);
uint32_t ui_GroupRingActivate(void* provider, uint8_t node, uint8_t port);
uint32_t ui_GroupRingActivateKind37(void* provider, uint8_t node, uint8_t port);
uint32_t ui_KeySetActivate(void* provider, uint8_t node, uint8_t port);
uint32_t ui_SystemActivate(void* provider, uint8_t node, uint8_t port);

// Remembers the system record last chosen (kind 44 lists open at it) and
// marks the open kind 44 lists changed: a 2-byte call posted to the PERS
// task. The site list's evaluation posts its chosen entry (a record of
// table 0x1E8) this way.
void ui_SystemRememberPost(uint16_t record);
void ui_SystemRemember(uint16_t record);
// Tests: forgets the remembered system.
void ui_UnitListsTestReset();

extern const ListProviderOps kUnitServiceOps;  // kind 33
extern const ListProviderOps kIdHistoryOps;    // kind 34
extern const ListProviderOps kGroupRingOps;    // kinds 35 to 37
extern const ListProviderOps kKeySetOps;       // kind 38
extern const ListProviderOps kSystemListOps;   // kind 44
extern const ListProviderOps kSuidListOps;     // kind 48
extern const ListFilterOps kUnitServiceFilter;
extern const ListFilterOps kSystemFilter;

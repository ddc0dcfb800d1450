// Lists over the system and unit tables and over a text table: kind 30
// (the record ring of the registered record source), 31 (units of a
// channel's network, with an optional own-unit item), 32 (the id ring of the
// registered id source), 56 (the texts of table 0x15D) and 59 (a network's
// sub-type ring); and the alias lookups that show a group or unit alias in
// place of its number.
//
// Units (table 0x1CC): 0x1CC00 WACN ID, 0x1CC01 System ID (0: the radio's
// own), 0x1CC02 unit id, 0x1CC03 the alias set, 0x1CC04 the alias text entry;
// table 0x1CC is sorted on 0x1CC03. Unit aliases (table 0x1D0, sorted on
// 0x1D001): 0x1D000 id, 0x1D001 set, 0x1D002 text entry.
//
// Activation and information messages (to the PERS task):
//   0x2801, 16 bytes (kind 30, entries of type 31): 8..11 client node, client
//     port, local node, local port; u16 12 the entry's value; u16 14 the
//     slot's parameter
//   0x2802, 36 bytes, kind 0 (kind 31: the own-unit item or an entry of type
//     33): 8..11 as above; u32 16 unit id; u16 20 System ID; u32 24 WACN ID
//     (all 0 for the own-unit item); u16 28 the slot's parameter
//   0x1D56, 20 bytes (kind 31 information): 8..11 as above; u16 12 the slot's
//     parameter; u32 16 the unit id (0 for the own-unit item)
//   0x2806, 16 bytes (kind 32, entries of type 37): 8 client node; 9 client
//     port; 10 local node; 11 client port; u16 12 the entry's value; u16 14
//     the slot's parameter
//
// The lists run on the PERS task and stop the radio when codeplug instance 1
// is not open. The lookups run on the caller's task (they only read the
// codeplug); a peer's request can reach them while the codeplug is being
// programmed, so they answer none then (logged).
#pragma once

#include <cstdint>

#include "messages/pers.h"
#include "ui/lists/list_cursor.h"

enum : uint32_t {
  UI_LOG_SYSTEM_WRONG_KIND = 11430,  // an activation for a slot of another kind (kind, 0): nothing sent
  UI_LOG_UNIT_MOVE = 11431,          // a unit list's activation that missed its item (slot, 0)
  UI_LOG_UNIT_INFO_TYPE = 11432,     // information asked on an entry of another type than 33 (type, 0)
  UI_LOG_ALIAS_CLOSED = 11433,       // an alias lookup while codeplug instance 1 is not open (id, network): none
};

constexpr uint16_t LIST_MSG_RECORD_RING = 0x2801;
constexpr uint16_t LIST_MSG_UNIT = MSG_ID_UNIT_IDENTITY;  // layout: messages/pers.h
constexpr uint16_t LIST_MSG_UNIT_INFO = 0x1D56;
constexpr uint16_t LIST_MSG_ID_RING = 0x2806;

using UiRecordSourceFn = uint16_t (*)(uint16_t parameter);

// The record source of kind 30 (the selected talkgroup's: start the record
// of table 0x1CA, first the record of table 0x1C9) and the id source of kind
// 32 (the tracked record's: fn1 the record of table 0x1CF, fn2 the record of
// table 0x1D0). Until registered those lists are empty.
void ui_RecordSourceSet(UiRecordSourceFn start, UiRecordSourceFn first);
void ui_IdSourceSet(UiRecordSourceFn fn1, UiRecordSourceFn fn2);
// The talkgroup list's entry handed over with a selection (kept; the group
// rings take theirs from the codeplug).
void ui_ListProviderTalkgroupEntry(uint16_t entry);

// Constructors (the kind table's).
void* ui_RecordRingNew(uint16_t parameter);
bool ui_UnitListBind(uint8_t slot, uint16_t parameter, uint8_t node, uint8_t port, uint8_t wrap, uint32_t argument);
void* ui_IdRingNew(uint16_t parameter);
void* ui_TextListNew();
void* ui_SubtypeRingNew(uint16_t parameter);
// 0x1CF02 of the id source's record for the parameter (0 without one).
uint16_t ui_IdRingValue(uint16_t parameter);

// Activations and the kind-31 information request on the current item.
uint32_t ui_RecordRingActivate(void* provider, uint8_t node, uint8_t port);
uint32_t ui_UnitActivate(void* provider, uint8_t node, uint8_t port);
uint32_t ui_UnitInfoSend(void* provider, uint8_t node, uint8_t port);
uint32_t ui_IdRingActivate(void* provider, uint8_t node, uint8_t port);
uint32_t ui_TextListActivate(void* provider, uint8_t node, uint8_t port);

// Sends the 36-byte identity message of an activation (0x2802, 0x2804):
// kind 0; 8..11 client node, client port, local node, local port; u32 16 unit
// id; u16 20 System ID; u32 24 WACN ID; u16 28 the slot's parameter.
void ui_ListSendIdentity(uint16_t id, uint8_t node, uint8_t port, uint32_t unit, uint16_t system, uint32_t wacn,
                         uint16_t parameter);

// Alias lookups. Each output pointer may be null; text gets at most size - 1
// (group) or size - 2 (unit) characters and a zero. 1 when an alias with a
// text entry exists, else 0 with empty outputs. Network 0xFFFF has none.
uint32_t ui_GroupAliasLookup(uint32_t id, uint16_t network, char* text, uint32_t size, uint32_t* len,
                             uint32_t* text_record);
uint32_t ui_UnitAliasLookup(uint32_t id, uint16_t network, char* text, uint32_t size, uint32_t* len);
uint32_t ui_NoAlias(uint32_t id, char* text, uint32_t size);
// The text entry (0x1D002) of a unit's alias in the network's unit alias
// set; 0 for none.
uint16_t ui_UnitAliasRecord(uint32_t id, uint16_t network);
// Tests: forgets the sources, the remembered unit and the talkgroup entry.
void ui_SystemListsTestReset();

extern const ListProviderOps kRecordRingOps;  // kind 30
extern const ListProviderOps kUnitListOps;    // kind 31
extern const ListProviderOps kIdRingOps;      // kind 32
extern const ListProviderOps kTextListOps;    // kind 56
extern const ListProviderOps kSubtypeRingOps;  // kind 59
extern const ListFilterOps kOwnUnitFilter;

// The remaining list kinds: 6 (a composite of up to three rings of one
// channel), 12 and 13 (level lists: a ring of values 0..100 shown through
// the level formatter), 17 (the pairing list, whose first item reads
// "Original" or "Unknown Pair") and 40, 53, 54 (the entry store of the
// tracked units: 40 the watch list, 53 the whole table, 54 the units not
// watched; an item's value is the unit's id, its second value the unit's
// table entry).
//
// A composite position is part << 24 | (the part's position & 0xFFFFFF);
// the parts are, in this order, the entry ring (kind 4), the channel ring
// (kind 3) and the network-key ring (0x1153A of the channel's network), each
// left out when empty.
//
// Messages (to the PERS task):
//   0x1CEC, 20 bytes, kind 0x7E: 8..11 address (ui_PairingSet: bytes 8 and 9
//     of the notice, then the local node and port; ui_PairingSelect: client
//     node, client port, local node, local port); u32 12 status (1 pending,
//     3 settled, 2 a selection); u16 16 the entry's value (0 from
//     ui_PairingSet); u16 18 the chosen value
//     e.g. 00 14 1C EC 00 00 00 7E | 05 03 01 00 | 00 00 00 03 | 00 00 00 2A
//   0x2815, 12 bytes, kind 0x7E: 8 client node; 9 client port; u16 10 the
//     chosen value
//
// Pairing notice (0x2C35, 22 bytes read): 8, 9 the address; 10 the label
// (set: "Original"); u16 12 the chosen value; u16 14, 16, 18, 20 the keys k1
// to k4 matched against 0x12803, 0x12804, 0x12801, 0x12802 of table 0x128.
//
// PERS task only, except ui_LevelInfo and ui_NetworkCodeLookup (any task;
// they only read the codeplug).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"
#include "location/services/network_codes.h"
#include "ui/lists/list_cursor.h"

enum : uint32_t {
  UI_LOG_LEVEL_START = 11440,   // a level list's start value missing from its ring (value, channel)
  UI_LOG_STORE_READ = 11441,    // a ring head or record named by the codeplug beyond its table (field, record)
  UI_LOG_PAIRING_SHORT = 11442, // a pairing notice shorter than it reads (size, 0)
  UI_LOG_LEVEL_CODE = 11443,    // a network code lookup with a code above 100 or no output (code, 0)
};

constexpr uint16_t LIST_MSG_PAIRING_CHOICE = MSG_ID_PAIRING_CHOICE;  // layout: messages/pers.h
constexpr uint16_t LIST_EVENT_LEVELS_A = MSG_ID_STATUS_STORED;
constexpr uint16_t LIST_EVENT_LEVELS_B = MSG_ID_TRUNKED_LIST_GRANTED;
constexpr uint16_t LIST_EVENT_STORE = 0x2C4C;
constexpr uint16_t LIST_EVENT_STORE_SECTIONS = 0x2C4D;

// A level list's context: the record of table 0x11D and its flag (0x11D10
// is 1: levels have aliases).
struct LevelContext {
  uint8_t flag;
  uint16_t record;  // 0xFFFF none
};
// The network reference of the network code lookup.
struct NetworkCodeRef {
  uint8_t alias_flag;
  uint16_t network;  // a record of table 0x11D; 0xFFFF none
};

// Constructors (the kind table's). The composite and the store lists keep
// the slot and its parameter for their activations.
void* ui_CompositeListNew(uint16_t channel, uint8_t slot);
void* ui_LevelListNew(uint32_t argument, uint16_t channel);
void* ui_LevelListNew13(uint16_t channel);
void* ui_PairingListNew();
void* ui_StoreListNew();
void* ui_StoreSection1ListNew();
void* ui_StoreSection2ListNew();

// Kind 6: the current entry's selection sent to the client through the
// call services' record 0x1C29; 0 when its type has no class.
uint32_t ui_CompositeActivate(void* provider, uint8_t node, uint8_t port);

// The level context of a channel entry c and a zone-list record e.
LevelContext ui_LevelContextGet(uint16_t c, uint16_t e);
// What a level list shows of a level value 0..100.
void ui_LevelInfo(const LevelContext& context, uint8_t level, NetworkCodeEntry* out);
// The same lookup for a network reference; which chooses the network check.
void ui_NetworkCodeLookup(const NetworkCodeRef* ref, uint8_t code, uint8_t which, NetworkCodeEntry* out);

// Kind 17.
void ui_PairingSet(TaskMessage* notice);
void ui_PairingSelect(void* provider, uint8_t node, uint8_t port, uint16_t value);
uint32_t ui_PairingSelectEntry(void* provider, uint8_t node, uint8_t port);
void ui_PairingRequestCurrent(TaskMessage* request);
// Tests: the pairing state back to start.
void ui_PairingTestReset();

extern const ListProviderOps kCompositeOps;   // kind 6
extern const ListProviderOps kLevelListOps;   // kinds 12, 13
extern const ListProviderOps kPairingOps;     // kind 17
extern const ListProviderOps kStoreListOps;   // kinds 40, 53, 54
extern const ListFilterOps kCompositeFilter;  // entries of type 14 through cfg_IsChannelMember
extern const ListFilterOps kLevelFilter;

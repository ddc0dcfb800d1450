// Typed configuration lookups of networks, channels and zone-channel entries:
// each answers one question from one or a few codeplug fields of instance 1
// (element 0, unsigned). Every lookup stops the radio when instance 1 is not
// open. A channel index is checked against the channel count (table 0x105)
// first; an invalid channel gives the lookup's none answer (0xFFFF).
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

#include "cp/network/trunking_types.h"  // the records the CP core shares with trunking
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

// One field of instance 1 (element 0, unsigned) masked to bits (1..32): the
// stored width of a field can exceed what a lookup reads. Stops the radio
// when instance 1 is not open (1, id).
uint32_t cfg_Read(uint32_t id, uint16_t record, uint32_t bits);
// Stops the radio (1, id) when instance 1 is not open: the check every lookup
// makes before its first read, also one that answers without reading.
void cfg_CheckOpen(uint32_t id);
// A channel's data kind: its network's data mode (field 0x11554, 8 bits):
// 0 none, 1 the data service, 2 another path (the location service); 0 for
// a channel index beyond the channel table.
uint32_t cfg_GetChannelDataKind(uint16_t channel);
// The sorted search of a table sorted on key1 then key2 (ids of instance
// 1): the range narrowed one key at a time, the first record of the final
// range; CFG_NONE when there is none.
uint16_t cfg_FindSorted(uint32_t key1, uint32_t v1, uint32_t key2, uint32_t v2);

// True when the entry exists, names a channel and that channel's kind
// (0x10526) is 5.
bool cfg_IsEntryChannelKind5(uint16_t entry);

enum : uint32_t {
  CFG_LOG_KIND_FIELD = 576,  // a kind without its own network field (network, kind): 0x1152C is read
};

uint16_t cfg_GetNetworkSubIndex(uint16_t network);       // 0x11523
uint16_t cfg_GetEntryNetworkSubIndex(uint16_t entry);    // 0x11523 of the entry's network
uint32_t cfg_GetEntrySubtype(uint16_t entry);            // cfg_GetNetworkSubtype of the entry's network
bool cfg_IsNetworkNonPlain(uint16_t network);            // sub-type 6, or type not 1
// WACN (0x1E601) << 36 | System ID (0x1E600) << 24 | unit ID (0x1C801).
uint64_t cfg_GetNetworkOwnSuid(uint16_t network);
// By kind: 3 and 18 0x11531, 4 0x1152E, 5 0x11530, 10 0x1152C, 11 0x1152D,
// 12 0x1152F; another kind is logged and reads 0x1152C.
uint16_t cfg_GetNetworkKindField(uint16_t network, uint32_t kind);
// 0x11553 (8 bits) when 0x11554 is not 0, else 0.
uint32_t cfg_GetNetworkOption11553(uint16_t network);
// 0x11555 when cfg_GetNetworkOption11553 is not 0, else 0xFFFF.
uint16_t cfg_GetNetworkOption11555(uint16_t network);

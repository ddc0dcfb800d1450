// Typed configuration lookups of P25 trunked members: the network type of a
// zone-channel entry, whether it is P25 trunked (network type 3), and a
// scan list's trunked members (the first one, and how many). A member of
// kind 1 names a nested list and counts as not trunked. Every lookup stops
// the radio when codeplug instance 1 is not open.
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

constexpr uint16_t CFG_NETWORK_P25_TRUNKED = 3;

enum : uint32_t {
  CFG_LOG_TRUNKED_EMPTY_RING = 5939,  // a trunked-member search on a list without members (list, 0)
};

// The entry's network type through its channel (0x10701, 0x10518,
// 0x1C800); 0xFFFF for an entry beyond the entry table or without a valid
// channel.
uint16_t cfg_GetEntryNetworkType(uint16_t entry);
bool cfg_IsEntryP25Trunked(uint16_t entry);
// True with the list's first trunked member in *out (0xFFFF otherwise); a
// list without members is logged and answers false.
bool cfg_FindListTrunkedMember(uint16_t list, uint16_t* out);
uint16_t cfg_CountListTrunkedMembers(uint16_t list);
// The number of P25 trunked members of list, with the number of its other
// members (nested lists count as one each) in *others.
uint16_t cfg_ScanListTrunkedMembers(uint16_t list, uint16_t* others);

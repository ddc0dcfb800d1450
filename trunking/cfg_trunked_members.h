// Typed configuration lookups of P25 trunked members: the network type of a
// zone-channel entry, whether it is P25 trunked (network type 3), and a
// scan list's trunked members (the first one, and how many). A member of
// kind 1 names a nested list: it counts as not trunked and stands for its
// list's members. Every lookup stops the radio when codeplug instance 1 is
// not open.
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

constexpr uint16_t CFG_NETWORK_P25_TRUNKED = 3;

enum : uint32_t {
  CFG_LOG_TRUNKED_EMPTY_RING = 2029,  // a trunked-member search on a list without members (list, 0)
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
// The first trunked member of list (0xFFFF none), with the number of
// trunked members in *outTrunked and the sum of the other members' counts
// (a kind-1 member counts the members of the list it names) in *outOther.
// An overrun ring answers 0xFFFF and 0, 0.
uint16_t cfg_ScanListTrunkedMembers(uint16_t list, uint16_t* outTrunked, uint16_t* outOther);

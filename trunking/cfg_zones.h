// Typed configuration lookups of zone-channel entries (table 0x107, sorted on
// the zone key 0x10700 then the number 0x10704), zone lists by zone (table
// 0x110, sorted on 0x11021 then 0x11020) and the node rings of table 0x149
// (text 0x14900, kind 0x14901, next 0x14902, value 0x14904) that hold zone
// names, the zone-list ring (entered through record 43 of 0x14F00) and a
// channel's members (0x1051C). Ring walks are bounded as in cfg_lists.h.
// Every read stops the radio when codeplug instance 1 is not open.
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

enum : uint32_t {
  CFG_LOG_ZONE_LIST_NOT_FOUND = 1460,  // the zone-list ring has no list of the entry's zone (entry, zone)
};

constexpr uint16_t CFG_NODE_CHANNEL = 2;  // 0x14901: a node whose value is a channel

// Bit 0x10503 of the entry's channel; an entry without a channel stops the
// radio (entry, 0xFFFF).
bool cfg_IsEntryChannelExcluded(uint16_t entry);
bool cfg_GetEntryChannelFlag1052A(uint16_t entry);
// The zone's name (the text of node 0x10700, at most size - 1 characters,
// terminated; empty when size < 2 or the key is 0) with its length and the
// zone number (key - 0x14F00 of record 1; 0 for key 0).
void cfg_GetEntryZoneName(uint16_t entry, char* buf, uint32_t size, uint16_t* outLen, uint16_t* outZoneNumber);
// The text of node 0x10703 the same way; empty when the field is 0.
void cfg_GetEntryAliasText(uint16_t entry, char* buf, uint32_t size, uint16_t* outLen);
// The entry of zone and number; 0xFFFF when none, or when skipExcluded and
// its channel is excluded.
uint16_t cfg_FindZoneChannelEntry(uint16_t zone, uint16_t number, bool skipExcluded);
// Zone by zone, the first entry with the number whose channel is not
// excluded: true with its zone key.
bool cfg_FindZoneOfChannelNumber(uint16_t number, uint16_t* outZone);
void cfg_GetZoneListZoneName(uint16_t list, char* buf, uint32_t size, uint16_t* outLen, uint16_t* outZoneNumber);
// Zone by zone over the zone lists: the first list with the number.
bool cfg_FindZoneOfListNumber(uint16_t number, uint16_t* outZone);
// Every member (a kind-1 member stands for its list's first member) read as
// a channel: the first one's network type is type, every later one on the
// network of the one before.
bool cfg_IsListOnOneNetwork(uint16_t list, uint16_t type);
// The list's home entry by its kind word and home rule; true unless 0xFFFF.
bool cfg_GetListHomeEntry(uint16_t list, uint16_t* out);
// The zone list of the entry's zone through the zone-list ring.
bool cfg_FindZoneListOfEntry(uint16_t entry, uint16_t* out);
bool cfg_IsEntryInZoneList(uint16_t entry);
// The ring entered through the value of node: the first node of kind 2 whose
// channel's network is not (resp. is) P25 trunked.
bool cfg_FindNonTrunkedMember(uint16_t node, uint16_t* out);
bool cfg_FindTrunkedNodeMember(uint16_t node, uint16_t* out);
// The value (0x14904) of the node n steps after head in a node ring; false
// (out 0) for head 0, when the walk comes back to head first or overruns.
bool cfg_NodeRingStep(uint16_t head, uint16_t n, uint16_t* out);
// The value of the node n steps after the channel's ring head 0x1051C;
// false (out 0) without a head or when the walk comes back to it.
bool cfg_GetChannelNodeMember(uint16_t channel, uint16_t n, uint16_t* out);

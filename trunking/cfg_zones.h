// Typed configuration lookups of zone-channel entries (table 0x107, sorted on
// the zone key 0x10700 then the number 0x10704) and zone lists by zone
// (table 0x110, sorted on 0x11021 then 0x11020): the excluded flag, sorted
// searches, zone-by-zone walks, the one-network test and the home entry.
// Every read stops the radio when codeplug instance 1 is not open.
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

// Bit 0x10503 of the entry's channel; an entry without a channel stops the
// radio (entry, 0xFFFF).
bool cfg_IsEntryChannelExcluded(uint16_t entry);
bool cfg_GetEntryChannelFlag1052A(uint16_t entry);
// The entry of zone and number; 0xFFFF when none, or when skipExcluded and
// its channel is excluded.
uint16_t cfg_FindZoneChannelEntry(uint16_t zone, uint16_t number, bool skipExcluded);
// Zone by zone, the first entry with the number whose channel is not
// excluded: true with its zone key.
bool cfg_FindZoneOfChannelNumber(uint16_t number, uint16_t* outZone);
// Zone by zone over the zone lists: the first list with the number.
bool cfg_FindZoneOfListNumber(uint16_t number, uint16_t* outZone);
// Every member (a kind-1 member stands for its list's first member) read as
// a channel: the first one's network type is type, every later one on the
// network of the one before.
bool cfg_IsListOnOneNetwork(uint16_t list, uint16_t type);
// The list's home entry by its kind word and home rule; true unless 0xFFFF.
bool cfg_GetListHomeEntry(uint16_t list, uint16_t* out);

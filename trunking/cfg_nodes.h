// Typed configuration lookups of the node table (0x149): node texts (zone
// names, entry aliases, text templates) and node rings. A node's 0x14900 is
// its text, 0x14901 its kind (2: the value is a channel), 0x14902 the next
// node of its ring and 0x14904 its value; node 0 is none. A ring is entered
// through the value of a head node, or through a field that names its first
// node (a channel's 0x1051C, a sub-type record's ring head). Table 0x14F's
// field 0 names, in record 1, the node of the first zone (zone numbers count
// from it) and, in record 43, the node the zone-list ring is entered through.
//
// Node indices come from the codeplug: a node, zone list or channel beyond
// its table is none, and every ring walk is bounded (cfg_WalkRing). Every
// lookup stops the radio when codeplug instance 1 is not open.
//
// Runs on the caller's task; keeps no state.
#pragma once

#include <cstdint>

constexpr uint32_t CFG_NODE_CHANNEL = 2;  // 0x14901: the node's value is a channel
constexpr uint32_t CFG_NODE_TEXT_MAX = 14;  // characters of a text template

enum : uint32_t {
  CFG_LOG_NO_ZONE_LIST = 1460,  // no zone list on the zone-list ring for an entry's zone (entry, zone key)
};

// The text of node (at most size - 1 characters, terminated; a node beyond
// the table reads empty); its length.
uint16_t cfg_GetNodeText(uint16_t node, char* buf, uint32_t size);
// The value of the node n steps after head along its ring (n = 0: head
// itself): false, with *out 0, for head 0, a ring that comes back to head
// first or a walk that overruns (logged).
bool cfg_GetRingNodeValue(uint16_t head, uint16_t n, uint16_t* out);

// The name of the entry's zone (the text of the node its 0x10700 names, at
// most size - 1 characters, terminated; empty for size below 2 or key 0)
// with its length, and the zone number: the key less the first zone's node
// (0 for key 0 or a key below that node, at most 255).
void cfg_GetEntryZoneName(uint16_t entry, char* buf, uint16_t size, uint8_t* outLen, uint8_t* outZoneNumber);
// The same for the zone of a zone list (0x11021).
void cfg_GetZoneListZoneName(uint16_t list, char* buf, uint16_t size, uint8_t* outLen, uint8_t* outZoneNumber);
// The text of the entry's alias node 0x10703 the same way; empty for 0.
void cfg_GetEntryAliasText(uint16_t entry, char* buf, uint16_t size, uint8_t* outLen);
// The node's text (at most 14 characters) as a template with the texts a..d
// for %0..%3 (sys_FormatTemplate; a null text is empty) into buf; returns
// the length.
uint32_t cfg_FormatNodeText(uint16_t node, const char* a, const char* b, const char* c, const char* d, char* buf,
                            uint32_t size);

// The first zone list on the zone-list ring whose zone key 0x11021 is the
// entry's 0x10700: false when the ring's node has kind 0; a full ring without
// one is logged (CFG_LOG_NO_ZONE_LIST). *out is CFG_NONE when false.
bool cfg_FindZoneListOfEntry(uint16_t entry, uint16_t* out);
// That list found and the entry one of its members.
bool cfg_IsEntryInZoneList(uint16_t entry);
// On the ring entered through node's value, the first node of kind 2 whose
// channel is valid and not P25 trunked (resp. P25 trunked): true with the
// channel; false with CFG_NONE.
bool cfg_FindNonTrunkedMember(uint16_t node, uint16_t* out);
bool cfg_FindTrunkedNodeMember(uint16_t node, uint16_t* out);

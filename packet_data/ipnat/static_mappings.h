// Static port mappings from the codeplug: groups of mappings (an outside port
// of a translating interface to an inside host's port), read once at the PERS
// start and applied as static translation entries whenever a bearer switches
// translation on for its interface with a group key.
//
// Codeplug instance 1: table 0x5B holds the group records (field 0 the key),
// table 0x5C the mappings (key, protocol, outside port, inside port: one
// 16-bit element each; field 4 the inside address, 4 bytes).
#pragma once

#include <cstdint>

constexpr uint32_t NAT_FIELD_GROUP_KEY = 0x15B00;
constexpr uint32_t NAT_FIELD_GROUP_RECORDS = 0x15BFF;
constexpr uint32_t NAT_FIELD_MAP_KEY = 0x15C00;
constexpr uint32_t NAT_FIELD_MAP_PROTOCOL = 0x15C01;   // 0 TCP and UDP, 1 UDP, 2 TCP
constexpr uint32_t NAT_FIELD_MAP_OUTSIDE = 0x15C02;
constexpr uint32_t NAT_FIELD_MAP_INSIDE = 0x15C03;
constexpr uint32_t NAT_FIELD_MAP_ADDRESS = 0x15C04;
constexpr uint32_t NAT_FIELD_MAP_RECORDS = 0x15CFF;

constexpr uint16_t NAT_GROUP_NONE = 0xFFFF;  // a group without usable mappings

// Protocol sets of a mapping.
enum : uint32_t { NAT_PROTO_UDP = 0, NAT_PROTO_TCP = 1, NAT_PROTO_BOTH = 2 };

// Log lines (log_Error): a second load (0, 0); a mapping record with a field
// of the wrong element count or a protocol above 2 (record, protocol); a
// mapping the translation refused (outside port, lwIP result); an apply
// before loading (interface index, key); a matching group without mappings
// (group, key).
enum : uint32_t {
  NAT_LOG_LOADED_TWICE = 211,
  NAT_LOG_BAD_MAPPING = 212,
  NAT_LOG_REFUSED = 213,
  NAT_LOG_NOT_LOADED = 214,
  NAT_LOG_EMPTY_GROUP = 215,
};

// Fatal first word: the codeplug instance is not open while loading; a
// group with mappings counted but no array.
constexpr uint32_t NAT_FATAL_CODEPLUG_CLOSED = 0x6E610001;
constexpr uint32_t NAT_FATAL_GROUP_ARRAY = 0x6E610002;

struct NatStaticMapping {
  uint32_t protocol;  // NAT_PROTO_*
  uint16_t outside_port;
  uint16_t inside_port;
  uint32_t inside_address;  // first octet in the top byte
};

struct NatStaticGroup {
  uint16_t key;
  uint16_t count;
  NatStaticMapping* mappings;  // heap; none for a group without mappings
};

// Reads the groups from the codeplug (PERS start-up); a second call is logged.
void net_NatStaticLoad();
// Adds the mappings of every group with the key to the interface's
// translation record (CP task); keys 0 and 0xFFFF add nothing.
void net_NatStaticEntriesApply(uint16_t interface_index, uint16_t key);
// Adds one mapping: a UDP entry for set 0 or 2, a TCP entry for 1 or 2.
void net_NatStaticEntryAdd(uint16_t interface_index, const NatStaticMapping* mapping);

// The loaded groups (tests); count 0 before loading.
const NatStaticGroup* net_NatStaticGroups(uint16_t* count);
// A fresh start: forgets the groups (the heap they were on is gone).
void net_NatStaticTestReset();

// The records and constants the call processing core shares with P25
// trunking: the configuration lookups' constants and list member, talkgroup
// identities, the known and trunked channels, the traffic channel clients'
// records, and the operation sets the PERS-side scans and the group call
// register with trunking. Defined here, below trunking, so that the CP core
// reads them without including trunking; trunking's headers include this one.
#pragma once

#include <cstdint>

#include "cp/upcalls.h"

struct TrkEvent;

// ---- The typed configuration lookups' constants and list member --------------

constexpr uint16_t CFG_NONE = 0xFFFF;                 // no record, entry or channel
constexpr uint16_t CFG_NETWORK_P25_TRUNKED = 3;       // network type 0x1C800: P25 trunked
constexpr uint32_t CFG_LIST_VOTE = 1;      // 0x11002: a vote list
constexpr uint32_t CFG_MEMBER_NESTED = 1;  // 0x11205: the member names a list

// One member of a ring walk.
struct CfgListMember {
  uint16_t node;  // the member record
  uint16_t item;  // 0x11201
  uint16_t kind;  // 0x11205
};

// ---- Talkgroup identities ------------------------------------------------------

// A talkgroup's full identity; a System ID or WACN ID of 0 means the radio's
// own system.
struct Sgid {
  uint16_t group;
  uint16_t systemId;
  uint32_t wacnId;
  bool operator==(const Sgid&) const = default;
};
static_assert(sizeof(Sgid) == 8);

// A talkgroup's identity: group, System ID, WACN ID (0: the radio's own).
struct TrkHomeIdentity {
  uint16_t talkgroup;
  uint16_t system_id;
  uint32_t wacn;
  bool operator==(const TrkHomeIdentity&) const = default;
};

// ---- The scan's alias flags ----------------------------------------------------

// An alias's flags (bit 0 first priority, bit 1 second) and its test flag.
struct TrkAliasFlags {
  uint8_t flags;
  uint8_t test;
};

// The scan's names of the group call activity tracker's queries
// (trunking/group_activity.h): a trunking alias is a key group, its image
// the member the radio follows, the map of a group the key group carrying
// it, the unit group the key of the activity addressed to this unit.
inline bool trk_GroupIsAlias(uint16_t tg) { return trk_IsActivityKey(tg); }
inline uint16_t trk_GroupAliasImage(uint16_t tg) { return trk_PickActivityGroup(tg); }
inline uint16_t trk_GroupMapGet(uint16_t tg) { return trk_GetActivityKey(tg); }  // 0 none
inline uint16_t trk_UnitGroupGet() { return trk_GetUnitActivityKey(); }          // 0 none

// ---- Channels ------------------------------------------------------------------

// The table's entries with a receive frequency (Hz), identifier the entry's
// index; the background frequency sweep starts at the lowest.
struct TrkKnownChannel {
  uint32_t frequency;
  uint32_t identifier;
};

// A trunked channel: identifier 0..15 and channel number (12 bits).
struct TrkChannel {
  uint8_t identifier;
  uint16_t number;
  bool operator==(const TrkChannel&) const = default;
};

// ---- The traffic channel clients -----------------------------------------------

// A traffic channel status {class, code, value} and a return result
// {class, code}, as the client's operations get them.
struct TrafficStatus {
  uint32_t klass;
  uint32_t code;
  uint32_t value;
};
static_assert(sizeof(TrafficStatus) == 12);

struct TrafficResult {
  uint32_t klass;
  uint32_t code;
};
static_assert(sizeof(TrafficResult) == 8);

// A client's operations, kept by pointer, in this order.
struct TrafficClientOps {
  void (*status)(const TrafficStatus* status);
  void (*result)(const TrafficResult* result);
  // The radio left the traffic channel; *released is 1 when the network
  // released it.
  void (*ended)(const uint8_t* released);
};

// A client's request for a traffic channel (trk_PostClientRequest).
struct TrafficRequest {
  uint8_t slot;
  uint8_t has_channel_r;
  TrkChannel channel_r;
  uint8_t explicit_r;
  uint8_t unused;
  TrkChannel channel_t;
  uint32_t kind;
};
static_assert(sizeof(TrafficRequest) == 16);

// ---- Operation sets and report codes -------------------------------------------

// A registration listener's operations (trk_AddRegistrationListener).
struct RegistrationListenerOps {
  void (*onRegistration)(uint32_t kind, uint32_t value);
  void (*onAffiliation)(uint32_t kind);
  void (*release)();
};

// The talkgroup module's operations (trk_GroupModuleRegister).
struct TrkGroupModuleOps {
  void (*unused)();
  void (*indicate)();
  void (*group_event)(const TrkEvent* event);
};

// The call report codes 0..3 that the network scan and the group call
// activity listen to.
constexpr uint32_t TRK_REPORT_KINDS = 4;
// The name the network scan knows the control channel test by.
inline bool trk_IsSiteEventState2() { return trk_IsOnControlChannel(); }

// The seam between the P25 link layer and trunking, and the holder of the
// trunking configuration (CP task):
// - trk_LinkUpcall, the one function through which the P25 link (context 1)
//   and the Phase 2 link (context 2) report to trunking;
// - TrunkingConfig, the trunking part of the network record: completed from
//   the codeplug (trk_CompleteNetworkRecord) and applied to the shared radio
//   state, the event bus and the link (trk_ApplyConfiguration);
// - the forced-mode request and the registered channel, the two owners of
//   owner mode 2 (hand-over) of the physical channel;
// - the selection of a channel and the codeplug lookups of talkgroup,
//   system, site and unit records.
//
// TrunkingConfig (80 bytes inside the network record; offsets fixed):
//   OFFSET SIZE FIELD
//   0      1    P25 digital flag (types 0 and 3, type 6 with mode report 2)
//   1      1    analog signalling flag
//   2      1    direct flag: not type 3 and receive = transmit frequency
//   3      1    flag C (carried)
//   4      4    NetworkType (network field 0x1C800)
//   8      4    own unit id (0x1C801)
//   12     2    own System ID (0x1E600, type 3; else 0)
//   16     4    own WACN ID (0x1E601, type 3; else 0)
//   20     2    receive NAC (channel 0x10522)
//   22     1    channel flag (0x11560 not 0)
//   23     1    signalling bit (0x11500 when 0x1C814 and the type are 0)
//   24     4    unmute mode (0x1C814)
//   28     2    transmit NAC (channel 0x10523)
//   30     1    network flag (0x1C806 not 0)
//   32     4    digital switch (0x1C815 for type 2; type 6: mode report 2)
//   36     8    home identity {u16 talkgroup, u16 System ID, u32 WACN ID}
//   44     4    reserved
//   48     2    link parameter 1 (0x1C824 ms in symbols)  50 2  parameter 2 (0x1C825)
//   52     2    link parameter 3 (carried)
//   54     1    channel bit 0x1052B
//   56     4    channel kind 0x10526 (type 3: the network set-up's word)
//   60     8    network words 0x1C816, 0x1C817, 0x1C818, 0x1C819
//   68     2    trunking word 0x1E60A   70  2  network word 0x1C834 (carried)
//   72     2    channel index           74  2  network index
//   76     4    word O (carried)
//
// Fatal stops (info1, info2): codeplug instance 1 closed (1, field); a mode
// report above 2 on a type-6 network (report, network); an upcall record
// number naming no record (0x7B03, kind); a link activity code above 3
// (0x7B04, code).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cp/network/network_record.h"  // TrunkingConfig
#include "cp/network/trunking_types.h"  // the records the CP core shares with trunking
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

struct NetworkRecord;

// ms in P25 symbol periods (4800 a second).
constexpr uint16_t trk_SymbolPeriods(uint32_t ms) { return static_cast<uint16_t>(ms * 4800 / 1000); }

/// Link upcall ///

enum : uint32_t { TRK_CONTEXT_P25 = 1, TRK_CONTEXT_PH2 = 2 };
// Kinds 0..10 (the table in the source); above 10 ignored.
void trk_LinkUpcall(uint32_t context, uint32_t kind, uint32_t data);
// The Phase 2 channel's handlers the test channel's link upcall passes its
// events to: the transmit decision (upcall kind 7), transmission over (8),
// encryption parameters received (9) and status (10), each the upcall's
// action for that kind on context 2.
void trk_Ph2TxDecision(uint32_t data);
void trk_Ph2TxOver(uint32_t data);
void trk_Ph2CryptoReceived(uint32_t data);
void trk_Ph2Status(uint32_t data);

/// Configuration ///

// True once trk_ApplyConfiguration has applied a configuration.
bool trk_ConfigIsApplied();
void trk_ConfigClearApplied();
uint16_t trk_GetConfigChannelIndex();
uint16_t trk_GetConfigNetworkIndex();
uint32_t trk_ConfigGetOwnUnitId();
uint16_t trk_ConfigGetOwnSystemId();
uint32_t trk_ConfigGetOwnWacnId();
uint8_t trk_ConfigGetAnalogFlag();
uint8_t trk_ConfigGetFlagC();
uint8_t trk_ConfigGetChannelFlag();
uint8_t trk_ConfigGetDirectFlag();
uint8_t trk_ConfigGetChannelBit();
TrkHomeIdentity trk_ConfigGetHomeIdentity();
// The 12 bytes at offset 60: the four network words, 0x1E60A and 0x1C834.
struct TrkConfigWords {
  uint16_t words[6];
};
TrkConfigWords trk_ConfigGetNetWords();
// Stores the unit id and refreshes the event bus identities.
void trk_ConfigSetOwnUnitId(uint32_t unit);
// The configured WACN and System ID (getter and setter of the applied
// configuration).
struct TrkSystemId {
  uint32_t wacn;
  uint16_t system_id;
  uint8_t zero[2];
};
TrkSystemId trk_SystemIdGet();
void trk_SystemIdSet(const TrkSystemId& id);

// The link parameter record the link reads: six words, 0..2 the three link
// parameters of the configuration, 3..5 zero.
constexpr uint32_t TRK_LINK_PARAMETER_WORDS = 6;
const uint16_t* trk_LinkParameterRecord();

// CP task: the mode report (0..2) of a switchable network, set by the
// accessory link's operating kind, into the shared state (TrunkWord4, the
// sub-state the admission checks read), the event bus's restricted flag and
// the channel context's switchable mode.
void trk_SetModeReport(uint32_t report);
// Restricted while the network type is 6 with mode report 0 or 1; the data
// service gate follows.
void trk_UpdateEventRestriction();

/// Owner mode 2: forced mode and registered channel ///

using TrkConfigDoneFn = void (*)();
struct TrkForcedModeRequest {
  uint32_t mode;  // 0..2
  TrkConfigDoneFn done;
};
// A mode above 2 is logged and not requested.
void trk_RequestForcedMode(const TrkForcedModeRequest* request);
void trk_PostForcedModeRequest(const TrkForcedModeRequest* request);  // any task
struct TrkRegisteredChannel {
  uint32_t unit_word;
  uint16_t channel_number;
  uint8_t flag;
  TrkConfigDoneFn take_over;
};
void trk_SetRegisteredChannel(const TrkRegisteredChannel* channel);
void trk_PostRegisteredChannel(const TrkRegisteredChannel* channel);  // any task
void trk_PostSharedDefaultGroup(uint16_t group);                      // any task
void trk_PostSharedGroupFlag(uint8_t flag);                           // any task

/// Channel selection ///

// The channel change hook (CP task) and its posting form (any task). Without
// refresh (a re-selection of the running trunked network) it reports the
// selected channel running to the PERS task (event 0x0C10, value 0).
void trk_OnChannelChanged(uint8_t refresh);
void trk_PostChannelChanged(uint8_t refresh);
struct TrkSelectRequest {
  uint16_t channel;
  uint8_t refresh;
  uint8_t start_option;
};
void trk_SelectTrunkingChannel(const TrkSelectRequest* request);
void trk_SelectConventionalChannel(uint16_t channel);
uint32_t trk_TalkaroundGet();

/// Codeplug lookups (0xFFFF: none) ///

// A talkgroup record of the list: with defaults a record's WACN / System ID
// of 0 stands for the network's own; without, the first record of the group.
uint16_t trk_FindTalkgroupRecord(const TrkHomeIdentity& sgid, uint16_t list, bool defaults);
// A system record of table 0x1D6: list 0x1D603, System ID 0x1D602, value
// 0x1D605, WACN ID 0x1D600, group 0x1D601; with defaults a record's WACN /
// System ID of 0 stands for the home system's.
struct TrkSystemQuery {
  uint16_t list;
  uint16_t system_id;
  uint16_t value;
  uint32_t wacn;
  uint16_t group;
  bool defaults;
};
uint16_t trk_FindSystemRecord(const TrkSystemQuery& query, uint16_t network);
// The system record when the query's WACN / System ID is the channel's
// network's own or the current site's; else none.
uint16_t trk_FindSiteRecordForChannel(const TrkSystemQuery& query, uint16_t channel);
// A unit record of table 0x1CC: list 0x1CC03, unit 0x1CC02, WACN ID 0x1CC00
// and System ID 0x1CC01 (0: the channel's network's own).
struct TrkUnitQuery {
  uint16_t list;
  uint32_t unit;
  uint32_t wacn;
  uint16_t system_id;
};
uint16_t trk_FindUnitRecord(const TrkUnitQuery& query, uint16_t channel);

// Fatal stop codes.
constexpr uint32_t TRK_FATAL_UPCALL_NO_RECORD = 0x7B03;
constexpr uint32_t TRK_FATAL_UPCALL_CODE = 0x7B04;

enum : uint32_t {
  TRK_LOG_TRUNKED_SELECT = 7030,  // not used since the trunked path exists (kept for the log's readers)
  TRK_LOG_FORCED_MODE = 7031,     // a forced mode above 2, requested or stored (mode, 0)
  TRK_LOG_SELECT_TYPE = 7032,     // a channel of network type 4, 5 or above 6 selected (channel, type): nothing selected
};

// For tests: the last applied configuration (null before one), the state
// reset, and the pending forced mode.
const TrunkingConfig* trk_AppliedConfig();
uint16_t* trk_LinkParameterRecordEdit();
// The last forced mode requested, -1 before one.
int32_t trk_ForcedModeTestGet();
// The two owner-mode-2 descriptors, as the physical channel calls them.
struct ChannelOwnerOps;
const ChannelOwnerOps* trk_ConfigForcedOwnerOps();
const ChannelOwnerOps* trk_ConfigRegisteredOwnerOps();
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_ConfigPowerUp();
void trk_ConfigTestReset();
// The applied configuration's channel flag (0x11560) and flag C.
void trk_ConfigTestSetFlags(uint8_t channelFlag, uint8_t flagC);

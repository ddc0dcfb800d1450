// The network record: everything the CP task needs to put one codeplug
// channel on the air, built for the channel the network context selected
// (the pending channel) whenever the channel link asks its owner for a
// configuration record, and kept in a cache of 50 records so that changing
// between channels already visited costs a copy instead of codeplug reads.
//
// The record is the channel client adapter's extended record
// (ConvChannelRecord: the channel configuration, the eight channel flags, the
// signal monitor settings, the subaudible signalling, the channel variant 0
// and the hook client) followed by the items below. Its hook client is the
// record operations table (cp_NetworkRecordOps), called by the adapter's
// seven state hooks in slot order:
//   0 activity_reset  1 activity_arm  2 idle  3 activity_stop
//   4 transmit_begin  5 transmit_end  6 link_lost
//
// Ownership: cp_NetworkRecordBuild returns a heap block the caller (the
// channel link) keeps until release_config frees it (cp_NetworkRecordRelease,
// network context). The cache holds copies.
//
// The scan hand-over block (one instance): the signal monitor
// settings a scan asks for on the next channel it tunes (copied into the
// record's monitor settings while scanning).
//
// CP task only. Fatal stops (info1, info2): instance 1 not open (1, field); a
// channel field without exactly one element (field, count); a sub-type above
// 7 (sub-type, network).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cp/audio/signal_monitor.h"
#include "cp/channel/conv_adapter.h"
#include "cp/network/radio_state.h"
#include "cp/scan/scan_router.h"
#include "radio_hw/sibt.h"

constexpr uint32_t CP_RECORD_CACHE_SIZE = 50;

// The network's profile (table 0x148 values through table 0x143).
struct NetProfile {
  uint8_t present;
  uint16_t f14800;
  uint16_t f14801;
  uint16_t f14802;
  uint16_t f14803;
  uint16_t f14805;
  uint16_t f14806;
  uint8_t f14804;
  uint16_t radio_3604;  // instance 0 field 0x3604
  uint8_t flag_14301;
};

struct InbandDataSettings {
  uint32_t enabled;  // always 1
  uint32_t mode;     // 1 when 0x1092E is 2, 0 below 2, else not written
};

// The scan hand-over block: the signal monitor settings' override part.
struct ScanHandover {
  uint8_t active;
  uint8_t option2;
  uint8_t value_present;
  uint8_t fixed_request;
  uint32_t value;
  uint32_t fixed_value;
  uint8_t mode2_request;
  uint8_t alt_request;
  uint32_t alt_value;
};

using NetworkRecordOps = ConvStateHooks;

// The trunking configuration of a network record (item 14): trunking fills
// it (trk_CompleteNetworkRecord) and applies it (trk_ApplyConfiguration).
struct TrunkingConfig {
  uint8_t p25_digital;
  uint8_t second_digital;
  uint8_t simplex;
  uint8_t trunked_extra;
  uint32_t network_type;
  uint32_t own_unit_id;
  uint16_t system_id;
  uint32_t wacn;
  uint16_t rx_nac;
  uint8_t flag_11560;
  uint8_t flag_11500;
  uint32_t word_1c814;
  uint16_t tx_nac;
  uint8_t flag_1c806;
  uint32_t digital_mode;
  uint16_t talkgroup;
  uint16_t talkgroup_word2;
  uint32_t talkgroup_word3;
  uint32_t reserved;
  uint16_t time1;
  uint16_t time2;
  uint16_t time3;
  uint8_t flag_1052b;
  uint32_t channel_word;
  uint16_t net_words[4];
  uint16_t word_1e60a;
  uint16_t word_1c834;
  uint16_t channel;
  uint16_t network;
  uint32_t word_o;
};
static_assert(sizeof(TrunkingConfig) == 80);
static_assert(offsetof(TrunkingConfig, network_type) == 4 && offsetof(TrunkingConfig, system_id) == 12);
static_assert(offsetof(TrunkingConfig, wacn) == 16 && offsetof(TrunkingConfig, rx_nac) == 20);
static_assert(offsetof(TrunkingConfig, flag_11500) == 23 && offsetof(TrunkingConfig, word_1c814) == 24);
static_assert(offsetof(TrunkingConfig, tx_nac) == 28 && offsetof(TrunkingConfig, digital_mode) == 32);
static_assert(offsetof(TrunkingConfig, talkgroup) == 36 && offsetof(TrunkingConfig, time1) == 48);
static_assert(offsetof(TrunkingConfig, flag_1052b) == 54 && offsetof(TrunkingConfig, channel_word) == 56);
static_assert(offsetof(TrunkingConfig, net_words) == 60 && offsetof(TrunkingConfig, channel) == 72);
static_assert(offsetof(TrunkingConfig, word_o) == 76);

struct NetworkRecord {
  ConvChannelRecord conv;  // items 1-5 and the reserved word (variant)
  ScanTuneHints hints;     // item 6
  NetworkRecord* self;     // item 7
  const NetworkRecordOps* ops;
  uint16_t network;  // item 8
  NetProfile profile;
  uint8_t subtype_flag;       // item 9 (the sub-type is params.subtype)
  CpSubtypeParams params;     // item 10
  InbandDataSettings inband;  // item 11
  uint16_t channel;           // item 12
  SibtConfig sibt;
  ScanRxConfig rx_config;   // item 13
  TrunkingConfig trunking;  // item 14
};

NetworkRecord* cp_NetworkRecordBuild();
const NetworkRecordOps* cp_NetworkRecordOps();
bool cp_NetworkRecordCacheFind(uint16_t channel, NetworkRecord* dst);
void cp_NetworkRecordCacheAdd(const NetworkRecord* record);
void cp_NetworkRecordCacheClear();
uint16_t cp_NetworkRecordCacheCount();

void cp_NetProfileLoad(uint16_t network, NetProfile* out);
void cp_Subtype2ParamsLoad(uint16_t network, Subtype2Params* out);
void cp_ActivitySettingsTake(ScanRxConfig* out);

void cp_ScanHandoverClear();
void cp_ScanHandoverReset();
void cp_ScanHandoverTake(ScanHandover* out);
void cp_ScanHandoverSet(const ScanHandover* block);
void cp_ScanHandoverActiveSet(uint8_t active);
void cp_ScanHandoverValueSet(uint32_t value);
void cp_ScanHandoverValueClear();
ScanHandover cp_ScanHandoverView();

// For tests: cache and hand-over block back to the start state.
void cp_NetworkRecordTestReset();

// The trunking configuration of a network record and its application, the
// network record completion for conventional networks, the link upcall and
// the channel selection entry of the trunking layer. The trunking layer is
// not built yet: each function here is a stand-in with its final name that
// does what conventional operation needs of it (marked PLACEHOLDER).
//
// TrunkingConfig (80 bytes inside the network record; offsets fixed):
//   OFFSET SIZE FIELD
//   0      1    P25 digital flag
//   1      1    second digital (analog signalling) flag
//   2      1    simplex (direct) flag
//   3      1    trunked extra flag
//   4      4    NetworkType (network field 0x1C800)
//   8      4    own unit id (0x1C801)
//   12     2    System ID          16  4  WACN
//   20     2    receive NAC (channel 0x10522)
//   22     1    network flag 0x11560   23  1  network flag 0x11500
//   24     4    network word 0x1C814
//   28     2    transmit NAC (channel 0x10523)
//   30     1    network flag 0x1C806
//   32     4    digital mode word
//   36     2    talkgroup   38  2  talkgroup word 2   40  4  talkgroup word 3
//   44     4    reserved
//   48     2    time 1      50  2  time 2      52  2  time 3 (P25 symbol periods)
//   54     1    channel flag 0x1052B
//   56     4    channel word 0x10526
//   60     8    network words 0x1C816, 0x1C817, 0x1C818, 0x1C819
//   68     2    trunking word 0x1E60A   70  2  network word 0x1C834
//   72     2    channel index           74  2  network index
//   76     4    word O (trunking word 0x1E501)
//
// CP task only. Fatal stops (info1, info2): codeplug instance 1 closed (1,
// field); TrunkWord4 above 2 on a type-6 network (word, network).
#pragma once

#include <cstddef>
#include <cstdint>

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

struct NetworkRecord;

// ms in P25 symbol periods (4800 a second).
constexpr uint16_t trk_SymbolPeriods(uint32_t ms) { return static_cast<uint16_t>(ms * 4800 / 1000); }

// Fills the record's TrunkingConfig from its channel and network (index
// fields of the record set), sets the channel kind to 1 for every network
// type but 1 and hands the packet data timer and retry limit on.
void trk_CompleteNetworkRecord(NetworkRecord* record);
// Copies the configuration into the shared radio state; registers the link
// upcall for the P25 types (0, 2, 3, 6).
void trk_ApplyConfiguration(const TrunkingConfig* config);
void trk_LinkUpcall(uint32_t context, uint32_t kind, uint32_t data);
// A channel selection: conventional types select the channel through the
// network context; type 3 is logged and selects nothing.
void trk_ChannelSelectRequest(uint16_t channel, uint8_t talkaround);
void trk_ChannelActivityReset(uint16_t channel);
// The shared radio state's talkaround word.
void trk_TalkaroundSet();
void trk_TalkaroundClear();
uint32_t trk_TalkaroundGet();

// Fatal stop: a decoded-event report whose record number names no record (0x7B03, kind).
constexpr uint32_t TRK_FATAL_UPCALL_NO_RECORD = 0x7B03;

enum : uint32_t {
  TRK_LOG_TRUNKED_SELECT = 7030,  // a selection on a trunked (type 3) network (channel, network)
};

// For tests: the last applied configuration and whether one was applied.
const TrunkingConfig* trk_AppliedConfig();
void trk_ConfigTestReset();

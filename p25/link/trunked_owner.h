// The trunked channel owner: trunking's control and traffic channels as an
// owner of the physical channel. Its operation table, the start of a trunked
// channel operation with its saved configuration, the configuration record
// handed to the physical channel, its running, hand-over and release steps,
// and the predicates and call-back invokers trunking's request queue uses.
//
// Operation types: 2 control channel (the whole configuration kept), 3 traffic
// channel (receive side only), 4 retune (the first word is the transmit
// frequency; no registration).
//
// CP task only.
#pragma once

#include <cstdint>

#include "cp/channel/phys_channel.h"
#include "cp/network/network_context.h"

// A channel configuration as trunking hands it over: the record's fields up
// to its transmit end function (its self reference and hook table are not
// read) and the channel's data mode (1 and 2: packet data).
struct TrunkedOwnerConfig {
  ChannelConfigRecord channel;
  uint32_t data_mode;
};

// The owner's table: the network selection slots, the physical channel
// operations (the registry gets these), then trunking's five operations.
struct TrunkedOwnerTable {
  NetSelectParams select;
  ChannelOwnerOps ops;
  void (*trunking[5])();
};

// Operation types.
enum : uint32_t {
  TRK_OWNER_CONTROL = 2,
  TRK_OWNER_TRAFFIC = 3,
  TRK_OWNER_RETUNE = 4,
};

// Log codes.
enum : uint32_t {
  TRK_LOG_OWNER_TWICE = 5833,     // a start while active (new type, active type)
  TRK_LOG_OWNER_INACTIVE = 5834,  // get_config or running while inactive (operation, type)
  TRK_LOG_OWNER_NULL = 5835,      // an operation with a null record (operation, 0)
};

const TrunkedOwnerTable& trk_ChannelOwnerTable();

uint32_t trk_ChannelOwnerSelect(uint16_t index, uint8_t flag);
uint32_t trk_ChannelOwnerStart(uint32_t type, const TrunkedOwnerConfig& config);
ChannelConfigRecord* trk_ChannelOwnerGetConfig();
void trk_ChannelOwnerPrepare(ChannelConfigRecord* record);
void trk_ChannelOwnerRunning(ChannelConfigRecord* record);
uint32_t trk_ChannelOwnerHandover(ChannelConfigRecord* record, ChannelOwnerDoneFn done);
void trk_ChannelOwnerReleaseConfig(ChannelConfigRecord* record);
bool trk_ChannelOwnerOnPacketData();
uint32_t trk_ChannelOwnerRetuneHook(ChannelOwnerDoneFn x);
void trk_ChannelOwnerContinue();
void trk_ChannelOwnerClear();

// Call-back invokers of the request queue.
using TrkRequestFn = void (*)(uint32_t done, uint32_t value);
void trk_InvokeDone(TrkRequestFn fn);
void trk_InvokeWith(TrkRequestFn fn, uint32_t x);

// Test view.
struct TrunkedOwnerView {
  uint8_t active;
  uint32_t type;
  TrunkedOwnerConfig saved;
  uint32_t retune_hz;
};
const TrunkedOwnerView& trk_ChannelOwnerView();
void trk_ChannelOwnerTestReset();

// The radio's one physical channel: the receiver and transmitter
// configurations and client handles of the RF control, the requested
// transmit level and modem configuration index, the owner registry, the link
// record of the channel link machine (calls/channel_link) and the RF status
// notices of the RF control.
//
// Everything runs on the CP task; the RF control's status call-backs run on
// IO_HI and only post. Configurations are copied into each request.
//
// Owner registry answers: 1 link not ready or moving (not initialised, or a
// state other than 0 and 4), 3 a type-1 or type-2 owner while idle (those
// only take over a running channel), 2 the active channel mode is busy, 0
// accepted: the link machine gets event 0 at once.
//
// RF status: a value above 1 is ignored; the combined flag (neither side
// reports 1) starts true; its change sends 0x0801 (false) or 0x0802 (true),
// 8-byte messages, to the CP task.
#pragma once

#include <cstdint>

#include "core/state_machine.h"
#include "radio_hw/iotxrx_control.h"

struct ConvStateHooks;  // the conventional channel machine's table per record

// The block a channel's transmit permission check is called with (12 bytes,
// copied by value). Answers: 0 permitted; 1 busy; 2 busy with another
// signal; 3 busy with the matching signal; 4 refused; 6 undecided (the answer
// follows through cp_ConvTxPermissionResult unless no_wait is set).
struct TxPermissionRequest {
  uint32_t kind;         // busy-channel check kind 0-3: the channel's transmit parameter
  uint32_t tag;          // passed through (the request kind)
  uint8_t await_reading; // wait when the signal monitor has no reading yet
  uint8_t check_enabled; // 0: always permitted
  uint8_t no_wait;       // 1: never pending, no listeners
};
static_assert(sizeof(TxPermissionRequest) == 12);

using ChannelTxPermitFn = uint32_t (*)(TxPermissionRequest request);
using ChannelTxEndFn = void (*)();

// Built by an owner; kept alive by it until its release_config.
struct ChannelConfigRecord {
  uint32_t kind;  // 0..3 the channel mode, 5 none (4 refused)
  uint32_t modem_index;
  uint16_t channel_number;
  uint32_t rx_frequency;
  uint8_t rx_option1;
  uint8_t rx_option2;
  uint8_t has_tx;  // 0: receive only, the transmit fields are not read
  uint32_t tx_frequency;
  uint32_t tx_level;
  uint32_t tx_param;
  uint8_t timeout_enabled;
  uint16_t timeout_s;
  uint8_t interval_s;
  uint16_t lockout_s;
  ChannelTxPermitFn permit_check;
  ChannelTxEndFn end_notify;
  ChannelConfigRecord* self;
  const ConvStateHooks* conv_hooks;
};

using ChannelOwnerDoneFn = void (*)();

// Operation slots of an owner; absent slots are null.
struct ChannelOwnerOps {
  // True: configuring for this owner waits until the system is quiet.
  uint32_t (*defer_query)(uint32_t is_take);
  ChannelConfigRecord* (*get_config)();
  void (*prepare)(ChannelConfigRecord* record);
  void (*running)(ChannelConfigRecord* record);
  // Non-zero: done at once; 0: the owner calls done later.
  uint32_t (*handover)(ChannelConfigRecord* record, ChannelOwnerDoneFn done);
  void (*release_config)(ChannelConfigRecord* record);
};

constexpr uint32_t CP_RX_PARAM_DEFAULT = 10;
constexpr uint32_t CP_TX_LEVEL_MAX = 5;
constexpr uint32_t CP_LINK_STATES = 10;

// Log codes.
enum : uint32_t {
  CP_LINE_RX_CLIENT = 5111,        // receiver client not opened (0, 0)
  CP_LINE_TX_CLIENT = 5112,        // transmitter client not opened (0, 0)
  CP_LINE_OWNER_HELD = 5113,       // a registration while an owner or record is held (type, 0)
  CP_LINE_MODE_UNEXPECTED = 5114,  // a completion from another mode (reporting mode, active mode)
  CP_LINE_MODE_RANGE = 5115,       // a completion from a mode above 3 (mode, kind)
  CP_LINE_EVENT_NO_MODE = 5116,    // a channel event no mode takes, link idle: refused (active mode, code)
};

// The channel's state; the link machine works on it in place.
struct PhysChannel {
  RxConfig rx;
  TxConfig tx;
  RfClient* rx_client;
  RfClient* tx_client;
  uint32_t requested_level;
  uint32_t kind;
  uint16_t channel_number;
  uint32_t tx_param;
  ChannelTxPermitFn permit_check;
  ChannelTxEndFn end_notify;
  SmCellMachine link;  // state, previous state, ready (self)
  // The owner.
  const ChannelOwnerOps* ops;
  uint32_t owner_type;
  ChannelConfigRecord* record;
  const ChannelOwnerOps* previous_ops;
  ChannelConfigRecord* previous_record;
  // RF status.
  uint32_t rx_status;
  uint32_t tx_status;
  uint8_t combined = 1;
  // Transmit-event flag: cleared by a channel selection that asks for it.
  uint8_t tx_event;
};

PhysChannel& cp_PhysChannel();

void cp_PhysChannelInit();
void cp_SetRxFrequency(uint32_t hz);
uint32_t cp_GetRxFrequency();
void cp_SetTxFrequency(uint32_t hz);
uint32_t cp_GetTxFrequency();
// From any task: the frequency (Hz) set on the CP task as the setters above.
void cp_RxFrequencySetPost(uint32_t hz);
void cp_TxFrequencySetPost(uint32_t hz);
// From any task: the bandwidth type (0, 1 or 2; a higher code is ignored)
// set on the CP task and the configurations re-sent: the receiver's alone
// when receive_only is set, else the receiver's and the transmitter's.
void cp_ChannelWidthSetPost(uint8_t receive_only, uint8_t code);
// The link machine's state (one byte; read from any task).
uint32_t cp_ChannelStateByte(uint32_t selector);
bool cp_HasTxFrequency();
uint32_t cp_SetTxLevel(uint32_t level);
uint32_t cp_GetTxLevel();
void cp_SetModemConfigIndex(uint32_t index);
uint32_t cp_GetModemConfigIndex();
bool cp_SetRxOption1(bool on);
bool cp_SetRxOption2(bool on);
void cp_RfControlReset();
RfClient* cp_GetRxClientHandle();
RfClient* cp_GetTxClientHandle();
uint32_t cp_GetChannelKind();
uint8_t cp_TxEventFlagGet();
void cp_TxEventFlagClear();
uint16_t cp_GetChannelNumber();
uint32_t cp_GetTxParam();
ChannelTxPermitFn cp_GetTxPermitCheck();
ChannelTxEndFn cp_GetTxEndNotify();

uint32_t cp_RegisterChannelOwner(uint32_t type, const ChannelOwnerOps* ops);
bool cp_IsChannelLinkBusy();
bool cp_IsChannelLinkIdle();
bool cp_IsChannelLinkRunning();

// The registry as the link machine sees it. Answers: may start / may be
// left 0 = yes; stop 1 = pending (its completion follows); start 1 = a start
// operation called, 2 = no table.
struct ChannelOwnerRegistry {
  const void* (*mode_ops)(uint32_t mode);  // null: no table (modes above 3 too)
  uint32_t (*may_start)();
  uint32_t (*may_leave)();
  uint32_t (*stop)(void (*done)());
  uint32_t (*start)(uint32_t mode, void* record, void (*done)());
  uint32_t (*request)(uint32_t kind, const ChannelOwnerOps* ops);
};
extern const ChannelOwnerRegistry cp_ChannelOwnerRegistry;

// RF control call-backs (IO_HI): each posts the value to the CP task.
void cp_OnRfRxStatus(const uint32_t* value);
void cp_OnRfTxStatus(const uint32_t* value);
void cp_PostRfNotice(const uint32_t* value);

// Test hook: everything back to the boot state.
void cp_PhysChannelTestReset();

// The channel client adapter: one fixed owner table, registered with the
// physical channel's owner registry, through which a layer with
// conventional-style channels (trunking, the CP object machines) holds the
// channel. It forwards each owner operation to the registered client's
// table, applies the audio, RF and signalling settings of the client's
// extended record when the channel is prepared, and supplies the
// conventional machine's state hooks for such records, forwarding each to a
// per-record hook client.
//
// Everything runs on the CP task. The client keeps its tables and records
// alive until release_config has been called for them; the adapter only
// keeps references.
//
// Fatal stops (info1, info2): get_config without a client or slot 1 (0, 0);
// prepare or running without a current record or client (operation 2 or 3,
// 1 when the client is missing).
//
// prepare applies the extended record in its own order: audio setting, route
// select (15/20), route 22, route flag (second-table entry 10; 0 for variant
// 2), route entry 0, audio pair, flag A (RF channel option 0), path flag,
// signal monitor (with the modem configuration index), the receive and
// transmit subaudible set-ups, and the variant's RF option (1 or 2) last.
//
// The state hooks switch the RF control's audio with the transmitter: its
// transmit audio on at the key-up (on_tx_start, first), which starts the
// DSP's transmit services; its receive audio on at the de-key (on_tx_stop),
// which starts the receive services again.
#pragma once

#include <cstdint>

#include "cp/audio/signal_monitor.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/phys_channel.h"
#include "radio_hw/subaudible.h"

// The channel's subaudible signalling, receive then transmit side.
struct ChannelSignalling {
  uint8_t rx_gating;
  uint32_t rx_type;  // 0 none, 1 tone, 2 code
  uint8_t profile_flag;
  uint32_t rx_code;
  int16_t rx_tone;  // for a code: not-inverted
  uint8_t rx_param;
  uint32_t tx_type;   // 0 none, 1 tone, 2 code
  uint32_t tx_value;  // code, or tone in the low 16 bits
  int16_t tx_tone_param;
  uint8_t tx_level;      // for a code: not-inverted
  int16_t tx_deviation;  // for a code: the code level
  int16_t code_deviation;
  int16_t time_ms;  // multiples of 50 ms
};

// The extended record a client builds: the channel record first.
struct ConvChannelRecord {
  ChannelConfigRecord base;  // self reference and hook table filled by get_config
  uint8_t flag_a;            // RF channel option 0
  uint8_t audio_setting;
  uint8_t audio_route_select;  // 1: route 15, 0: route 20
  uint8_t route22;
  uint8_t route_flag;  // second-table entry 10; 0 for variant 2
  uint8_t route_entry0;
  uint8_t audio_pair;
  uint8_t path_flag;
  SignalMonitorConfig monitor;
  ChannelSignalling signalling;
  uint32_t variant;  // 0..2: 1 and 2 apply RF channel options 1 and 2
  const ConvStateHooks* hook_client;
};

// Log codes.
enum : uint32_t {
  CP_LOG_ADAPTER_NO_CLIENT = 5150,     // defer_query without a client (is_take, 0)
  CP_LOG_ADAPTER_NULL_RECORD = 5151,   // an operation with a null record (operation, 0)
  CP_LOG_ADAPTER_OTHER_RECORD = 5152,  // a record other than the current one (operation, 0)
  CP_LOG_ADAPTER_HOOK_HELD = 5153,     // a hook client installed over another (0, 0)
  CP_LOG_ADAPTER_ONE_SHOT = 5154,      // a one-shot while another is pending (0, 0)
};

uint32_t cp_ConvChannelOpsRegister(const ChannelOwnerOps* client);
uint32_t cp_ConvChannelOpsRegisterTakeover(const ChannelOwnerOps* client);
const ChannelOwnerOps* cp_ConvAdapterOps();

void cp_ConvHookClientSet(const ConvStateHooks* client);
void cp_ConvHookClientClear();
const ConvStateHooks* cp_ConvHookTable();
uint32_t cp_ConvCallWhenTransmitting(void (*fn)());
// The subaudible encoder's set-up of the signalling's transmit side.
void cp_ConvTxSetupBuild(const ChannelSignalling& signalling, SubaudibleSetup* out);

struct ConvAdapterView {
  const ChannelOwnerOps* client;
  ConvChannelRecord* record;
  const ChannelOwnerOps* previous_client;
  ConvChannelRecord* previous_record;
  const ConvStateHooks* hook_client;
  void (*one_shot)();
};
ConvAdapterView cp_ConvAdapterView();
// Test hook: each setting prepare applies, in order, with its value.
using ConvAdapterTraceFn = void (*)(const char* step, uint32_t value);
void cp_ConvAdapterTrace(ConvAdapterTraceFn fn);
void cp_ConvAdapterTestReset();

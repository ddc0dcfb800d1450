// Trunked network set-up and channel tuning (CP task): the network service
// a P25 trunked channel opens through the channel request sequencer, the
// trunked configuration of the network (home system, hold time, identifier
// presets, the next hunt's frequencies), the group lists of the roaming
// module, and the tuning requests that move the radio between control and
// traffic channels.
//
// The network service is a client of the sequencer (request type 1). Its
// five operations fill the client table by slot position:
//   slot       operation
//   open       create: the network state for the pending channel
//   close      release: the network handed back
//   completion taken: group lists; table A completes the start, table B
//              tells the hunt the network changed and the PERS task that
//              the selected channel runs (0x0C10)
//   resume     deactivate: the network context closed
//   release    destroy: the network state freed
// Table A (start-up of the configured network) and table B (network change)
// differ only in the completion.
//
// Tuning: one completion may be pending at a time; a request while one is
// pending is refused (0). Requests go to the sequencer as types 2 (receive
// and transmit; transmit 0 is receive only), 3 (receive only) and 4
// (transmit only), each built from the tuning summary filled at create and
// carrying whether the receive frequency lies on the synthesizer raster.
//
// Ownership: the network state is a heap block created by create and freed
// by destroy; the sequencer keeps its handle in between.
//
// Messages to the PERS task: 0x0C11 (8 bytes, no body) a network change
// accepted; 0x0C12 (12 bytes) {u32 0} refused, {u32 1} refused while busy;
// event 0x0C10 (value 0) the changed network runs, as the network context
// reports a conventional channel that runs: the session that selected the
// trunked channel is granted on it and loads the channel context.
//
// Fatal stops (info1, info2): a second network start while one is pending
// (0x7B41, 0); a refused network start (0x7B42, code); a change refused with
// a code other than 1 and 2 (0x7B43, code); the codeplug closed at create
// (0x7B44, field); table A taken without a pending start (0x7B45, 0); table
// A's start failed (0x7B46, status); table B taken with a reason above 2
// (0x7B47, reason).
#pragma once

#include <cstdint>

#include "messages/pers.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_hunt_state.h"

constexpr uint16_t TRK_MSG_NETWORK_ACCEPTED = 0x0C11;
constexpr uint16_t TRK_MSG_NETWORK_REFUSED = MSG_ID_CHANNEL_REFUSED;
constexpr uint32_t TRK_SITE_TIMEOUT_MS = 40000;
// The hold time is kept in 16 bits: longer configured times saturate.
constexpr uint32_t TRK_HOLD_MAX_MS = 0xFFFF;
constexpr uint32_t TRK_ROAMING_LISTS_MAX = 10;

constexpr uint32_t TRK_FATAL_START_TWICE = 0x7B41;
constexpr uint32_t TRK_FATAL_START_REFUSED = 0x7B42;
constexpr uint32_t TRK_FATAL_CHANGE_CODE = 0x7B43;
constexpr uint32_t TRK_FATAL_NETWORK_DB = 0x7B44;
constexpr uint32_t TRK_FATAL_TAKEN_NO_START = 0x7B45;
constexpr uint32_t TRK_FATAL_START_FAILED = 0x7B46;
constexpr uint32_t TRK_FATAL_CHANGE_REASON = 0x7B47;

enum : uint32_t {
  TRK_LOG_NO_SUMMARY = 7070,   // a tuning request before any network was created (kind, receive Hz)
  TRK_LOG_NO_STATE = 7071,     // destroy without a network state (0, 0)
  TRK_LOG_BAD_FREQUENCY = 7072,  // a tuning request with a frequency the roaming test refuses (kind, Hz)
};

/// Home system ///

// The home system of the trunked network.
struct HomeSystem {
  uint32_t wacn;          // network field 0x1E601
  uint16_t system_id;     // network field 0x1E600
  uint8_t nac_check_off;  // 1 when network field 0x1E623 is 0
  uint8_t roaming_list;   // the roaming module has a system list
};

HomeSystem trk_GetHomeSystemRecord();
uint16_t trk_GetHomeSystemId();  // 0xFFFF off a P25 trunked channel
uint32_t trk_GetHomeWacn();      // 0xFFFFFFFF off a P25 trunked channel
// The home system, or one the roaming list allows.
bool trk_IsSystemAllowed(uint32_t wacn, uint16_t systemId);

/// Network service ///

// The configuration of the opened network (home system, hold time and
// control window, identifier presets, next hunt frequencies).
void trk_NetworkConfigure(uint16_t network);
// The configured network's channel word for its trunked record: field
// 0x1E606, forced to 1 when a system of its roaming list has option A.
uint16_t trk_GetNetworkChannelWord();
void trk_RequestNetworkStart(TrkDoneFn done);
void trk_RequestNetworkChange(uint16_t channel);
const TrkChannelClientOps* trk_NetworkStartOps();   // table A
const TrkChannelClientOps* trk_NetworkChangeOps();  // table B

/// Tuning ///

// The frequencies of the next hunt.
struct TrkHuntFrequencies {
  uint32_t rx;
  uint32_t tx;
};
void trk_SetNextHuntFrequencies(uint32_t rx, uint32_t tx);
TrkHuntFrequencies trk_GetNextHuntFrequencies();
// Each answers 1 when the request was accepted.
uint32_t trk_TuneSingle(uint32_t rx, uint32_t value, TrkRequestFn done);
uint32_t trk_TuneTraffic(uint32_t slots, uint32_t rx, uint32_t tx, uint32_t value, uint32_t slot,
                         TrkRequestFn done);
uint32_t trk_TuneTransmit(uint32_t tx, uint32_t value, TrkRequestFn done);
// Refused while a completion is pending; on success supervision restarts
// and the hunt state becomes 1 (2 in override mode), then done runs.
uint32_t trk_TuneToControlChannel(uint32_t rx, uint8_t explicit_tx, uint32_t tx, TrkDoneFn done);
// 1 when the radio is on its way to channel T.
uint32_t trk_GotoTrafficChannel(TrkChannel channelT, uint8_t explicit_r, const TrkChannel* channelR, uint32_t kind,
                                TrkDoneFn done);
// The link override's tune: the current control channel (control 1; the
// table entry's frequency of the direction, 1 downlink, 0 uplink, with the
// entry's transmit frequency) or a traffic channel {identifier, number} on
// its frequency of the direction alone. 0 when the tune was accepted.
struct TrkTuneChannel {
  uint8_t control;
  uint32_t index;
  uint8_t identifier;
  uint16_t number;
  uint8_t flag;
};
uint32_t trk_Tune(const TrkTuneChannel& channel, uint32_t direction);
TrkChannel trk_GetLastTrafficChannel();
bool trk_TuningPending();
void trk_NetworkTuningReset();

/// Site time-out ///

void trk_StartSiteTimeout();
void trk_StopSiteTimeout();

// Test support: the home system set, and the power-up state (forgets
// without freeing).
void trk_NetworkSetupTestSetHome(const HomeSystem& home);
// Multi-slot traffic channels refused (nothing in the radio refuses them).
void trk_NetworkSetupTestRefuseTwoSlot(bool refuse);
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_NetworkSetupPowerUp();
void trk_NetworkSetupTestPowerUp();

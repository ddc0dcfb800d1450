// The channel context: the radio's one record of where it is now (the
// channel and network behind the selected zone-channel entry, the network
// type, the own P25 identity on that network, whether the channel runs the
// P25 air interface and whether P25 digital operation is active, and the
// per-network times and flags other modules read), its loader, the
// switchable mode of a type-6 network, the channel-change callback and the
// channel service entries of a network.
//
// Network types (codeplug field 0x1C800): 0 P25 conventional, 1 non-P25
// conventional (sub-type 0x11527), 2 mixed conventional, 3 P25 trunked, 4
// and 5 other kinds (not loadable: refused, see trk_LoadChannelContext), 6
// switchable (run-time mode 0, 1 or 2).
//
// Concurrency: the context is written on the PERS task (the load and the
// switchable mode) and read without locks from every task. Readers take one
// field at a time; every field is naturally aligned, so no read is torn.
//
// Fatal stops (info1, info2): codeplug instance 1 not open at a load or a
// predicate (1, entry or channel); a switchable mode other than 0..2 on a
// type-6 network (mode, network).
#pragma once

#include <cstdint>

#include "cp/network/trunking_types.h"  // the records the CP core shares with trunking
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

constexpr uint16_t TRK_NETWORK_P25_TRUNKED = 3;
constexpr uint16_t TRK_CHANNEL_NONE = 0xFFFF;

enum : uint32_t {
  TRK_LOG_RETRY_INTERVAL_ZERO = 1142,   // a trunked unit-service interval of 0 (network, 0)
  TRK_LOG_RESPONSE_TIMEOUT_ZERO = 1146, // a trunked unit-service time-out of 0 (network, 0)
  TRK_LOG_RESPONSE_WAIT_ZERO = 1152,    // a trunked response wait of 0 (network, 0)
  TRK_LOG_CONV_INTERVAL_ZERO = 1094,    // a conventional unit-service interval of 0 (network, 0)
  TRK_LOG_TYPE_REFUSED = 1100,          // a network of type 4 or 5 loaded: reports refused (network, type)
};

// The radio's own subscriber unit identity on the current network.
struct OwnSuid {
  uint32_t unitId;    // 24 significant bits
  uint16_t systemId;  // 12 significant bits; 0 unless the type is 3
  uint32_t wacnId;    // 20 significant bits; 0 unless the type is 3
};

struct ChannelContext {
  uint32_t serviceMode;    // the channel service mode last reported; kept between loads
  uint8_t p25AirInterface; // the type's bit in 0x4D
  uint8_t flag1E500;       // type 3 only
  uint32_t p25Digital;
  OwnSuid ownSuid;
  uint32_t networkType;
  uint16_t net1C843;       // ms
  uint16_t net1C81B;
  uint32_t interconnectTimeMs;
  uint8_t flag1C842;
  uint8_t flag1C81A;
  uint8_t flag1C829;
  uint8_t unitRetryCount;
  uint16_t unitRetryIntervalMs;
  uint32_t unitResponseTimeoutMs;
  uint32_t responseWaitMs;
  uint16_t channelIndex;
  uint16_t networkIndex;
  uint8_t contextLoaded;   // 1 from the first load on
  uint8_t flag1E632;       // type 3 only
  uint32_t callMarkHangMs; // the call mark's hang time: no network field gives one, 0
};

using TrkChannelChangeFn = void (*)(uint16_t channel);

// Loading and selection (PERS task).
void trk_LoadChannelContext(uint16_t entry, uint8_t notify);
void trk_SelectChannel(uint16_t entry, uint16_t reportChannel, uint8_t report, uint32_t a, uint32_t b, uint8_t notify);
void trk_LoadStartupChannelContext();
// Registers the network-change machine's shutdown hook (the first time
// only) and initialises the machine.
void trk_ChannelContextInit();
TrkChannelChangeFn trk_SetChannelChangeCallback(TrkChannelChangeFn fn, uint16_t* outChannel);
// Posts trk_ApplySwitchableMode(mode) to the PERS task.
void trk_PostSwitchableMode(uint32_t mode);
void trk_ApplySwitchableMode(uint32_t mode);
uint32_t trk_GetSwitchableMode();
// The switchable mode is 2 (P25 digital operation): the alert slots end an
// unrequested job then.
bool trk_DeregistrationPending();

// The unit call's network byte, sampled at its outgoing start (1: the call
// goes on at once; no network field gives another), and the context's call
// mark hang time (0: none).
constexpr uint8_t TRK_UNIT_CALL_NETWORK_BYTE = 1;
uint8_t trk_GetUnitCallNetworkByte();
uint32_t trk_GetCallMarkHangMs();
// Posts the call mark byte to the CP task, which keeps it in the shared
// radio state (CallMark; the PERS snapshot carries it).
void trk_PostCallMark(uint8_t on);

// Getters (any task).
uint8_t trk_IsP25AirInterfaceChannel();
OwnSuid trk_GetOwnSuid();
uint32_t trk_GetOwnUnitId();
uint16_t trk_GetOwnSystemId();
uint32_t trk_GetOwnWacnId();
uint16_t trk_GetNetField1C843();
uint16_t trk_GetNetField1C81B();
uint32_t trk_GetInterconnectTimeMs();
uint8_t trk_GetNetFlag1C842();
uint8_t trk_GetNetFlag1C829();
uint8_t trk_GetNetFlag1E632();
uint8_t trk_GetNetFlag1E500();
uint32_t trk_GetUnitServiceTimeoutMs();
uint32_t trk_GetP25DigitalFlag();
// The two unit-service retry values handed to the unit-to-unit services.
uint8_t trk_GetUnitRetryCount();
uint16_t trk_GetUnitRetryIntervalMs();

// The change-held flag: set by the network-change machine, read (and
// cleared) by the load.
void trk_ChangeHeldSet(uint8_t on);
uint8_t trk_ChangeHeld();

// Predicates.
bool trk_IsSameSystemAsCurrent(uint16_t channel);

// Test support: the context, the switchable mode, the callback and the
// change-held flag as at power-up; a view of the record; the record for a
// test to write fields into as a load would (marks the context loaded).
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_ChannelContextPowerUp();
void trk_ChannelContextTestReset();
const ChannelContext& trk_ChannelContextGet();
ChannelContext* trk_ChannelContextTestEdit();
// The notice, on the CP task, of each call mark byte it keeps: at start-up
// the module's own, which does nothing (trk_CallMarkNoticeOwn); a test that
// watches the marks puts its own here (null: the own again); the one in
// place before is returned.
using TrkCallMarkNoticeFn = void (*)(uint8_t on);
TrkCallMarkNoticeFn trk_CallMarkNoticeOwn();
TrkCallMarkNoticeFn trk_CallMarkNoticeTestSet(TrkCallMarkNoticeFn fn);

// Channel admission and link listeners (CP task): whether received audio may
// be heard and whether a call or transmission may start on the current
// channel (trunked or conventional); the call-backs that retry a start that
// had to wait; the link listeners called on every link mode change; the
// carrier indicator, the secure audio path and a few shared radio state
// fields written on behalf of other tasks; the data channel mode.
//
// Shared radio state read here, by role: NetworkType (3 P25 trunked, 6 a
// switchable network whose sub-state is TrunkWord4); ChannelKind (the mode
// word: 1 conventional analog, 2 the P25 link); LinkMode (0..3); LinkFlag
// (the channel activity flag, non-zero while a call is received); CallType
// (0 and 3 no call, 1 group, 2 individual, 8 the third kind); RxTalkgroup
// (0xFFFF all), RxSourceUnit, RxTargetUnit; CallNac (the current channel's
// NAC, 0xFFFF none), NacOverride (the required one, 0xFFFF none: the
// configured RxNac applies), 3966 (0xF7E) and 3967 (0xF7F) match every NAC;
// NetWord2 (the unmute mode 0..2); RxAlgorithmId (the call's key slot, 0x80
// clear) and RxKeyId (0xFFFF none); TxTalkgroup (the selected talkgroup).
// Written here: SecureOnly, SecureOverride, RxDecodable, TxHold and the
// talkgroup fields TxCallType, SuidUnit/SuidSystem/SuidWacn, TxTargetUnit,
// TxTalkgroup.
//
// Call start answers (their meaning is call processing's): 0 go, 1..4 the
// refusals of each check, 6 wait: a retry follows when the channel changes
// (a link listener, or call-back pair A run on every hunt state change, or
// pair B), or, for the trunked start, when the 1000 ms retry timer sends CP
// event 0x1072. A retry re-runs call processing's pending check
// (cp_TxPermissionRetry).
//
// Fatal stops (info1, info2): a full call-back pair (0x7E01, pair); a full
// listener table (0x7E02, 0); an unknown link mode (0x7E03, mode).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/channel/phys_channel.h"
#include "messages/cp.h"
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

constexpr uint32_t TRK_CHANNEL_LISTENERS = 6;

// What trunking reports to a channel listener.
struct TrkChannelReport {
  uint32_t kind;
  uint32_t value;
};

constexpr uint16_t TRK_MSG_RETRY_CALL_START = MSG_ID_RETRY_CALL_START;
constexpr uint32_t TRK_RETRY_CALL_START_MS = 1000;
constexpr uint32_t TRK_CALL_START_WAIT = 6;
constexpr uint16_t TRK_NAC_ANY = 0xF7E;         // receives every NAC
constexpr uint16_t TRK_NAC_ANY_UNMUTE = 0xF7F;  // receives every NAC, unmuted
constexpr uint8_t TRK_CARRIER_UNKNOWN = 0xFF;

enum : uint32_t {
  TRK_FATAL_PAIR_FULL = 0x7E01,
  TRK_FATAL_LISTENERS_FULL = 0x7E02,
  TRK_FATAL_LINK_MODE = 0x7E03,
};

enum : uint32_t {
  TRK_LOG_RETRY_LATE = 7260,  // 0x1072 with no trunked start waiting, or its timer restarted (waiting, 0)
};

/// Posting wrappers (any task -> CP task) ///

// The talkgroup selection's call target: kind (1 group, 2 unit, 8 phone),
// identity {unit, System ID, WACN}, target unit, group.
struct TrkSuid {
  uint32_t unit;
  uint16_t system_id;
  uint32_t wacn;
};
void trk_PostTalkgroupInfo(uint16_t kind, const TrkSuid& suid, uint32_t unit, uint16_t group);
void trk_PostSecureOverride(uint8_t on);
// The channel key answer of the talkgroup selection, 8 bytes: byte valid,
// byte requested, u16 channel record, byte flag, byte key check on, u16 key
// reference (big-endian).
constexpr uint32_t TRK_CHANNEL_KEY_RECORD_SIZE = 8;
void trk_PostChannelKeyRecord(const uint8_t* record);

/// Channel key record ///

void trk_ChannelKeyReset(uint16_t channel);
// Asks the talkgroup selection for the key of the reset channel unless the
// record is valid or already asked for.
void trk_ChannelKeyRequest();

/// Addresses and admission ///

uint32_t trk_GetOwnAddress();
bool trk_IsCallToMe();
uint8_t trk_IsCallUndecodable();
// The activity flag when the received call may be heard, else 0.
uint8_t trk_IsReceiveAllowed();
uint8_t trk_IsReceiveAllowedOrGroup();
uint8_t trk_IsReceiveAllowedTrunked();  // 1 off a P25 trunked channel
uint8_t trk_AlwaysAllowed();
// 0 not applicable, 1 allowed, 2 blocked.
uint32_t trk_CheckTransmitAllowed();
// 0 idle, 1 busy (synchronised), 2 unsynchronised.
uint32_t trk_GetLinkState();

/// Shared-state writers ///

void trk_SetCarrierIndicator(uint8_t value);
uint8_t trk_GetCarrierIndicator();
// On a channel change: the unmute mode and the secure-only flag of a
// conventional channel with a selected talkgroup.
void trk_SetUnmuteMode(uint16_t talkgroup);
void trk_SetSecureAudioPath(uint8_t flag, uint8_t tx);
void trk_SetTransmitHold(uint8_t on);
void trk_SetSecureFlag(uint8_t value);
void trk_ClearSecureFlag();

/// Call-back pairs (A runs on every hunt state change) ///

using TrkPairFn = uint32_t (*)(uint32_t previous);
void trk_AddPairA(TrkPairFn fn);
void trk_RemovePairA(TrkPairFn fn);
void trk_RunPairA();
void trk_AddPairB(TrkPairFn fn);
void trk_RemovePairB(TrkPairFn fn);
void trk_RunPairB();
// Both pairs emptied (the start of the alternate state).
void trk_ClearPairs();

/// Link listeners ///

void trk_ChannelListenersCall(const TrkChannelReport* report);
uint32_t trk_ChannelListenerCount();
// Link event 1 of the link upcall (context, activity code 0..3).
void trk_OnLinkModeChange(uint32_t context, uint32_t code);

/// Call start admission ///

// Call processing's transmit permission request, read as {kind, service,
// retry wanted, allowed now, no retry}.
using CallStartRequest = TxPermissionRequest;
uint32_t trk_CheckCallStartState(CallStartRequest request);

/// Data channel mode (0..3; 1 blocks data starts of service 0) ///

uint32_t trk_GetDataChannelMode();
void trk_SetDataChannelMode(uint32_t mode);

// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_AdmissionPowerUp();

// For tests.
struct TrkAdmissionView {
  uint8_t carrier;
  uint8_t unmute_granted;
  uint16_t scan_group;
  uint8_t secure_flag;
  uint8_t retry_pending;
  uint8_t retry_timer_running;
  uint8_t key_valid, key_requested;
  uint16_t key_channel;
  uint8_t key_check;
  uint16_t key_ref;
  uint32_t pair_a[2], pair_b[2];  // 1 when the slot is set
  uint32_t orders[TRK_CHANNEL_LISTENERS];
  uint8_t listener_set[TRK_CHANNEL_LISTENERS];
};
TrkAdmissionView trk_AdmissionView();

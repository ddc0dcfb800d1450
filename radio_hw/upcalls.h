// What the radio hardware layer needs of the layers above it. Each function
// here is bound at link time; "(folder: file)" on its line, in the comment
// above it or in its section's heading names the file that defines it (the
// layer check holds both to the symbol tables). One declaration per call,
// each the only one.
#pragma once

#include <cstdint>

#include "radio_hw/shared_state_record.h"

// ---- Call processing's audio arbiter (cp: audio/audio_arbiter.cpp) -------------
//
// Call-backs of one arbiter user, called on the CP task: [0] give the
// resource up (pre-empted), [1] granted, [2] confirmed while already owner.
using CpAudioCallback = void (*)();
constexpr uint8_t CP_AUDIO_USER_PLAYBACK = 13;
void cp_AudioClientRegister(uint8_t user, const CpAudioCallback (&callbacks)[3]);
void cp_AudioClientUnregister(uint8_t user);
bool cp_AudioEntryReady(uint8_t n);  // audio unit n (0..4) is on
void cp_AudioEventPost(uint8_t user);  // the user has released the resource
bool cp_AudioHardwareFree();
void cp_AudioOwnerSet(uint8_t owner, uint8_t on);
// The audio hardware resources (cp: audio/audio_profiles.cpp): op 0
// acquires the mask, 1 releases it.
void cp_HwResourceAcquire(uint32_t op, uint32_t mask);

// ---- DSP service slot start functions of later layers ---------------------------
void pers_SeqServiceStart();  // slot 8 (pers: status/dsp_sequence.cpp)
void cp_SeqToneServiceStart();  // slot 9 (cp: audio/tone_sequence_params.cpp)

// ---- Status indicator (pers: status/status_slots.cpp) ---------------------------
void pers_UpdateStatusIndicator();

// ---- Bluetooth audio (Bluetooth: port/bt_session.cpp) -------------
using BtAudioLinkFn = void (*)(uint8_t up);
void bt_SetAudioLinkCallback(BtAudioLinkFn fn);
void bt_AudioRequest(uint8_t on);  // posts to the BLUETOOTH_MAIN task

// ---- Call processing's signal hold (cp: core/cp_task.cpp) ---------------------
// True while call processing holds the latest signal strength (RF control keeps
// the held value instead of a new report's).
bool cp_SignalHoldActive();

// ---- Call processing's state queries (cp: cp_radio_queries.cpp) -----------------
//
// The receive mute arbiter's view of call processing. The exclusive request
// is the squelch override (0 none, 1 conditional, 2 and 3 override);
// the conventional mode word is 1 while conventional operation transmits
// (the audio stays muted); the scan condition says the conventional scan
// holds a candidate that needs no check.
uint32_t cp_ExclusiveRequestGet();
uint32_t cp_ConvModeGet();
bool cp_ScanUnmuteCondition();
// The shared radio state record, read on the CP task only
// (cp: core/shared_state.cpp).
const RadioSharedState* cp_SharedStateGet();
// Evaluates the audio profile conditions again; it reads path_IsOff
// (cp: audio/audio_profiles.cpp).
void cp_AudioUpdate();
// The signal monitor (cp: audio/signal_monitor.cpp).
uint32_t cp_SignalMonitorValueGet();  // 1: signal present
uint32_t cp_SignalMonitorModeGet();   // 0..3
// True while the channel link is not started or is between idle and
// running (cp: channel/phys_channel.cpp).
bool cp_IsChannelLinkBusy();
// The network context's receive-acceptance test, the one trunking installs
// when it loads its channel context; null before (cp: network/network_context.cpp).
using PathReceiveAcceptFn = uint8_t (*)();
PathReceiveAcceptFn cp_ReceiveAcceptTestGet();

// ---- Trunking's channel admission (trunking: trk_admission.cpp) ----------------
// Receive admission: the channel activity flag when the call may be heard,
// else 0 (the trunked form answers 1 off a P25 trunked channel).
uint8_t trk_IsReceiveAllowedTrunked();
uint8_t trk_IsReceiveAllowed();
uint8_t trk_AlwaysAllowed();
bool trk_IsOnTrunkedOrSpecialChannel();
uint8_t trk_IsCallUndecodable();

// ---- P25 link debugging (p25: diag/link_log.cpp) --------------------------------
// Prints "UNMUTE %d" (on 1) or "MUTE %d" with the reason when link debug
// logging is on.
void p25_AudioTrace(uint32_t on, uint32_t reason);

// ---- Call processing's transmitter reports ----------------------------------------
void cp_PostTemperatureBand(uint32_t band);         // 0..3 (cp: channel/conv_machine.cpp)
void cp_PostTxInhibitMask(uint32_t mask);           // every change of the mask (cp: cp_tx_reports.cpp)
void cp_ReportSupplyCondition(uint32_t condition);  // 1 or 2 (cp: channel/conv_machine.cpp)

// ---- Test console (test_console: power_test.cpp) --------------------------------
bool cctm_IsPowerTestRunning();

// ---- Call processing's services to sequential tone signalling ---------------------
//
// The request record handed to cp_ConvOperationStart (copied in; the
// conventional request layer, cp/channel/conv_requests.h, decides it).
struct ConvRequest {
  uint32_t kind;            // 0-7 ordinary, 8 and above special
  uint8_t client;           // client entry 0-9; 11 none
  uint32_t type;            // activity slot 1-4
  uint32_t activity_kind;   // 0-15
  uint16_t start_delay_ms;  // before the activity's start event
  uint16_t end_delay_ms;    // before the activity's end event
  uint8_t no_check;         // the permission check does not wait
  uint8_t flag_b;
  uint8_t flag_c;
};
using CpSeqDoneFn = void (*)(uint32_t granted);
// Non-zero when a channel selection is held; writes the value or 0xFFFF
// (cp: network/radio_state.cpp).
uint32_t cp_PendingChannelGet(uint16_t* out);
// The conventional request layer (cp: channel/conv_requests.cpp).
void cp_ConvOperationPost(uint8_t op_byte, uint32_t op_word, uint32_t two, uint32_t five, uint8_t flag28,
                          uint8_t flag27, uint32_t flag_word);
void cp_ConvOperationStart(const ConvRequest* op, CpSeqDoneFn done, uint32_t argument);
void cp_ConvOperationEvent(uint32_t event, uint32_t argument);
// The audio clients' signalling hold, hold timer and transmit audio
// (cp: audio/audio_clients.cpp).
void cp_HoldTimerStart(uint32_t ms);
void cp_HoldTimerStop();
void cp_SignallingHoldTake();
void cp_SignallingHoldRelease();
void cp_SignallingAudioPrepare(uint32_t type);
void cp_SignallingTxMark();
// The signalling burst decoder's one-time channel hold request
// (cp: audio/audio_clients.cpp).
void cp_SignallingHoldRequest();
// Posts a received channel value to the CP task (cp: core/dsp_intake.cpp).
void cp_ChannelEventPost(uint16_t* value);
// The exclusive signalling client's state and the exclusive-mode owner's
// release function (cp: core/radio_owner.cpp).
uint32_t cp_SignallingClientActive();
void cp_SignallingReleaseHook();
// The network word the burst report carries (cp: cp_seq_services.cpp).
uint16_t cp_NetworkWordGet();

// ---- The configuration accessor layer (trunking: trk_seq_symbols.cpp) ------------
// 0..20 give "0".."9", "A".."F", "-", "G", "V", "Q", "X"; other values 0.
char cfg_SeqSymbolToChar(uint32_t symbol);

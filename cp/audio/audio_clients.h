// The CP-side clients of the audio arbiter (audio_arbiter.h): a gateway that
// lends audio user 14 to one outside client at a time, a gateway for the
// device API's audio output on user 1, the path-mode switches on users 12 and
// 14, the recording hooks that follow output unit 3, the hold timer of
// inhibit bit 7 and a one-shot CP event timer.
//
// A gateway goes none -> requested (register) -> started (start call-back) ->
// granted -> stopped (pre-empted); only an unregistration returns it to none.
// Its client is called on the CP task with a CpAudioClientCode. Misuse (null
// client, another client, unregistering without holding) is logged, answered
// with code 3 or 4 where a client is known, and leaves the gateway as it was.
//
// Output-mode report 0x1CC6 to the PERS task (heap-built, 20 bytes): head,
// {local node, 0, local node, 0}, u32 0, u8 1 when output mode 1 starts and
// 0 when it ends, 3 bytes zero.
//
// All state belongs to the CP task; the Post operations are the entries for
// other tasks and timer expiries only post.
#pragma once

#include <cstdint>

enum CpAudioClientCode : uint32_t {
  CP_CLIENT_STARTED = 0,
  CP_CLIENT_STOPPED = 1,
  CP_CLIENT_GRANTED = 2,
  CP_CLIENT_REFUSED = 3,
  CP_CLIENT_NOT_HOLDER = 4,
  CP_CLIENT_UNREGISTERED = 5,
};
enum : uint32_t { CP_GATE_NONE = 0, CP_GATE_REQUESTED = 1, CP_GATE_STARTED = 2, CP_GATE_GRANTED = 3, CP_GATE_STOPPED = 4 };

constexpr uint16_t CP_MSG_OUTPUT_MODE_REPORT = 0x1CC6;
constexpr uint16_t CP_MSG_EVENT_TIMER = 0x102d;

enum CpAudioClientsLog : uint32_t {
  CP_LOG_CLIENT_NULL = 5460,        // a null client (gateway user, 0)
  CP_LOG_CLIENT_OTHER = 5461,       // another client while one holds the gateway (gateway user, state)
  CP_LOG_CLIENT_NO_HOLDER = 5462,   // unregistering with nobody holding (gateway user, 0)
  CP_LOG_CLIENT_STATE_NONE = 5463,  // the holder registering again in state 0 (gateway user, 0)
};

using CpAudioClientFn = void (*)(uint32_t code);

void cp_AudioClientRegisterPost(CpAudioClientFn fn);    // user 14
void cp_AudioClientUnregisterPost(CpAudioClientFn fn);
void cp_AudioOutputRegisterPost(uint32_t mode, CpAudioClientFn fn);  // user 1
void cp_AudioOutputUnregisterPost(CpAudioClientFn fn);

void cp_AudioPathMode2Enter();
void cp_AudioPathMode2Leave();
void cp_AudioRouteModeStart(uint32_t type);
void cp_AudioRouteModeStop();
uint32_t cp_AudioRouteModeActive();
void cp_AudioRouteModeMark();
void cp_AudioRouteModeBlock();
void cp_AudioRouteModeUnblock();
void cp_AudioRouteModeBlockPost();
void cp_AudioRouteModeUnblockPost();
void cp_AudioSpecialEnterPost(uint32_t type);
void cp_AudioSpecialLeavePost();

// Recording. cp_RecordingInit initialises the recording service once (later
// calls only return whether it is available).
uint32_t cp_RecordingInit();
void cp_RecordingSet(uint8_t on);  // unit 3's report
uint32_t cp_RecordingArm();
void cp_RecordingDisarm();
uint32_t cp_RecordingCheck();      // 4 not armed; else 1, or the inverse of the query past 0.2 s
void cp_RecordingStop();
uint32_t cp_RecordingTimeGet(struct tm* out);

void cp_Inhibit7Set();
void cp_Inhibit7Clear();
void cp_Inhibit7HoldStart(uint32_t ms);  // 0: pending without a timer
void cp_Inhibit7HoldStop();
void cp_Inhibit7HoldCommit();
void cp_EventTimerStart(uint32_t ms);    // 0: nothing
void cp_EventTimerStop();

// The profile type of the DSP's audio (the audio profiles module defines it).
uint32_t cp_AudioProfileTypeSet(uint32_t type);

// ---- Test view -----------------------------------------------------------------
struct CpAudioClientsView {
  uint32_t gate14_state;
  uint8_t route_type_flag;
  uint32_t gate1_state;
  uint32_t gate1_mode;
  uint8_t mode1_flag;
  uint8_t path_mode2;
  uint8_t route_mode;
  uint8_t route_blocked;
  uint8_t rec_available;
  uint8_t rec_enabled;
  uint8_t rec_armed;
  uint8_t inhibit7;
  uint8_t hold_pending;
  bool hold_timer;
  bool event_timer;
};
CpAudioClientsView cp_AudioClientsView();
void cp_AudioClientsTestReset();

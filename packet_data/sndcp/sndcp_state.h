// SNDCP engine state: whether the engine runs, whether contexts exist, and
// whether the radio is on a packet data channel (READY) or waiting for one
// (STANDBY); the one-shot Ready and Standby timers that move it down when
// data stops flowing. Their durations come from the last ActivationAccept.
//
// The timers expire in timer context and only post to the PERS task; each
// posted expiry carries the start count it was posted with, and one that a
// later start or stop made stale is dropped and counted.
//
// PERS task only.
#pragma once

#include <cstdint>

enum SndcpState : uint32_t {
  SNDCP_STATE_CLOSED = 0,
  SNDCP_STATE_IDLE = 1,
  SNDCP_STATE_STANDBY = 2,
  SNDCP_STATE_READY = 3,
  SNDCP_STATE_READY_ROAMING = 4,
};
inline constexpr const char* kSndcpStateText[] = {"CLOSED", "IDLE", "STANDBY", "READY", "READY_ROAMING"};
static_assert(sizeof kSndcpStateText / sizeof kSndcpStateText[0] == SNDCP_STATE_READY_ROAMING + 1);

constexpr int32_t SNDCP_DEFAULT_DURATION_MS = 10000;

enum SndcpStateLogCode : uint32_t {
  SNDCP_LOG_TIMER_CODE_0 = 4121,  // Ready (0) or Standby (1) code 0, taken as INDEFINITE
  SNDCP_LOG_ROAMING_STATE = 4122,  // (state, 0)
  SNDCP_LOG_STATE_TAG = 4123,      // a completion with a tag not 0 (tag, 0)
};

void sndcp_StateSet(SndcpState state);
SndcpState sndcp_StateGet();
void sndcp_GoIdle();
void sndcp_Close();
void sndcp_StandbyToIdle();
void sndcp_EnterStandby();
void sndcp_LeaveReady();
void sndcp_LeaveReadyAndAsk();
void sndcp_EnterReady();
void sndcp_EnterReadyRoaming();
void sndcp_ReadyTimerRefresh();
void sndcp_ReadyTimerStop();
void sndcp_StandbyTimerStop();
void sndcp_ReadyTimerSet(uint32_t code);
void sndcp_StandbyTimerSet(uint32_t code);
void sndcp_StateInit();
void sndcp_StateReset();

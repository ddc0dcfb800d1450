// The audio output arbiter: which audio user holds the radio's audio output.
//
// Two 16-bit words live on the CP task: the request word (bit n: user id n
// wants the output) and the inhibit word (bit n: condition n holds users of
// lower priority off). The highest-priority requester is the winner; a table
// machine (idle, starting, granted, stopping) starts, grants and pre-empts
// users through the call-backs they registered, and every evaluation switches
// the four output units (audio_units.h) by the request bits, applies the
// 4-bit unit summary as the output level and tells up to four listeners when
// the active flag or the request word changed.
//
// Users are named by id; the row of the constant user table is the handle
// (CP_AUDIO_USER_NONE: none, priority -1, no unit). Ids 2, 4, 6, 7, 8, 10, 11
// and 15 have no unit: they may only inhibit.
//
// Everything runs on the CP task. Other tasks use only the Post operations and
// the messages 0x182e (inhibit) / 0x182f (request), body u32 bit, u32 op.
// Call-backs and listeners run on the CP task and must not block.
#pragma once

#include <cstdint>

#include "radio_hw/upcalls.h"

constexpr uint32_t CP_AUDIO_USERS = 16;
constexpr uint32_t CP_AUDIO_USER_NONE = 17;
constexpr uint32_t CP_AUDIO_LISTENERS = 4;
constexpr int32_t CP_AUDIO_NO_UNIT = -2;

// Log codes of the arbiter (aux words in brackets).
enum CpAudioArbiterLog : uint32_t {
  CP_LOG_AUDIO_USER_UNKNOWN = 5450,  // no row has the id (id, 16)
  CP_LOG_AUDIO_WINNER_NO_UNIT = 5451, // the winner cannot hold the output (row, unit)
  CP_LOG_AUDIO_INVALID_EVENT = 5452, // the machine's invalid cell (state or -1, event)
};

struct CpAudioUser {
  uint32_t id;
  int32_t unit;       // output unit 0..3, or CP_AUDIO_NO_UNIT
  uint32_t priority;  // higher wins
};
extern const CpAudioUser cp_kAudioUsers[CP_AUDIO_USERS];

// Machine states and events.
enum : uint32_t { CP_ARB_IDLE = 0, CP_ARB_STARTING = 1, CP_ARB_GRANTED = 2, CP_ARB_STOPPING = 3 };
enum : uint32_t {
  CP_ARB_EV_HIGHER = 0,    // a user of higher priority than the active one is requested
  CP_ARB_EV_LOWER = 1,     // the requested user has equal or lower priority
  CP_ARB_EV_RELEASED = 2,  // the active user let go
  CP_ARB_EV_UNIT_READY = 3,
  CP_ARB_EV_NOBODY = 4,
};

// Listener: (active flag, copy of the request word, copy of the inhibit word).
using CpAudioListenerFn = void (*)(uint32_t active, const uint16_t* request, const uint16_t* inhibit);

void cp_AudioArbiterInit();
void cp_HwFlagsUpdate(uint32_t bit, uint32_t op);         // op 1 sets, others clear
void cp_HwFlagsUpdateInhibit(uint32_t bit, uint32_t op);
void cp_HwFlagsRequest(uint32_t bit, uint32_t op);        // update, then evaluate
void cp_HwFlagsInhibit(uint32_t bit, uint32_t op);
void cp_HwFlagsEvaluate();

// callbacks: {stop, start, granted}; each is called with nothing but belongs
// to one user, whose unit is fixed by the table.
void cp_AudioUserCallbacksSet(uint32_t id, const CpAudioCallback (&callbacks)[3]);
void cp_AudioUserCallbacksClear(uint32_t id);
void cp_AudioUserReleasedPost(uint32_t id);
void cp_AudioUnitReadyPost(uint32_t unit);
void cp_HwFlagsListenerAddPost(CpAudioListenerFn fn);
void cp_HwFlagsListenerRemovePost(CpAudioListenerFn fn);

bool cp_AudioArbiterIdle();                 // the active flag is 0
bool cp_AudioActiveUnitIs(uint32_t unit);   // unit of both the active and the requested user

uint32_t cp_AudioUserRow(uint32_t id);      // CP_AUDIO_USER_NONE (logged) when unknown
int32_t cp_AudioUserUnit(uint32_t row);
int32_t cp_AudioUserPriority(uint32_t row);
uint32_t cp_AudioRequestWinner(const uint16_t* word);
int32_t cp_AudioRequestWinnerPriority(const uint16_t* word);

// Output level of a unit summary (the output levels module defines it).
void cp_AudioLevelApply(uint16_t summary);

// ---- Test view -----------------------------------------------------------------
struct CpArbiterView {
  uint16_t request;
  uint16_t inhibit;
  uint16_t summary;
  uint32_t active_flag;
  uint32_t state;      // machine state, 0xFFFFFFFF before initialisation
  uint32_t active;     // row or CP_AUDIO_USER_NONE
  uint32_t requested;
  uint32_t last_event;
};
CpArbiterView cp_AudioArbiterView();
const struct SmHistory* cp_AudioArbiterHistory();
void cp_AudioArbiterTestReset();  // back to the never-initialised state
// Detached: updates and evaluations are ignored and the output counts as
// busy, so a test drives a user's call-backs itself as the arbiter would.
void cp_AudioArbiterTestDetach();

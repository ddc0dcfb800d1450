// Steps the trunked unit-to-unit call and the telephone interconnect share:
// posting a copy of a value to the PERS task (the form of every foreign
// entry of both machines), the list of deferred steps posted after a state
// entry, the grant's channels and the traffic channel request made from
// them, and the end indication of a reason byte.
//
// Posting: any task; the caller keeps its value, the copy lives in the ring
// entry until the call has run. Everything else: PERS task.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/msg.h"
#include "core/task.h"
#include "trunking/trk_event.h"

template <typename T>
void pers_PostCopy(DeferredFn fn, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  void* args = sys_PostCall(TASK_PERS, fn, sizeof(T));
  std::memcpy(args, &value, sizeof(T));
  sys_PostCommit(TASK_PERS);
}

template <typename T>
T pers_PostedCopy(const void* args) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, args, sizeof value);
  return value;
}

// Up to four steps, each registered once, posted as deferred calls of their
// own after the next state entry (the list is emptied first). A fifth
// registration stops the radio with (fatal, state).
using TrunkedStep = void (*)();
constexpr uint32_t TRUNKED_STEPS = 4;
struct TrunkedSteps {
  TrunkedStep steps[TRUNKED_STEPS];
  uint32_t count;
};
void pers_TrunkedStepAdd(TrunkedSteps* list, TrunkedStep step, uint32_t fatal, uint32_t state);
void pers_TrunkedStepsFlush(TrunkedSteps* list);

// A voice channel grant's channels: R (the inbound channel, u32 {identifier,
// 0, u16 number}), its explicit flag, and T as two u16 words.
struct TrunkedGrant {
  uint32_t channelR;
  uint8_t explicitR;
  uint16_t channelT0;
  uint16_t channelT1;
};
// The grant at the given event offsets (channel R u32, explicit byte,
// channel T two u16).
TrunkedGrant pers_TrunkedGrantRead(const TrkEvent& event, uint32_t r, uint32_t explicit_r, uint32_t t);
// The traffic channel request of the client in that slot for the grant
// (channel R given, traffic kind 0).
void pers_TrunkedChannelRequest(uint8_t slot, const TrunkedGrant& grant);

// The indication {kind, code, 0} of an end or deny reason byte.
void pers_TrunkedEndIndication(uint8_t reason);

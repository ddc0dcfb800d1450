// IO_LO_HP task (task 5, no message ring): background board polling.
//
// Entry: clock time reference, ADC calibration, the transmitter
// supervision's start check, accessory detection (with signal 0's call-back,
// called once at once), logical inputs and selectors, expander input 3.
// Loop: holds the radio (board pin 10 high, watchdog kicked, inputs
// refreshed) until logical input 27 is asserted with the supply in its middle
// band, drives pin 10 low, then polls every 50 ms in a cycle of 20 polls: the
// DSP stack check at count 10, the peak-meter check when the count passes 19.
#pragma once

#include <cstdint>

#include "core/bitfield.h"
#include "core/msg.h"

constexpr uint16_t IO_LO_HP_MSG_ACCESSORY_SIZE = 20;  // 0x1D5D, defined below

// ---- 0x1D5D a held input -----------------------------------------------------------------
// An input held or let go that runs the radio's push-to-talk path. Sent to the
// PERS task by the accessory signal (here, source 1), the indexed operations
// (pers/core/indexed_ops.cpp), the programmable actions
// (pers/services/programmable_actions.cpp), the Bluetooth accessory
// commands' request (Bluetooth/accessory_commands.cpp, source 2) and the
// device API's talk resource (device_api/resources/voice_talk.cpp, source 1);
// heap, kind 126, or a copy. The PERS task hands it to the UIMMI_ENGINE
// task's notification dispatch (mmi_OnNotify1D5D: mode event 23 with the
// state and the source). Defined here, with the sender lowest in the layers.
//   +8  .. +11 the address: the local node and the sender's port, twice
//   +12 u32 0 held (pressed), 1 let go (released)
//   +16 u32 the source
// e.g. held from source 2, from byte 12: 00 00 00 00 00 00 00 02
constexpr uint16_t IO_LO_HP_MSG_ACCESSORY = 0x1D5D;
constexpr uint16_t HELD_INPUT_BYTES = IO_LO_HP_MSG_ACCESSORY_SIZE;
constexpr uint32_t HELD_INPUT_AT_RELEASED = 12;
constexpr uint32_t HELD_INPUT_AT_SOURCE = 16;
static_assert(HELD_INPUT_AT_RELEASED == sizeof(TaskMessage) + 4 && HELD_INPUT_AT_SOURCE + 4 == HELD_INPUT_BYTES);

// m: HELD_INPUT_BYTES bytes with its head and address; fills the fields.
inline void io_HeldInputPut(uint8_t* m, uint32_t released, uint32_t source) {
  sys_PutBe32(m + HELD_INPUT_AT_RELEASED, released);
  sys_PutBe32(m + HELD_INPUT_AT_SOURCE, source);
}
constexpr uint32_t IO_LO_HP_POLL_MS = 50;
constexpr uint32_t IO_LO_HP_HOLD_PIN = 10;
constexpr uint16_t IO_LO_HP_PEAK_AFTER = 19;  // count passed: peak-meter check, count 0
constexpr uint16_t IO_LO_HP_STACK_AT = 10;

enum : uint32_t {
  IO_LO_HP_LOG_SUPERVISION = 3901,  // the supervision's start check failed (0, 0)
};

void io_IoLoHpTaskStart();
void io_IoLoHpLoop();
// One pass of the wait phase: true when the radio may run (input 27
// asserted, supply in its middle band); otherwise pin 10 high, watchdog
// kicked, inputs refreshed.
bool io_IoLoHpWaitPass();
// One 50 ms poll (without its delay).
void io_IoLoHpPoll();
uint16_t io_IoLoHpPollCounter();
// Sends message 0x1D5D to PERS: {own node, port 0, own node, port 0},
// u32 1 - state, u32 1 (big-endian), built by io_AccessoryMessageFill into
// 20 bytes.
void io_AccessorySignal0Changed(uint32_t state);
void io_AccessoryMessageFill(TaskMessage* m, uint32_t state);
void io_IoLoHpTestReset();

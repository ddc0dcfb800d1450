// IO_HI and HAL tasks.
//
// IO_HI (task 4) brings up the DSP, the audio and the clock hardware before
// the later tasks run; its handler serves two IO requests. HAL (task 9) runs
// a 100 ms tick that kicks the hardware watchdog and serves the volume
// mapping and indicator-line requests.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint16_t IO_HI_MSG_SUPPLY_CHECK = 0x9001;
constexpr uint16_t IO_HI_MSG_MOTION_CONFIGURE = 0x9002;

constexpr uint16_t IO_HAL_MSG_TICK = 0x7807;
constexpr uint16_t IO_HAL_MSG_VOLUME_MAPPING = 0x8805;  // {u8 base, u8 second (unused)}
constexpr uint16_t IO_HAL_MSG_FLAG = 0x8807;            // {u8 flag}: accepted, unused
constexpr uint16_t IO_HAL_MSG_NOP_A = 0x8808;
constexpr uint16_t IO_HAL_MSG_NOP_B = 0x8809;
constexpr uint16_t IO_HAL_MSG_LINE_A_ON = 0x880A;
constexpr uint16_t IO_HAL_MSG_LINE_A_OFF = 0x880B;
constexpr uint16_t IO_HAL_MSG_LINES_OFF = 0x880C;
constexpr uint16_t IO_HAL_MSG_LINE_B_ON_A_OFF = 0x880D;
constexpr uint16_t IO_HAL_MSG_LINES_ON = 0x880E;
constexpr uint32_t IO_HAL_TICK_MS = 100;

enum : uint32_t {
  IO_HAL_LOG_UNKNOWN = 3401,  // a HAL message id it does not serve (id, size)
  IO_HAL_LOG_SHORT = 3402,    // a HAL message without its payload (id, size)
};

// Before the scheduler: creates the serial accessory link's two mutexes.
void io_IoEarlyInit();
void io_IoHiTaskStart();
void io_IoHiMessage(TaskMessage* m);
void io_HalTaskStart();
void io_HalMessage(TaskMessage* m);
void io_IoTasksTestReset();

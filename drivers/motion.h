// Motion and tilt detector: watches the accelerometer and reports to the
// PERS task whether the radio is moving or still (mode 0) or tilted or
// upright (mode 1); mode 2 and above samples without reporting.
//
// Configuration message IO_MOTION_MSG_CONFIGURE to IO_HI (16 bytes, from the
// PERS task); the threshold keys are 25, 30, 40, 45, 55 or 60 degrees. The
// report goes by copy to the PERS task in the word form (core/msg_forms.h):
// head {12, report id, 0}, then the u32 state (1 moving or tilted, 2 still or
// upright). One definition for both sides, big-endian after the host's head:
//   0x9002  16  +8 u32 mode, +12 u16 report id, +14 u8 lower key,
//               +15 u8 upper key
//   report  12  +8 u32 state
// e.g. tilt mode, report 0x0C57, keys 25 and 60, from byte 8:
//   00 00 00 01 0C 57 19 3C
// No pointer: the same bytes whatever sizeof(void*) is.
// Sampling runs on IO_LO_HP (io_MotionPoll, every 50 ms); a still state is
// reported after its debounce counter passes 999 ms.
#pragma once

#include <cstdint>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/msg_forms.h"

constexpr uint16_t IO_MOTION_MSG_CONFIGURE = 0x9002;
constexpr uint32_t IO_MOTION_CONFIGURE_SIZE = 16;
constexpr uint32_t IO_MOTION_POLL_MS = 50;

constexpr uint32_t IO_MOTION_CONFIGURE_AT_MODE = 8;
constexpr uint32_t IO_MOTION_CONFIGURE_AT_REPORT_ID = 12;
constexpr uint32_t IO_MOTION_CONFIGURE_AT_LOWER = 14;
constexpr uint32_t IO_MOTION_CONFIGURE_AT_UPPER = 15;
constexpr uint32_t IO_MOTION_REPORT_BYTES = MSG_WORD_BYTES;
static_assert(IO_MOTION_CONFIGURE_AT_MODE == sizeof(TaskMessage) && IO_MOTION_CONFIGURE_AT_REPORT_ID == 12 &&
              IO_MOTION_CONFIGURE_AT_UPPER + 1 == IO_MOTION_CONFIGURE_SIZE && IO_MOTION_CONFIGURE_SIZE == 16);
static_assert(IO_MOTION_REPORT_BYTES == 12);

struct MotionConfigure {
  uint32_t mode;
  uint16_t report_id;  // 0 is fatal
  uint8_t lower_key;
  uint8_t upper_key;
};

// m: IO_MOTION_CONFIGURE_SIZE bytes; the body (the sender writes the head).
inline void io_MotionConfigurePut(uint8_t* m, const MotionConfigure& c) {
  sys_PutBe32(m + IO_MOTION_CONFIGURE_AT_MODE, c.mode);
  sys_PutBe16(m + IO_MOTION_CONFIGURE_AT_REPORT_ID, c.report_id);
  m[IO_MOTION_CONFIGURE_AT_LOWER] = c.lower_key;
  m[IO_MOTION_CONFIGURE_AT_UPPER] = c.upper_key;
}
// m: at least IO_MOTION_CONFIGURE_SIZE bytes (the caller checks the size).
inline MotionConfigure io_MotionConfigureGet(const uint8_t* m) {
  return {sys_GetBe32(m + IO_MOTION_CONFIGURE_AT_MODE), sys_GetBe16(m + IO_MOTION_CONFIGURE_AT_REPORT_ID),
          m[IO_MOTION_CONFIGURE_AT_LOWER], m[IO_MOTION_CONFIGURE_AT_UPPER]};
}

// Fatal stops: a report id of 0 (0, mode); a calibration table that is not
// strictly ordered (index of the first wrong value, its value).

// IO_HI's handling of IO_MOTION_MSG_CONFIGURE; a message shorter than 16
// bytes is ignored.
void io_MotionConfigure(const TaskMessage* m);
void io_MotionPoll();
int16_t io_TiltSetting(uint8_t key);
uint32_t io_MotionLastReported();  // 0 none since the configuration, 1 or 2

// Motion and tilt detector: watches the accelerometer and reports to the
// PERS task whether the radio is moving or still (mode 0) or tilted or
// upright (mode 1); mode 2 and above samples without reporting.
//
// Configuration message IO_MOTION_MSG_CONFIGURE to IO_HI (MotionConfigure,
// 16 bytes inside the radio); the threshold keys are 25, 30, 40, 45, 55 or
// 60 degrees. Report (MotionReport, 12 bytes, sent by copy to PERS): head
// {12, report id, 0}, then the state (1 moving or tilted, 2 still or upright).
// Sampling runs on IO_LO_HP (io_MotionPoll, every 50 ms); a still state is
// reported after its debounce counter passes 999 ms.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint16_t IO_MOTION_MSG_CONFIGURE = 0x9002;
constexpr uint32_t IO_MOTION_CONFIGURE_SIZE = 16;
constexpr uint32_t IO_MOTION_POLL_MS = 50;

struct MotionConfigure {
  TaskMessage head;
  uint32_t mode;       // byte 8
  uint16_t report_id;  // byte 12; 0 is fatal
  uint8_t lower_key;   // byte 14
  uint8_t upper_key;   // byte 15
};
static_assert(sizeof(MotionConfigure) == IO_MOTION_CONFIGURE_SIZE);

struct MotionReport {
  TaskMessage head;
  uint32_t state;
};
static_assert(sizeof(MotionReport) == 12);

// Fatal stops: a report id of 0 (0, mode); a calibration table that is not
// strictly ordered (index of the first wrong value, its value).

// IO_HI's handling of IO_MOTION_MSG_CONFIGURE; a message shorter than 16
// bytes is ignored.
void io_MotionConfigure(const TaskMessage* m);
void io_MotionPoll();
int16_t io_TiltSetting(uint8_t key);

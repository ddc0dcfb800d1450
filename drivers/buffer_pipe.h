// Buffer pipe devices (logical ports 3 and 4): in-memory ports joined into
// one group by io_DevLink, so that what one member writes the others read.
//
// Each pipe has a 600-byte receive FIFO and two count notifiers (received
// bytes, and transmit space = 600 minus the fullest receive FIFO among the
// other members). A write puts the data into every other member's FIFO (as
// much as fits) and returns the smallest count any of them took; with no
// other member the data is discarded and min(length, 600) is returned.
// Closing a pipe also takes it out of the group.
//
// The group (at most 8 pipes; the pipe driver's own copy of the handles) and
// the FIFOs are guarded by one kernel mutex made with the first pipe;
// writers and readers may run in different tasks. Notifier call-backs run in
// the task that caused the update, after the mutex is released.
#pragma once

#include <cstdint>

#include "drivers/dev_object.h"

constexpr uint16_t IO_PIPE_SIZE = 600;
constexpr uint8_t IO_PIPE_NO_WRITER = 255;

// Log line codes.
enum : uint32_t {
  IO_PIPE_LOG_NULL_LIST = 1701,  // link with a null list (count, 0)
  IO_PIPE_LOG_ZERO_MIN = 1702,   // notification with a zero count or space (slot, 0): fires at once
  IO_PIPE_LOG_BAD_MEMBER = 1703, // link refused: more than 8 members, or member i not a pipe (count, i)
};

// 0 with *out set (1 is kept for a failed object; the heap stops the system first).
uint32_t io_OpenBufferDevice(IoDevice** out, uint8_t port);

// Bluetooth serial pipe (logical port 10): an IoDevice whose far end is the
// Bluetooth connection manager, running in the PERS task.
//
// Writes go into a 600-byte transmit FIFO while a sink is installed; a
// deferred call in the PERS task hands the sink one chunk at a time (a
// tracking-heap block the sink then owns) and the next chunk only after the
// far end reported the previous one done (io_BtSerialSinkDone). Bytes the
// far end delivers go into a 600-byte receive FIFO (what does not fit is
// dropped). At most one pipe object exists.
//
// The sink values and the FIFOs are guarded by the scheduler lock;
// notifier call-backs run in the task that caused the update.
#pragma once

#include <cstdint>

#include "drivers/dev_object.h"

constexpr uint16_t IO_BT_PIPE_SIZE = 600;

// The sink takes ownership of block (count bytes) and reports it done later.
using BtSerialSinkFn = void (*)(uint8_t* block, uint16_t count);

// Log line codes.
enum : uint32_t {
  IO_BT_PIPE_LOG_ZERO_MIN = 1801,  // notification with a zero count or space (slot, 0): fires at once
};

// 0 with *out set; a second pipe while one exists stops the system (0, 0).
uint32_t io_OpenBtSerialDevice(IoDevice** out, uint8_t port);
// chunk_size 0 removes the sink and drops the unsent bytes.
void io_BtSerialSetSink(uint16_t chunk_size, BtSerialSinkFn sink);
void io_BtSerialClearSink();
void io_BtSerialDeliver(const uint8_t* data, uint16_t length);
void io_BtSerialSinkDone();

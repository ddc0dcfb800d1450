// ByteFifo: a circular byte buffer for the receive and transmit queues of
// drivers and services.
//
// sys_FifoCreate allocates the FIFO and its buffer (sys_Malloc);
// sys_FifoDestroy releases both. Writes take what fits and reads give what is
// stored: a short count is not an error. Indices run 0..size-1 and wrap.
//
// A null FIFO stops the system in every operation (0, 0); a size above 65535
// stops it at creation (size, 0). A FIFO without a buffer is reported at
// destruction (code 80).
//
// No lock: the owning driver guards the FIFO.
#pragma once

#include <cstdint>

struct ByteFifo {
  uint16_t size;    // buffer bytes
  uint16_t write;   // index of the next byte to write
  uint16_t read;    // index of the next byte to read
  uint16_t count;   // bytes stored
  uint8_t* buffer;  // sys_Malloc block of size bytes
};

constexpr uint32_t FIFO_MAX_SIZE = 0xFFFF;

enum ByteFifoLogCode : uint32_t {
  FIFO_LOG_NO_BUFFER = 80,
};

ByteFifo* sys_FifoCreate(uint32_t size);
void sys_FifoDestroy(ByteFifo* fifo);
void sys_FifoReset(ByteFifo* fifo);
int sys_FifoIsEmpty(ByteFifo* fifo);
uint16_t sys_FifoCount(ByteFifo* fifo);
// Bytes written: min(n, size - count).
uint16_t sys_FifoWrite(ByteFifo* fifo, const void* src, uint32_t n);
// Bytes read: min(n, count).
uint16_t sys_FifoRead(ByteFifo* fifo, void* dst, uint32_t n);

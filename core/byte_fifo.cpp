// Circular byte buffers.

#include "core/byte_fifo.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "platform/hal/hal.h"

namespace {

void require(const ByteFifo* f, uint32_t pc) {
  if (f == nullptr) {
    sys_Fatal(0, 0, pc);
  }
}

uint32_t min_u32(uint32_t a, uint32_t b) {
  return a < b ? a : b;
}

// Advances a ring index by n (n <= size).
uint16_t advance(uint32_t index, uint32_t n, uint32_t size) {
  index += n;
  return static_cast<uint16_t>(index >= size ? index - size : index);
}

}  // namespace

ByteFifo* sys_FifoCreate(uint32_t size) {
  if (size > FIFO_MAX_SIZE) {
    sys_Fatal(size, 0, HAL_CALLER());
  }
  auto* f = static_cast<ByteFifo*>(sys_Malloc(sizeof(ByteFifo)));
  f->size = static_cast<uint16_t>(size);
  f->write = 0;
  f->read = 0;
  f->count = 0;
  f->buffer = static_cast<uint8_t*>(sys_Malloc(size));
  return f;
}

void sys_FifoDestroy(ByteFifo* fifo) {
  const uint32_t pc = HAL_CALLER();
  require(fifo, pc);
  if (fifo->buffer == nullptr) {
    log_Error(FIFO_LOG_NO_BUFFER, pc, fifo->size, 0);
  }
  sys_Free(fifo->buffer);
  sys_Free(fifo);
}

void sys_FifoReset(ByteFifo* fifo) {
  require(fifo, HAL_CALLER());
  fifo->count = 0;
  fifo->write = 0;
  fifo->read = 0;
}

int sys_FifoIsEmpty(ByteFifo* fifo) {
  require(fifo, HAL_CALLER());
  return fifo->count == 0 ? 1 : 0;
}

uint16_t sys_FifoCount(ByteFifo* fifo) {
  require(fifo, HAL_CALLER());
  return fifo->count;
}

uint16_t sys_FifoWrite(ByteFifo* fifo, const void* src, uint32_t n) {
  require(fifo, HAL_CALLER());
  n = min_u32(n, static_cast<uint32_t>(fifo->size - fifo->count));
  if (n == 0) {
    return 0;
  }
  const auto* s = static_cast<const uint8_t*>(src);
  const uint32_t first = min_u32(n, static_cast<uint32_t>(fifo->size - fifo->write));
  std::memcpy(fifo->buffer + fifo->write, s, first);
  if (n > first) {
    std::memcpy(fifo->buffer, s + first, n - first);
  }
  fifo->write = advance(fifo->write, n, fifo->size);
  fifo->count = static_cast<uint16_t>(fifo->count + n);
  return static_cast<uint16_t>(n);
}

uint16_t sys_FifoRead(ByteFifo* fifo, void* dst, uint32_t n) {
  require(fifo, HAL_CALLER());
  n = min_u32(n, fifo->count);
  if (n == 0) {
    return 0;
  }
  auto* d = static_cast<uint8_t*>(dst);
  const uint32_t first = min_u32(n, static_cast<uint32_t>(fifo->size - fifo->read));
  std::memcpy(d, fifo->buffer + fifo->read, first);
  if (n > first) {
    std::memcpy(d + first, fifo->buffer, n - first);
  }
  fifo->read = advance(fifo->read, n, fifo->size);
  fifo->count = static_cast<uint16_t>(fifo->count - n);
  return static_cast<uint16_t>(n);
}

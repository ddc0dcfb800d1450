// Building the serial command protocol's task messages: a zeroed block with
// the message head, and the four address bytes at offset 8 (sender node and
// port, receiver node and port).
#pragma once

#include <cstdint>
#include <cstring>

#include "core/msg.h"

inline void scp_MsgHead(uint8_t* b, uint32_t size, uint16_t id) {
  std::memset(b, 0, size);
  *reinterpret_cast<TaskMessage*>(b) = {static_cast<uint16_t>(size), id, MSG_KIND_PLAIN};
}
inline void scp_MsgAddress(uint8_t* b, uint8_t n0, uint8_t p0, uint8_t n1, uint8_t p1) {
  b[8] = n0;
  b[9] = p0;
  b[10] = n1;
  b[11] = p1;
}

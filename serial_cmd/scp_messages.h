// Building the serial command protocol's task messages: a zeroed block with
// the message head, and the four address bytes at offset 8 (sender node and
// port, receiver node and port).
#pragma once

#include <cstdint>
#include <cstring>

#include "core/msg.h"
#include "core/msg_forms.h"
#include "core/task.h"
#include "messages/pers.h"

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

// The data link setting 0x2838 (messages/pers.h) to the PERS task: the
// settings command's setting 5 and the remote session's UZO.
inline void scp_DataLinkSettingSend(uint32_t value) {
  alignas(8) uint8_t b[DATA_LINK_SETTING_BYTES];
  sys_AddressedPut(b, sizeof b, MSG_ID_DATA_LINK_SETTING, MSG_KIND_PLAIN, {3, 1, 3, 1});
  sys_PutBe32(b + DATA_LINK_SETTING_AT_VALUE, value);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(b));
}

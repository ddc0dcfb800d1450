// Services of the call and message services the serial command protocol
// uses that are not built yet: stand-ins with their final names.
#pragma once

#include <cstdint>

// A data request of the data packet transmit path: the text goes to the
// destination with the operations record's five outcome slots.
struct MsgDataRequest {
  const char* data;
  uint32_t length;
  uint32_t kind;
  uint32_t type;
  uint8_t flag;
  char destination[9];  // terminated
  uint16_t address_index;
};
struct MsgDataOps {
  void (*first)(const void* record);
  void (*failure)(uint32_t code);
  void (*abort)(const void* record);
  void (*failure2)(uint32_t code);
  void (*done)(const void* record);
};
void msg_DataRequest(const MsgDataRequest* request, const MsgDataOps* ops);
// The last request handed over (test support of the stand-in).
const MsgDataRequest* msg_DataRequestLast();
const MsgDataOps* msg_DataRequestLastOps();
void msg_DataRequestFakeReset();

// Services of the call and message services the serial command protocol
// uses that are not built yet: stand-ins with their final names.
#pragma once

#include <cstdint>

// Stops the data service's pending transmit timer and clears the second
// received-record buffer's fill count (cp_DataQueueLow).
void msg_DataTimerStop();
// True when the data service is ready to send.
bool msg_DataReady();
// Selects zone and channel; nonzero on success.
uint32_t call_SelectChannel(uint32_t zone, uint32_t channel, uint32_t a, uint32_t b, uint32_t c);
// Hands a record to the data packet transmit path; nonzero when accepted.
uint32_t msg_DataSend(uint32_t kind, uint32_t type, uint32_t length, const void* data);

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

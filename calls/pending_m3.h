// Calls of the outgoing call session and the network service options into
// the service request arbiter, the data packet transmit path and the data
// path's status number service, which are built elsewhere. Stand-ins with
// their final names (marked PLACEHOLDER) that record their calls in
// call_PendingM3Fake and answer from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The outgoing call session's three transfer events, handed by the data
// path's coordinator to the busy transfer machine(s).
enum : uint32_t {
  MSG_TX_DONE = 0,
  MSG_TX_FAILED = 1,
  MSG_TX_FAILED_CODE = 2,
};
void msg_DataPathTransferEvent(uint32_t event, uint32_t code);
// The data path's two slot fields back to a word 0 and channel 0xFFFF.
void msg_DataPathClearSlotFields();
// The radio status number service: the number (100 none) and its companion
// for a request on the channel; the result byte.
uint8_t msg_StatusForRequest(uint16_t channel, uint16_t record, uint32_t value, uint32_t type, uint8_t* number,
                             uint8_t* count);

// Service request arbiter: the running class-1 request's hand-over
// call-back; the running class-1 request's client (false when none runs).
void call_DataRequestProgress();
bool call_RunningDataRequestClient(uint8_t* node, uint8_t* port);

struct CallPendingM3Fake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
  uint8_t status_number = 100;
  uint8_t status_count;
  bool data_request_running;
  uint8_t client_node;
  uint8_t client_port;
};
CallPendingM3Fake* call_PendingM3Fake();
void call_PendingM3TestReset();

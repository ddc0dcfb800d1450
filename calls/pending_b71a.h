// What the packet data channel service needs of the trunked data channel
// access machine and of the service cancellation requests, whose owners are
// built beside it: their entries with their final names, minimal bodies
// (marked PLACEHOLDER) that record each call in call_DataPendingFake and
// answer what a test has set there. The owners' real modules replace this
// file.
//
// PERS task (the cancellation entries: any task).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trunking/isp_builders.h"  // ServiceTarget

/// Service cancellation requests ///

enum : uint32_t {
  CANCEL_ACKNOWLEDGED = 0,
  CANCEL_DENIED = 1,
  CANCEL_FAILED = 2,
  CANCEL_BUSY = 3,
};

using ServiceCancelDoneFn = void (*)(const uint32_t* result);

// Copied by value at every hand-over. sendMode: 0 send with the option flag
// set, 1 with it clear, 2 send nothing (success once the control channel is
// reached). The completion runs once on the CP task.
struct ServiceCancelRequest {
  uint32_t serviceType;
  uint32_t reason;
  ServiceTarget target;
  uint32_t sendMode;
  ServiceCancelDoneFn completion;
};

void call_ServiceCancelPost(const ServiceCancelRequest* request);
void call_ServiceCancelAbort(uint32_t serviceType);

/// Trunked data channel access ///

// A data channel grant or an announced data channel, kept as the access
// machine reads it from the trunking event; the packet data channel service
// only carries it.
struct DataChannelGrant {
  uint8_t bytes[12];
};

// type 0 confirm the grant carried, 1 data channel request, 2 reconnect
// request.
struct DataChannelAccessRequest {
  uint32_t type;
  uint8_t optionA;
  uint8_t optionB;
  DataChannelGrant grant;
};

// The machine's trunking client, registration listener and event
// subscriptions (made when the data channel layer opens, undone when it
// closes).
void pd_DataChannelRegister();
void pd_DataChannelUnregister();
// 0 when nothing was started.
uint8_t pd_DataChannelStart(const DataChannelAccessRequest* request);
void pd_DataChannelAbort();
void pd_DataChannelReset();
// Forgets the kept broadcasts, the announcement and the data access control
// word (the service reset).
void pd_DataSystemInfoReset();
bool pd_DataServiceAvailable();
uint16_t pd_DataAccessControlGet();
void pd_DataAccessControlSet(uint16_t dac);

/// Test record ///

struct DataPendingFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  uint8_t start_answer;            // pd_DataChannelStart
  bool available;                  // pd_DataServiceAvailable
  uint16_t dac;                    // written by pd_DataAccessControlSet
  ServiceCancelRequest last_cancel;
};
DataPendingFake* call_DataPendingFake();
void call_DataPendingTestReset();

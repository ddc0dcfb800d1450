// What the channel selection record and the session machines tell their
// unnamed neighbours of the call services: the session objects (the held or
// selected address, or none; a linked object's close), the message and data
// request refresh, the data packet transmit path (a channel or address and
// whether a service holds it) and the session objects' pending address. Not
// built yet: stand-ins (marked PLACEHOLDER) that record their calls in
// call_ObjectFake and answer from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void call_ObjectsSetAddress(uint16_t address);
void call_ObjectsNoAddress();
void call_ObjectsLinkedClose(uint32_t reason);
void call_RefreshRequestState();
void call_DataPathSetChannel(uint16_t channel, uint8_t service);
// True with the pending address in *out when one exists.
bool call_GetPendingAddress(uint16_t* out);

struct CallObjectFake {
  std::vector<std::string> calls;  // "name args" in call order (the query is not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  bool pending;                    // call_GetPendingAddress
  uint16_t pending_address;
};
CallObjectFake* call_ObjectFake();
void call_ObjectStandinsTestReset();

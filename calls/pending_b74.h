// What the short data reply needs of the short data message bridge, which
// is being built at the same time elsewhere: declared here with minimal
// bodies (marked PLACEHOLDER) until the bridge's own module takes them over.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Flag A of the data path settings: received frames are announced to the
// short data reply (the reply option).
bool msg_GetDataPathFlagA();
// Sends the reply value through the data path as a frame of type 2.
void msg_ShortDataReplySend(uint16_t value, uint32_t type);
// Clears the data path's hold flag.
void msg_DataPathHoldClear();

struct PendingB74Fake {
  bool flagA;
  std::vector<std::string> calls;
};
PendingB74Fake* msg_PendingB74Fake();

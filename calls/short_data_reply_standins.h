// The short data reply of the message request services as the short data
// bridge drives it: set-up when the data path mode is applied, back to idle
// when it is cleared, a received frame, and the reply requested after it.
// Stand-ins with their final names (marked PLACEHOLDER) that record their
// calls in call_ShortDataReplyFake.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void call_ShortDataReplySetup();
void call_ShortDataReplyIdle();
// A frame was received on `channel` (the reply goes back there).
void call_ShortDataReplyFrameReceived(uint16_t channel);
// The reply is requested with the frame's value after `ms`.
void call_ShortDataReplyRequested(uint16_t value, uint32_t ms);

struct ShortDataReplyFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
};
ShortDataReplyFake* call_ShortDataReplyFake();

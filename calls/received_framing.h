// Received message framing and reports that the request services call: the
// received short data report (0x1C1D then 0x1C1C) of a far end's reply.
//
// Not built yet: a stand-in with its final name (marked PLACEHOLDER) that
// records its calls in call_ReceivedFramingFake.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t CALL_REPLY_BYTES = 16;

// Reports the far end's reply (16 bytes) to the client (node, port).
void call_ReportReceivedData(const uint8_t reply[CALL_REPLY_BYTES], uint8_t node, uint8_t port);

struct ReceivedFramingFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
};
ReceivedFramingFake* call_ReceivedFramingFake();
void call_ReceivedFramingTestReset();

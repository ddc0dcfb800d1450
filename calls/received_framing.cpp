#include "calls/received_framing.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

ReceivedFramingFake g_framing;

}  // namespace

ReceivedFramingFake* call_ReceivedFramingFake() { return &g_framing; }
void call_ReceivedFramingTestReset() { g_framing = {}; }

void call_ReportReceivedData(const uint8_t reply[CALL_REPLY_BYTES], uint8_t node, uint8_t port) {
  PLACEHOLDER("call_ReportReceivedData");
  // Appended piece by piece: GCC's optimiser reports a false overlap on
  // chained temporaries here.
  std::string call = "call_ReportReceivedData ";
  call += std::to_string(node);
  call += ' ';
  call += std::to_string(port);
  for (uint32_t i = 0; i < CALL_REPLY_BYTES; ++i) {
    call += ' ';
    call += std::to_string(reply[i]);
  }
  sys_StandinRecord(g_framing, call);
}

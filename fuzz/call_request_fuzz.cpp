// Fuzz target of the call request manager's PERS messages from outside
// requesters (the user interface, the serial command protocol, the device
// API): 0x2800 channel requests from any node and port, the CP task's 0x0C31
// re-posted as 0x2C00, and the pending close (0x141C), service yield
// (0x1400) and service cancel (0x2830) that follow them, of any length, to
// the PERS task of a radio started in its running state. Every stop is a
// finding: no requester may restart the radio.
#include <cstring>
#include <vector>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/core/pers_routing.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

constexpr size_t kBodyMax = 64;
constexpr uint16_t kIds[] = {0x2800, 0x0C31, 0x141C, 0x1400, 0x2830};

bool g_reported;
bool g_reposted;

// Records: u16 selector (the id: kIds[selector % 5]), u16 length, the body
// (bytes from 8 on).
void RunMessages(const uint8_t* data, size_t size) {
  g_reported = g_reposted = false;
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    if (id == 0x1C80) g_reported = true;
    if (id == 0x2C00) g_reposted = true;
  });
  try {
    fz::PostMessageRecords(data, size, kIds, sizeof kIds / sizeof kIds[0], kBodyMax, TASK_PERS);
    tk::RunFor(200);  // posted closes and starts
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("call_requests", "messages", stop);
  }
  pers_MessageTap(nullptr);
  if (g_reported) fz::Reach("calls: request reported");
  if (g_reposted) fz::Reach("calls: 0x0C31 reposted");
}

}  // namespace

int kr_FuzzCallRequests(const uint8_t* data, size_t size) {
  fz::RunOnCopy("call_requests", fz::kRadioRunning, RunMessages, data, size);
  return 0;
}

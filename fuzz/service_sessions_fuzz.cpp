// Fuzz target of the service sessions' PERS messages from outside
// requesters: the priority-6 session's open (0x283F) and close (0x2840), the
// priority-7 session (0x1C7E), the list member request (0x1CAC) and the list
// capability report (0x1D4E), from any node and port with any list, entry
// and handle, of any length, to the PERS task of a radio started in its
// running state. Every stop is a finding: no requester may restart the
// radio, whatever list or entry it names.
#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/core/pers_routing.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

constexpr size_t kBodyMax = 32;
constexpr uint16_t kIds[] = {0x283F, 0x2840, 0x1C7E, 0x1CAC, 0x1D4E};

struct Heard {
  bool report;      // 0x1C80, a session's report
  bool member;      // 0x1CAD
  bool capability;  // 0x1CAF
  bool indicator;   // 0x1C9C
};
Heard g_heard;

// Records: u16 selector (the id: kIds[selector % 5]), u16 length, the body
// (bytes from 8 on).
void RunMessages(const uint8_t* data, size_t size) {
  g_heard = {};
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    if (id == 0x1C80) g_heard.report = true;
    if (id == 0x1CAD) g_heard.member = true;
    if (id == 0x1CAF) g_heard.capability = true;
    if (id == 0x1C9C) g_heard.indicator = true;
  });
  try {
    fz::PostMessageRecords(data, size, kIds, sizeof kIds / sizeof kIds[0], kBodyMax, TASK_PERS);
    tk::RunFor(200);  // posted closes and the member timer
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("service_sessions", "messages", stop);
  }
  pers_MessageTap(nullptr);
  if (g_heard.report) fz::Reach("services: session reported");
  if (g_heard.member) fz::Reach("services: member result");
  if (g_heard.capability) fz::Reach("services: list capability");
  if (g_heard.indicator) fz::Reach("services: indicator 43");
}

}  // namespace

int kr_FuzzServiceSessions(const uint8_t* data, size_t size) {
  fz::RunOnCopy("service_sessions", fz::kRadioRunning, RunMessages, data, size);
  return 0;
}

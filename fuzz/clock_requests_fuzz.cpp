// Fuzz target of the clock and selection requests that the user interface
// and the device API's peers send: 0x1D02, 0x1D04 and 0x1D06 of any length
// and fields, to the PERS task of a radio started in its running state. A
// set names any date and time, normalised or refused by the clock. No stop
// is allowed and nothing may read past the message.
#include <iterator>

#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/core/pers_routing.h"
#include "pers/status/clock_messages.h"

namespace {

constexpr size_t kBodyMax = 32;
constexpr uint16_t kIds[] = {PERS_MSG_CLOCK_REQUEST, PERS_MSG_CLOCK_SET, PERS_MSG_SELECTION_REQUEST};
constexpr uint16_t kReplies[] = {PERS_MSG_CLOCK_REPORT, PERS_MSG_CLOCK_SET_RESULT, PERS_MSG_CLOCK_SELECTION_REPORT};

uint32_t g_seen;  // bit per reply id

// Records: u16 selector (the id: kIds[selector % 3]), u16 length, the body
// (bytes from 8 on), each posted to the PERS task.
void RunRequests(const uint8_t* data, size_t size) {
  g_seen = 0;
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    for (size_t i = 0; i < std::size(kReplies); i++)
      if (id == kReplies[i]) g_seen |= 1u << i;
  });
  try {
    fz::PostMessageRecords(data, size, kIds, std::size(kIds), kBodyMax, TASK_PERS);
    tk::RunFor(100);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("clock_requests", "requests", stop);
  }
  pers_MessageTap(nullptr);
  const char* places[] = {"clock: report", "clock: set result", "clock: selection report"};
  for (size_t i = 0; i < std::size(places); i++)
    if ((g_seen >> i & 1) != 0) fz::Reach(places[i]);
}

}  // namespace

int kr_FuzzClockRequests(const uint8_t* data, size_t size) {
  fz::RunOnCopy("clock_requests", fz::kRadioRunning, RunRequests, data, size);
  return 0;
}

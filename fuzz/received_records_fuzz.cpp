// Fuzz target of the received status and message report 0x0C37 that the
// call processing side sends for every status, message or alert heard on
// the air: records of any length and content (lengths, kinds, result codes,
// channels and texts included) to the PERS task of a running radio, where
// they are classified, submitted to the service request arbiter and
// presented. Every stop is a finding.
#include "calls/session_slots.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/core/pers_routing.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

constexpr size_t kBodyMax = 80;  // the 64-byte record and a little beyond
constexpr uint16_t kIds[] = {0x0C37};

bool g_presented;
bool g_not_submitted;

void RunRecords(const uint8_t* data, size_t size) {
  // The request services' start step: the session slot layer starts (this
  // start skips the PERS task's decision, which runs it).
  call_ServicesStartC();
  g_presented = g_not_submitted = false;
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    if (id == 0x2C04) g_presented = true;
    if (id == 0x2C49) g_not_submitted = true;
  });
  try {
    fz::PostMessageRecords(data, size, kIds, 1, kBodyMax, TASK_PERS);
    tk::RunFor(200);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("received_records", "records", stop);
  }
  pers_MessageTap(nullptr);
  if (g_presented) fz::Reach("received: message presented");
  if (g_not_submitted) fz::Reach("received: not submitted reported");
}

}  // namespace

int kr_FuzzReceivedRecords(const uint8_t* data, size_t size) {
  fz::RunOnCopy("received_records", fz::kRadioRunning, RunRecords, data, size);
  return 0;
}

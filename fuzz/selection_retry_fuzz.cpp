// Fuzz target of the channel selection retry's PERS messages: the relayed
// mode state 0x1436 (whose kind and value come from serial mode commands and
// position areas), the off value 0x1437 and the preview request 0x1C10 (a
// linked head's as well as the MMI engine's), of any length and content, to
// the PERS task of a running radio. Two retry periods follow every input, so
// the steps run. Every stop is a finding: no value may name a record the
// codeplug lacks, and no short message may be read past its end.
#include "calls/session_slots_test_hooks.h"
#include "core/msg.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/core/pers_routing.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

constexpr size_t kBodyMax = 60;
constexpr uint16_t kIds[] = {0x1436, 0x1437, 0x1C10};

struct Heard {
  bool zone;     // 0x2900
  bool preview;  // 0x1C11
};
Heard g_heard;

// Records: u16 selector (the id: kIds[selector % 3]), u16 length, the body
// (bytes from 8 on).
void RunMessages(const uint8_t* data, size_t size) {
  // The request services' start step: the session slot layer starts (this
  // start skips the PERS task's decision, which runs it).
  call_ServicesStartC();
  g_heard = {};
  const uint32_t selects = call_SessionSlotsTestView().selects;
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    if (id == 0x2900) g_heard.zone = true;
    if (id == 0x1C11) g_heard.preview = true;
  });
  try {
    fz::PostMessageRecords(data, size, kIds, sizeof kIds / sizeof kIds[0], kBodyMax, TASK_PERS);
    tk::RunFor(2100);  // two retry periods
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("selection_retry", "messages", stop);
  }
  pers_MessageTap(nullptr);
  if (call_SessionSlotsTestView().selects != selects) fz::Reach("retry: selection made");
  if (g_heard.zone) fz::Reach("retry: zone reported");
  if (g_heard.preview) fz::Reach("retry: preview answered");
}

}  // namespace

int kr_FuzzSelectionRetry(const uint8_t* data, size_t size) {
  fz::RunOnCopy("selection_retry", fz::kRadioRunning, RunMessages, data, size);
  return 0;
}

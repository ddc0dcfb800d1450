// Fuzz target of the exclusive level machine's, the monitor request's and
// the relays' PERS messages from outside requesters and the CP task: the
// relays' inputs 0x1CED, 0x0C30, 0x0C32 and 0x2815, the network change
// 0x141D, the hold 0x1401, the level query 0x282F and service control
// requests 0x1C5B (categories 2, 3, 9 and 10 switch the monitor request and
// the machine), of any length and from any node, to the PERS task of a radio
// started in PERS mode 2 with the request services started as the radio
// modes start them. Every stop is a finding: no requester may restart the
// radio, and no short message may be read past its end.
#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/core/pers_routing.h"
#include "pers/status/request_services.h"
#include "tests/doubles/calls/emergency_taps.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

constexpr size_t kBodyMax = 24;
constexpr uint16_t kIds[] = {0x1CED, 0x0C30, 0x0C32, 0x2815, 0x141D, 0x1401, 0x282F, 0x1C5B};

struct Heard {
  bool cpRelay;    // 0x184A or 0x184C sent to the CP task
  bool persRelay;  // 0x2C35 or 0x1CEC heard by the PERS task
  bool level;      // 0x2C3B
  bool status;     // 0x1C5C
};
Heard g_heard;

// Records: u16 selector (the id: kIds[selector % 8]), u16 length, the body
// (bytes from 8 on).
void RunMessages(const uint8_t* data, size_t size) {
  g_heard = {};
  call_RelaySetTap([](uint32_t task, const TaskMessage*) {
    if (task == TASK_CP) g_heard.cpRelay = true;
  });
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    if (id == 0x2C35 || id == 0x1CEC) g_heard.persRelay = true;
    if (id == 0x2C3B) g_heard.level = true;
    if (id == 0x1C5C) g_heard.status = true;
  });
  try {
    sys_PostCallNoArgs(TASK_PERS, [](void*) { pers_RequestServicesStart(); });
    tk::RunFor(500);
    fz::PostMessageRecords(data, size, kIds, sizeof kIds / sizeof kIds[0], kBodyMax, TASK_PERS);
    tk::RunFor(500);  // the monitor switch's round trip through the CP task
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("call_relays", "messages", stop);
  }
  pers_MessageTap(nullptr);
  call_RelaySetTap(nullptr);
  if (g_heard.cpRelay) fz::Reach("relays: CP relay sent");
  if (g_heard.persRelay) fz::Reach("relays: PERS relay heard");
  if (g_heard.level) fz::Reach("exclusive: level sent");
  if (g_heard.status) fz::Reach("exclusive: status event");
}

}  // namespace

int kr_FuzzCallRelays(const uint8_t* data, size_t size) {
  fz::RunOnCopy("call_relays", fz::kRadioLocation, RunMessages, data, size);
  return 0;
}

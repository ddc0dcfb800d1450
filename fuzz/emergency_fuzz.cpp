// Fuzz target of the emergency procedure's PERS messages from outside
// requesters (the user interface, the device API, the serial command
// protocol, remote commands) and of its own request ids, which any task may
// post: intents 0x1C88 of any action, remote commands 0x2822 (with the
// service flags of 0x1CF9 that let them through), wait masks 0x141B and
// 0x1413-0x141A, of any length and from any node, to the PERS task of a
// radio started in PERS mode 2 and the CP task's alternate state as the
// simulator starts it (the running state, entered only through the 0x1837
// start seam, stops on the emergency flag's 0x1860, which a field start
// never meets), with the request services started as the radio modes start
// them (the kit's start skips the PERS task's own decision).
// Every stop is a finding: no requester may restart the radio.
#include <cstring>
#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_routing.h"
#include "pers/status/request_services.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

constexpr size_t kBodyMax = 24;
constexpr uint16_t kIds[] = {0x1C88, 0x2822, 0x141B, 0x1413, 0x1414, 0x1415, 0x1419, 0x141A, 0x1CF9};

bool g_started;
bool g_status;
bool g_teardown;

// Records: u16 selector (the id: kIds[selector % 9]), u16 length, the body
// (bytes from 8 on).
void RunMessages(const uint8_t* data, size_t size) {
  g_started = g_status = g_teardown = false;
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    if (id == 0x1C87) g_started = true;
    if (id == 0x1C89) g_status = true;
    if (id == 0x1415) g_teardown = true;
  });
  try {
    // The kit's start posts no power-up selection (the field's mode report
    // does): posted here, so channel 0 is selected as in the simulator.
    sys_PostCallNoArgs(TASK_PERS, [](void*) {
      pers_RequestServicesStart();
      pers_PostPowerUpSelection();
    });
    tk::RunFor(2'000);
    fz::PostMessageRecords(data, size, kIds, sizeof kIds / sizeof kIds[0], kBodyMax, TASK_PERS);
    tk::RunFor(7'000);  // the channel step's timers and the request supervision
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("emergency", "messages", stop);
  }
  pers_MessageTap(nullptr);
  if (g_started) fz::Reach("emergency: started");
  if (g_status) fz::Reach("emergency: status");
  if (g_teardown) fz::Reach("emergency: teardown done");
}

}  // namespace

int kr_FuzzEmergency(const uint8_t* data, size_t size) {
  fz::RunOnCopy("emergency", fz::kRadioLocation, RunMessages, data, size);
  return 0;
}

// Fuzz target of the alert service's PERS messages: alert requests 0x1C71
// (any command, slot, origin and sub-flag selector, of any length, from any
// node: the user interface, linked heads and accessories send them), the
// alert-mode timeout 0x141F, the mode-2 switches 0x0C33 / 0x0C34 and the
// direct-start switches 0x2849 / 0x284A, to the PERS task of a radio started
// in PERS mode 2 and the CP task's alternate state as the simulator starts
// it, with the request services started (alert_Init among them).
// Every stop is a finding: no requester may restart the radio.
#include <cstring>
#include <vector>

#include "core/bitfield.h"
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
constexpr uint16_t kIds[] = {0x1C71, 0x141F, 0x0C33, 0x0C34, 0x2849, 0x284A};

bool g_activation;
bool g_walked;
bool g_mode_left;

// Records: u16 selector (the id: kIds[selector % 6]), u16 length, the body
// (bytes from 8 on).
void RunMessages(const uint8_t* data, size_t size) {
  g_activation = g_walked = g_mode_left = false;
  pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) {
    if (id == 0x1C70 && n >= 20) {
      const uint32_t code = sys_GetBe32(body + 16);
      if (code == 2 || code == 3) g_activation = true;
    }
    if (id == 0x2C56) g_walked = true;  // a slot left idle
    if (id == 0x2C44) g_mode_left = true;
  });
  try {
    sys_PostCallNoArgs(TASK_PERS, [](void*) {
      pers_RequestServicesStart();
      pers_PostPowerUpSelection();
    });
    tk::RunFor(2'000);
    fz::PostMessageRecords(data, size, kIds, sizeof kIds / sizeof kIds[0], kBodyMax, TASK_PERS);
    tk::RunFor(3'000);  // the service's timers (2000 ms supervision and resend, 300 ms restart)
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("alert_requests", "messages", stop);
  }
  pers_MessageTap(nullptr);
  if (g_activation) fz::Reach("alert: activation reported");
  if (g_walked) fz::Reach("alert: slot walked");
  if (g_mode_left) fz::Reach("alert: mode left");
}

}  // namespace

int kr_FuzzAlertRequests(const uint8_t* data, size_t size) {
  fz::RunOnCopy("alert_requests", fz::kRadioLocation, RunMessages, data, size);
  return 0;
}

// Fuzz target of the service request arbiter's PERS messages from the
// services it runs and the tasks that send request control: done (0x1402),
// the transmit results (0x1404-0x1406), request control (0x1C15) and the
// confirmation (0x0C38), of any length and content, to the PERS task of a
// running radio in which a text data request runs. Every stop is a finding:
// no service's message may restart the radio.
#include <vector>

#include "calls/channel_selection.h"
#include "calls/session_slots_test_hooks.h"
#include "calls/call_requests.h"
#include "calls/session_machine.h"
#include "calls/data_requests.h"
#include "core/msg.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/core/pers_routing.h"
#include "tests/doubles/calls/session_cp_tap.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

constexpr size_t kBodyMax = 40;
constexpr uint16_t kIds[] = {0x1402, 0x1404, 0x1405, 0x1406, 0x1C15, 0x0C38};

bool g_ended;
bool g_session_result;
bool g_failure_reported;
bool g_machine_spoke;

void Ended(void*, const DataEndRecord*) { g_ended = true; }

// Records: u16 selector (the id: kIds[selector % 6]), u16 length, the body
// (bytes from 8 on).
void RunMessages(const uint8_t* data, size_t size) {
  // The request services' start step: the session slot layer starts (this
  // start skips the PERS task's decision, which runs it). The slot's air
  // side stays silent, so the transfer runs while the messages arrive.
  call_ServicesStartC();
  call_SessionSlotsTestHoldReports(true);
  g_ended = g_session_result = g_failure_reported = g_machine_spoke = false;
  // The session machine's messages to the CP task, seen and let through.
  call_SessionCpTap([](const uint8_t*, uint32_t) {
    g_machine_spoke = true;
    return false;
  });
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    if (id == 0x1403) g_session_result = true;
    if (id == 0x1C1D) g_failure_reported = true;
  });
  try {
    sys_PostCallNoArgs(TASK_PERS, [](void*) {
      // The data path follows the head call session: the radio holds one on
      // channel 0, so the transfer runs while the messages arrive.
      uint32_t handle = 0;
      if (!call_HasHeadSession()) (void)call_OpenSession(3, 4, 2, 0, &handle, nullptr, 0, 0, 0);
      // The head session's channel 0 is the pending address (entry 0: the
      // repeat settings' network); the session machine answers the
      // activity's reselection.
      const DataRequestCaller caller = {4, 2, 0, 0, 0, Ended, nullptr};
      (void)call_SendTextData(&caller, 0, "FUZZ", 5);
    });
    tk::RunFor(50);
    fz::PostMessageRecords(data, size, kIds, sizeof kIds / sizeof kIds[0], kBodyMax, TASK_PERS);
    tk::RunFor(200);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("service_requests", "messages", stop);
  }
  pers_MessageTap(nullptr);
  call_SessionCpTap(nullptr);
  if (g_machine_spoke) fz::Reach("sessions: the session machine told the CP task");
  if (g_ended) fz::Reach("arbiter: data request ended");
  if (g_session_result) fz::Reach("arbiter: session result sent");
  if (g_failure_reported) fz::Reach("arbiter: failure routed");
}

}  // namespace

int kr_FuzzServiceRequests(const uint8_t* data, size_t size) {
  fz::RunOnCopy("service_requests", fz::kRadioRunning, RunMessages, data, size);
  return 0;
}

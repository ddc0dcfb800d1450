// Fuzz target of the location requests other tasks and remote parties send
// the PERS task: position sentence requests 0x1423 (their text comes from a
// received data packet), location requests 0x1CFD and commands 0x1430,
// position feed switches 0x1C73 and requests 0x2820, the GPS side's
// 0x2406-0x2408 and the services' own timer ids 0x1424-0x1427, of any
// length, to the PERS task of a radio started as in the field (PERS mode 2)
// with a fix held; a pending sentence query then gets a reply whose length
// word is past the record. Every stop is a finding. The radio's codeplug
// has location reporting on (0x1450F), which the sentence query needs.
#include <cstring>

#include "core/msg.h"
#include "core/task.h"
#include "cp/core/cp_task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "location/gps/gps_fix.h"
#include "location/gps_listeners.h"
#include "pers/core/pers_routing.h"
#include "pers/status/request_services.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

constexpr size_t kBodyMax = 32;
constexpr uint16_t kIds[] = {0x1423, 0x1CFD, 0x1430, 0x1C73, 0x2820, 0x2406,
                             0x2407, 0x2408, 0x1424, 0x1425, 0x1426, 0x1427};

const fz::Start kRadioLocationReporting{"radio started, location mode, location reporting on", [] {
  fz::StartWithNumbers("location_requests", {{0x1450F, 0, 1}}, CP_MSG_START_ALTERNATE2);
}};

bool g_query;
bool g_reply;
bool g_report;
bool g_feed;

void RunLocationMessages(const uint8_t* data, size_t size) {
  g_query = g_reply = g_report = g_feed = false;
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    if (id == 0x2407) g_query = true;
    if (id == 0x1CFF) g_reply = true;
    if (id == 0x2C38) g_report = true;
    if (id == 0x1C75) g_feed = true;
  });
  GpsFix fix{};
  fix.status = 1;
  gps_SetLatestFix(&fix);
  try {
    sys_PostCallNoArgs(TASK_PERS, [](void*) { pers_RequestServicesStart(); });
    tk::RunFor(1'000);
    fz::PostMessageRecords(data, size, kIds, sizeof kIds / sizeof kIds[0], kBodyMax, TASK_PERS);
    tk::RunFor(200);
    sys_PostCallNoArgs(TASK_PERS, [](void*) { (void)gps_SentenceQueryTestReply(0xFFFF, "$GPRMC,0*00"); });
    tk::RunFor(2'000);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("location_requests", "messages", stop);
  }
  gps_SetLatestFix(nullptr);
  pers_MessageTap(nullptr);
  if (g_query) fz::Reach("location: sentence query started");
  if (g_reply) fz::Reach("location: relay reply");
  if (g_report) fz::Reach("location: position report");
  if (g_feed) fz::Reach("location: display feed");
}

}  // namespace

int kr_FuzzLocationRequests(const uint8_t* data, size_t size) {
  fz::RunOnCopy("location_requests", kRadioLocationReporting, RunLocationMessages, data, size);
  return 0;
}

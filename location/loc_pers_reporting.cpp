#include "location/loc_pers_reporting.h"

#include <string>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_fix.h"
#include "pers/services/data_jobs.h"
#include "core/task.h"
#include "calls/data_bearer.h"
#include "cp/network/data_service.h"
#include "pers/core/pers_common_dispatch.h"
#include "pers/core/pers_request_dispatch.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "pers/status/request_services.h"
#include "pers/trunked/emergency_mode.h"
#include "pers/pers_task_services.h"
#include "platform/hal/hal.h"

namespace {
bool (*g_consume)(uint16_t id);
}  // namespace

void loc_PreFilterTestSet(bool (*consume)(uint16_t id)) { g_consume = consume; }
bool loc_PreFilterTestConsumes(uint16_t id) { return g_consume != nullptr && g_consume(id); }
namespace {

// The fix call-backs 0x2405 may name, by id: the message carries an id,
// never a code address, so no sender can make the GPS side call anything
// else.
struct FixCallbackRow {
  uint32_t id;
  void (*fn)(const DataJobFixRecord* record);
};
constexpr FixCallbackRow kFixCallbacks[] = {
    {PERS_FIX_CALLBACK_DATA_JOB, pers_DataJobFixArrived},
};

}  // namespace

void gps_ServeFixRequest(TaskMessage* m) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(m);
  const bool whole = m->size >= DATA_JOB_SLOT_WORD_BYTES;
  const uint16_t slot = whole ? sys_GetBe16(bytes + DATA_JOB_AT_SLOT) : DATA_JOB_SLOTS;
  const uint32_t id = whole ? sys_GetBe32(bytes + DATA_JOB_AT_WORD) : 0;
  const FixCallbackRow* row = nullptr;
  for (const FixCallbackRow& r : kFixCallbacks)
    if (r.id == id) row = &r;
  if (row == nullptr || slot >= DATA_JOB_SLOTS) {
    log_Error(PERS_LOG_FIX_REQUEST_BAD, HAL_HERE(), slot, id);
    return;
  }
  // The engine answers at once, on this task: {slot, 0, the latest fix}.
  static void (*s_fn)(const DataJobFixRecord* record);
  s_fn = row->fn;
  gps_FixQuery(slot, [](const GpsFixAnswer* answer) {
    DataJobFixRecord record{};
    record.slot = answer->id;
    record.fix = answer->fix;
    s_fn(&record);
  });
}


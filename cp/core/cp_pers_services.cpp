#include "cp/core/cp_pers_services.h"

#include "core/task.h"
#include "cp/network/radio_state.h"
#include "radio_hw/event_listeners.h"

namespace {

constexpr uint32_t kTableScanLists = 0x110FF;
constexpr uint32_t kFieldListType = 0x11002;
constexpr uint32_t kListType3 = 3;

struct Services {
  bool listening;
  uint32_t path_events[CP_PATH_EVENT_CODES];
  uint32_t prepares;
  uint32_t mode_steps;
};
Services g;

void PathEvent(uint32_t code) { g.path_events[code < CP_PATH_EVENT_CODES ? code : CP_PATH_EVENT_CODES - 1]++; }

}  // namespace

void cp_ConvPathListenerInit() {
  if (g.listening) return;
  g.listening = path_AddEventListener(PathEvent) != 0;
}
uint32_t cp_ConvPathEventCount(uint32_t code) { return code < CP_PATH_EVENT_CODES ? g.path_events[code] : 0; }

bool cp_ScanListHasType3(DbInstance* instance) {
  const uint16_t lists = db_GetRecordCount(instance, kTableScanLists);
  for (uint16_t list = 0; list < lists; ++list)
    if (db_ReadField(instance, kFieldListType, list, 0, 16, 0, 0) == kListType3) return true;
  return false;
}

void cp_OnEvent0C26() {}
void cp_OnEvent0C27() {}

void cp_RadioPrepare() { ++g.prepares; }
uint32_t cp_RadioPrepareCount() { return g.prepares; }

void cp_RadioModeStep() {
  ++g.mode_steps;
  sys_PostCallNoArgs(TASK_CP, [](void*) { cp_RadioStateCheck(); });
}
uint32_t cp_RadioModeStepCount() { return g.mode_steps; }

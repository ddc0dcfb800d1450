#include "cp/core/shared_state.h"

#include <atomic>
#include <cstring>

#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

RadioSharedState g_record;    // the CP task's record
RadioSharedState g_snapshot;  // the PERS task's copy
// 1 after any write access since the last snapshot refresh. A plain byte in
// meaning; atomic so the clear and the test are not reordered around the copy.
std::atomic<uint8_t> g_dirty{0};
void (*g_copy_hook)() = nullptr;
uint32_t g_copies = 0;

void CheckCpTask(uint32_t pc) {
  const uint32_t context = sys_CurrentContextId();
  if (context != TASK_CP) log_Error(SHARED_LOG_RECORD_OFF_TASK, pc, context, 0);
}

uint32_t DiffersFromCurrent(const RadioSharedState& s, uint16_t system, uint32_t wacn) {
  if (s.NetworkType != 3 || s.RoamHold != 0) return 0;
  return system != s.CurrentSystem || wacn != s.CurrentWacn ? 1 : 0;
}

SuidIdentity SuidOf(const RadioSharedState& s, uint32_t unit) {
  if (s.NetworkType != 3) return {unit, 0, 0};
  return {unit, s.CurrentSystem, s.CurrentWacn};
}

void CountingOnCp(void* args) {
  const uint8_t on = *static_cast<const uint8_t*>(args);
  cp_SharedFlagCountingSet(on != 0 ? 1 : 0);
}

void SetFlag(uint16_t bit, uint32_t on) {
  RadioSharedState* s = cp_SharedStateModify();
  s->StateFlags = static_cast<uint16_t>(on == 1 ? s->StateFlags | bit : s->StateFlags & ~bit);
}

}  // namespace

const RadioSharedState* cp_SharedStateGet() {
  CheckCpTask(HAL_CALLER());
  return &g_record;
}

RadioSharedState* cp_SharedStateModify() {
  CheckCpTask(HAL_CALLER());
  g_dirty.store(1);
  return &g_record;
}

void cp_SharedFlagCountingSet(uint32_t on) { SetFlag(SHARED_FLAG_COUNTING, on); }

uint32_t cp_SharedFlagCountingGet() {
  return (cp_SharedStateGet()->StateFlags & SHARED_FLAG_COUNTING) != 0 ? 1 : 0;
}

void cp_SharedFlagCountingPost(const uint8_t* on) {
  auto* args = static_cast<uint8_t*>(sys_PostCall(TASK_CP, &CountingOnCp, 1));
  *args = *on;
  sys_PostCommit(TASK_CP);
}

void cp_SharedFlagSystemSet(uint32_t on) { SetFlag(SHARED_FLAG_SYSTEM, on); }

void cp_PostRefresh() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { (void)cp_SharedStateModify(); });
}

namespace {
uint8_t g_emergency_flag;  // CP task
}  // namespace

void cp_PostEmergencyFlag(uint8_t flag) {
  auto* args = static_cast<uint8_t*>(sys_PostCall(TASK_CP, [](void* a) { g_emergency_flag = *static_cast<uint8_t*>(a); }, 1));
  *args = flag;
  sys_PostCommit(TASK_CP);
}
uint8_t cp_TrunkedCallEmergencyFlag() { return g_emergency_flag; }

uint32_t cp_SharedStateRoaming() {
  const RadioSharedState& s = *cp_SharedStateGet();
  return DiffersFromCurrent(s, s.HomeSystem, s.HomeWacn);
}

uint32_t cp_SharedStateRegisteredDiffers() {
  const RadioSharedState& s = *cp_SharedStateGet();
  return DiffersFromCurrent(s, s.SuidSystem, s.SuidWacn);
}

SuidIdentity cp_SuidOfCurrentSystem(uint32_t unit) { return SuidOf(*cp_SharedStateGet(), unit); }

const RadioSharedState* pers_SharedStateSnapshotGet() {
  const uint32_t context = sys_CurrentContextId();
  if (context != TASK_PERS) log_Error(SHARED_LOG_SNAPSHOT_OFF_TASK, HAL_CALLER(), context, 0);
  while (g_dirty.load() != 0) {
    g_dirty.store(0);
    if (g_copy_hook != nullptr) g_copy_hook();
    std::memcpy(&g_snapshot, &g_record, sizeof g_snapshot);
    ++g_copies;
  }
  return &g_snapshot;
}

SuidIdentity pers_SuidOfCurrentSystem(uint32_t unit) { return SuidOf(*pers_SharedStateSnapshotGet(), unit); }

void cp_SharedStateTestReset() {
  g_record = RadioSharedState{};
  g_snapshot = RadioSharedState{};
  g_dirty.store(0);
  g_copy_hook = nullptr;
  g_copies = 0;
}

void cp_SharedStateTestSetCopyHook(void (*hook)()) { g_copy_hook = hook; }

uint32_t cp_SharedStateTestCopies() { return g_copies; }

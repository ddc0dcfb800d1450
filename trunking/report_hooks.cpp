#include "trunking/report_hooks.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"

namespace {

struct Pair {
  uint32_t code;
  TrkReportHook fn;
};
struct Registry {
  Pair* pairs;  // null until the first registration
  uint16_t capacity;
  uint16_t count;
};
Registry g_hooks;

constexpr uint16_t kGrowth = 2;
constexpr uint32_t kNoChannel = 0xFFFF;

TrkCallerHistory g_callers;

TrkRecentClients EmptyClients() {
  TrkRecentClients c{};
  for (TrkRecentClient& s : c.slots) s = {TRK_NO_CLIENT, 0};
  return c;
}
TrkRecentClients g_clients = EmptyClients();

void Append(uint32_t code, TrkReportHook fn) {
  if (g_hooks.count == g_hooks.capacity) {
    const auto capacity = static_cast<uint16_t>(g_hooks.capacity + kGrowth);
    auto* grown = static_cast<Pair*>(sys_Calloc(capacity, sizeof(Pair)));
    if (g_hooks.pairs != nullptr) {
      std::memcpy(grown, g_hooks.pairs, g_hooks.count * sizeof(Pair));
      sys_Free(g_hooks.pairs);
    }
    g_hooks.pairs = grown;
    g_hooks.capacity = capacity;
  }
  g_hooks.pairs[g_hooks.count++] = {code, fn};
}

struct Registration {
  uint32_t code;
  TrkReportHook fn;
};
void AppendPosted(void* args) {
  Registration r{};
  std::memcpy(&r, args, sizeof r);
  Append(r.code, r.fn);
}

bool IsRegistered(uint32_t code, TrkReportHook fn) {
  for (uint16_t i = 0; i < g_hooks.count; ++i)
    if (g_hooks.pairs[i].code == code && g_hooks.pairs[i].fn == fn) return true;
  return false;
}

void RunReport(void* args) {
  uint32_t code = 0;
  std::memcpy(&code, args, sizeof code);
  // The hooks of the code as they stand now; a hook that removes another
  // (or itself) keeps the removed one from running.
  TrkReportHook fns[64];
  uint32_t n = 0;
  for (uint16_t i = 0; i < g_hooks.count && n < sizeof fns / sizeof fns[0]; ++i)
    if (g_hooks.pairs[i].code == code) fns[n++] = g_hooks.pairs[i].fn;
  uint32_t value = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (IsRegistered(code, fns[i])) value = fns[i](value);
}

void Notify() {
  auto* count = static_cast<TaskMessage*>(sys_Malloc(16));
  std::memset(count, 0, 16);
  *count = {16, TRK_MSG_RECENT_COUNT, MSG_KIND_HEAP_BUILT};
  auto* b = reinterpret_cast<uint8_t*>(count);
  b[8] = b[10] = sys_LocalNodeId();
  b[9] = b[11] = sys_LocalPortId();
  sys_PutBe16(b + 12, g_clients.count);
  sys_SendMessage(TASK_PERS, TRK_MSG_RECENT_COUNT, count);  // frees it
  sys_SendEvent(TASK_PERS, TRK_MSG_RECENT_CHANGED, 0);
}

}  // namespace

void trk_AddReportHook(uint32_t code, TrkReportHook fn) {
  if (sys_CurrentContextId() == TASK_PERS) {
    Append(code, fn);
    return;
  }
  const Registration r{code, fn};
  void* args = sys_PostCall(TASK_PERS, AppendPosted, sizeof r);
  std::memcpy(args, &r, sizeof r);
  sys_PostCommit(TASK_PERS);
}

void trk_RemoveReportHook(TrkReportHook fn) {
  uint16_t kept = 0;
  for (uint16_t i = 0; i < g_hooks.count; ++i)
    if (g_hooks.pairs[i].fn != fn) g_hooks.pairs[kept++] = g_hooks.pairs[i];
  g_hooks.count = kept;
}

void trk_PostReport(uint32_t code) {
  void* args = sys_PostCall(TASK_PERS, RunReport, sizeof code);
  std::memcpy(args, &code, sizeof code);
  sys_PostCommit(TASK_PERS);
}

void trk_RecordCaller(uint32_t tag, uint64_t suid, uint32_t channel) {
  if (channel == kNoChannel) return;
  const auto unit = static_cast<uint32_t>(suid & 0xFFFFFF);
  const auto system = static_cast<uint16_t>((suid >> 24) & 0xFFF);
  const auto wacn = static_cast<uint32_t>((suid >> 36) & 0xFFFFF);
  if (g_callers.count != 0) {
    const TrkCallerEntry& n = g_callers.entries[g_callers.newest];
    if (n.unitId == unit && n.systemId == system && n.wacnId == wacn) return;
  }
  g_callers.newest = static_cast<uint16_t>(g_callers.newest + 1 == TRK_CALLERS ? 0 : g_callers.newest + 1);
  if (g_callers.count < TRK_CALLERS) ++g_callers.count;
  g_callers.entries[g_callers.newest] = {tag, unit, system, wacn, channel};
}

void trk_ClearCallerHistory() { g_callers = {}; }

void trk_AddRecentClient(uint32_t key) {
  if (g_clients.count >= TRK_RECENT_CLIENTS || key == TRK_NO_CLIENT) return;
  for (uint16_t i = 1; i <= g_clients.count; ++i)
    if (g_clients.slots[i].key == key) return;
  for (uint16_t i = g_clients.count; i >= 1; --i) g_clients.slots[i + 1] = g_clients.slots[i];
  g_clients.slots[1] = {key, sys_LocalNodeId()};
  ++g_clients.count;
  g_clients.position = 1;
  Notify();
}

void trk_RemoveRecentClient(uint32_t key) {
  uint16_t k = 0;
  for (uint16_t i = 1; i <= g_clients.count && k == 0; ++i)
    if (g_clients.slots[i].key == key) k = i;
  if (k == 0) return;
  for (uint16_t i = k; i < g_clients.count; ++i) g_clients.slots[i] = g_clients.slots[i + 1];
  g_clients.slots[g_clients.count] = {TRK_NO_CLIENT, 0};
  --g_clients.count;
  uint16_t position = g_clients.position;
  if (position > k) --position;
  if (position < 1 && g_clients.count != 0) position = 1;
  if (position > g_clients.count) position = g_clients.count;
  g_clients.position = position;
  Notify();
}

void trk_ClearRecentClients() { g_clients = EmptyClients(); }

const TrkCallerHistory& trk_CallerHistoryView() { return g_callers; }
const TrkRecentClients& trk_RecentClientsView() { return g_clients; }
void trk_RecentClientsTestSetPosition(uint16_t position) { g_clients.position = position; }
uint32_t trk_ReportHookCount() { return g_hooks.count; }

void trk_ReportHooksTestReset() {
  g_hooks = {};
  g_callers = {};
  g_clients = EmptyClients();
}

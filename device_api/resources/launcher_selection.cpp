#include "device_api/resources/launcher_selection.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/resources/launcher_registry.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint16_t kNoIndex = 0xFFFF;
constexpr uint8_t kResultPort = 1;
constexpr uint32_t kResultBytes = 28;

struct LauncherSelection {
  uint8_t* result;  // the prepared ListSelectResult
  LauncherListCursor* provider;
  uint16_t index;
  SwTimer* timer;
};
LauncherSelection g_sel = {nullptr, nullptr, kNoIndex, nullptr};
CoapResource* g_resource;

LauncherListCursor* C(void* p) { return static_cast<LauncherListCursor*>(p); }

// All four fields set (and the index in the list) or none; anything else is
// a broken invariant.
bool Active() {
  const bool any = g_sel.result != nullptr || g_sel.provider != nullptr || g_sel.index != kNoIndex ||
                   g_sel.timer != nullptr;
  const bool all = g_sel.result != nullptr && g_sel.provider != nullptr && g_sel.index != kNoIndex &&
                   g_sel.timer != nullptr;
  if (any != all || (all && g_sel.index >= api_LauncherCount()))
    SYS_FATAL(API_LAUNCHER_FATAL_SELECTION, g_sel.index);
  return all;
}

uint8_t* PrepareResult(const TaskMessage* request) {
  const auto* q = reinterpret_cast<const uint8_t*>(request);
  auto* b = static_cast<uint8_t*>(sys_Calloc(1, kResultBytes));
  *reinterpret_cast<TaskMessage*>(b) = {kResultBytes, 0, MSG_KIND_HEAP_BUILT};
  b[8] = q[8];
  b[9] = q[9];
  b[10] = sys_LocalNodeId();
  b[11] = kResultPort;
  b[12] = q[12];
  sys_PutBe32(b + 16, LIST_KIND_LAUNCHERS);
  sys_PutBe32(b + 24, 1);
  return b;
}

void SendResult(uint8_t* b, bool done) {
  b[13] = done ? 1 : 0;
  sys_PutBe32(b + 24, done ? 0 : 1);
  sys_SendMessage(TASK_PERS, API_MSG_LIST_RESULT, reinterpret_cast<TaskMessage*>(b));
}

void ChangedCall(void*) { api_LauncherSelectionChanged(); }
void TimeoutCall(void* a) {
  uint32_t index;
  std::memcpy(&index, a, sizeof index);
  api_LauncherSelectionTimeout(index);
}
void TimerExpired(uint32_t* index) { sys_PostValue(TASK_PERS, TimeoutCall, *index); }

// ---- Provider operations ----

bool IsEmpty(void*) { return api_LauncherCount() == 0; }
uint32_t GetPos(void* p) { return C(p)->position; }
void SetPos(void* p, uint32_t position) {
  const uint32_t count = api_LauncherCount();
  if (count == 0 ? position != 0 : position >= count) SYS_FATAL(API_LAUNCHER_FATAL_POSITION, position);
  C(p)->position = position;
}
void First(void* p) { C(p)->position = 0; }
void Last(void* p) { C(p)->position = api_LauncherCount() - 1; }
uint32_t Prev(void* p) {
  if (C(p)->position == 0) return 0;
  --C(p)->position;
  return 1;
}
uint32_t Next(void* p) {
  if (C(p)->position + 1 >= api_LauncherCount()) return 0;
  ++C(p)->position;
  return 1;
}
uint32_t GetItem(void* p, char* text, uint8_t size, uint8_t* length, uint8_t* icon, uint8_t* is_first,
                 uint8_t* is_last, uint32_t* value) {
  const uint32_t position = C(p)->position;
  const LauncherRecord* r = api_LauncherAt(position);
  *icon = 0xFF;
  *value = 0;
  *length = 0;
  *is_first = *is_last = 0;
  if (size != 0) text[0] = 0;
  if (r == nullptr) return 0;
  const size_t n = strnlen(r->name, API_LAUNCHER_NAME_MAX);
  if (size != 0) {
    const size_t copied = n < static_cast<size_t>(size - 1) ? n : static_cast<size_t>(size - 1);
    std::memcpy(text, r->name, copied);
    text[copied] = 0;
  }
  *length = static_cast<uint8_t>(n);
  *is_first = position == 0 ? 1 : 0;
  *is_last = position + 1 == api_LauncherCount() ? 1 : 0;
  return 1;
}
bool IsCurrent(void* p) {
  api_LauncherLock();
  const bool current = Active() && g_sel.index == C(p)->position;
  api_LauncherUnlock();
  return current;
}
void Destroy(void* p) {
  api_LauncherLock();
  uint32_t& views = api_LauncherOpenViews();
  if (views != 0) --views;
  if (Active() && g_sel.provider == C(p)) api_LauncherSelectionEnd(false);
  api_LauncherUnlock();
  sys_Free(p);
}

}  // namespace

const ListProviderOps LauncherListOps = {nullptr, IsEmpty,   GetPos,   SetPos, First,   Last,
                                         Prev,    Next,      GetItem,  IsCurrent, nullptr, Destroy};

LauncherListCursor* api_LauncherListCreate() {
  auto* c = static_cast<LauncherListCursor*>(sys_Calloc(1, sizeof(LauncherListCursor)));
  api_LauncherLock();
  if (Active()) c->position = g_sel.index;
  ++api_LauncherOpenViews();
  api_LauncherUnlock();
  return c;
}

void api_LauncherSelect(const TaskMessage* request) {
  const auto* q = reinterpret_cast<const uint8_t*>(request);
  const uint8_t slot = q[12], node = q[8], port = q[9];
  const uint32_t value = sys_GetBe32(q + 16);
  if (ui_ListSlotKind(slot) != LIST_KIND_LAUNCHERS) SYS_FATAL(API_LAUNCHER_FATAL_REQUEST, ui_ListSlotKind(slot));
  if (value != 0) {
    // The request comes from the list's client, possibly another node: refused, not a stop.
    log_Error(API_LOG_LAUNCHER_VALUE, HAL_HERE(), slot, value);
    SendResult(PrepareResult(request), false);
    return;
  }
  api_LauncherLock();
  auto* cursor = static_cast<LauncherListCursor*>(ui_ListSlotProvider(slot, node, port));
  if (cursor == nullptr || (Active() && g_sel.provider != cursor)) {
    SendResult(PrepareResult(request), false);
    api_LauncherUnlock();
    return;
  }
  const uint32_t noted = ui_ListSlotPosition(slot, node, port);
  const auto step = static_cast<int16_t>(sys_GetBe16(q + 14));
  if (ui_ListSlotMove(slot, node, port, 0, step, 0) != step) {
    ui_ListSlotSetPosition(slot, node, port, noted);
    SendResult(PrepareResult(request), false);
    api_LauncherUnlock();
    return;
  }
  if (Active()) api_LauncherSelectionEnd(false);  // this view's earlier pick
  const uint32_t index = ui_ListSlotPosition(slot, node, port);
  ui_ListSlotSetPosition(slot, node, port, noted);
  g_sel.provider = cursor;
  g_sel.result = PrepareResult(request);
  g_sel.index = static_cast<uint16_t>(index);
  g_sel.timer = sys_TimerCreateArg(TimerExpired, index);
  sys_TimerStart(g_sel.timer, API_LAUNCHER_SELECTION_MS);
  sys_PostCallNoArgs(TASK_PERS, ChangedCall);
  api_LauncherUnlock();
}

void api_LauncherSelectionEnd(bool done) {
  if (!api_LauncherLocked()) SYS_FATAL(API_LAUNCHER_FATAL_LOCK, 3);
  if (!Active()) SYS_FATAL(API_LAUNCHER_FATAL_SELECTION, kNoIndex);
  g_sel.index = kNoIndex;
  g_sel.provider = nullptr;
  sys_TimerDelete(&g_sel.timer);
  g_sel.timer = nullptr;
  uint8_t* result = g_sel.result;
  g_sel.result = nullptr;
  SendResult(result, done);
  sys_PostCallNoArgs(TASK_PERS, ChangedCall);
}

void api_LauncherSelectionTimeout(uint32_t index) {
  api_LauncherLock();
  if (Active() && g_sel.index == index) api_LauncherSelectionEnd(false);
  api_LauncherUnlock();
}

void api_LauncherSelectionChanged() {
  if (g_resource != nullptr) {
    const CoapResult r = coap_ResourceChanged(g_resource);
    if (r != COAP_OK) SYS_FATAL(API_LAUNCHER_FATAL_SELECTION, r);
  }
  api_KickEngine();
}

namespace {
int GetSelection(CoapMessage* response) {
  api_LauncherLock();
  if (Active()) (void)api_LauncherAddLocation(response, api_LauncherAt(g_sel.index)->resource);
  api_LauncherUnlock();
  response->code = COAP_CODE_CONTENT;
  return COAP_HANDLER_DONE;
}
}  // namespace

int HandleSelectionReq(const CoapMessage* request, CoapMessage* response) {
  if (!api_IsServerUp() || g_resource == nullptr) SYS_FATAL(API_LAUNCHER_FATAL_ENTRY, request->code);
  if (request->code == COAP_CODE_GET) return GetSelection(response);
  if (request->code != COAP_CODE_DELETE) SYS_FATAL(API_LAUNCHER_FATAL_ENTRY, request->code);
  constexpr char kLabel[] = "DeleteSelection";
  char uid[API_LAUNCHER_UID_MAX + 1];
  const uint32_t length = api_LauncherReadUid(request, uid);
  const LauncherRecord* found = length == 0 ? nullptr : api_LauncherFindByUid(uid, length);
  if (found == nullptr) {
    api_SetResponseCode(response, COAP_CODE_BAD_REQUEST, "No active selection", kLabel, __LINE__);
    return COAP_HANDLER_FAILED;
  }
  api_LauncherLock();
  if (!Active() || api_LauncherAt(g_sel.index) != found) {
    api_LauncherUnlock();
    api_SetResponseCode(response, COAP_CODE_BAD_REQUEST, "Requested is not the active selection", kLabel,
                        __LINE__);
    return COAP_HANDLER_FAILED;
  }
  api_LauncherSelectionEnd(true);
  api_LauncherUnlock();
  response->code = API_CODE_DELETED;
  return COAP_HANDLER_DONE;
}

int api_LauncherSelectionNotifier(const CoapObserver*, CoapMessage* response) { return GetSelection(response); }

void api_LauncherSetSelectionResource(CoapResource* resource) { g_resource = resource; }

bool api_LauncherSelectionActive() { return Active(); }

uint16_t api_LauncherSelectedIndex() { return g_sel.index; }

void api_LauncherSelectionTestReset() {
  g_sel = {nullptr, nullptr, kNoIndex, nullptr};
  g_resource = nullptr;
}

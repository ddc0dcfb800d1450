#include "device_api/resources/launcher_registry.h"

#include <cstdio>
#include <cstring>

#include <pb_decode.h>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/resources/launcher_selection.h"
#include "device_api/resources/messaging_address.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint16_t kMsgStatusEvent = 0x1C5C;
constexpr uint8_t kStatusPort = 1;

struct Registry {
  CoapResource* launchers;
  CoapResource* selection;
  LauncherRecord* list[LAUNCHERS_MAX];  // creation order
  uint32_t count;
  uint32_t open_views;
  bool locked;
  SwTimer* sweep;
};
Registry g_reg;

// The last Uri-Path segment of a launcher's path: its uid.
const CoapOption* UidOption(const CoapResource* r) {
  const CoapOption* last = nullptr;
  for (const CoapOption* o = r->path_options; o != nullptr; o = o->next)
    if (o->number == COAP_OPTION_URI_PATH) last = o;
  return last;
}

void SendAvailability(uint32_t code) {
  auto* b = static_cast<uint8_t*>(sys_Calloc(1, 24));
  *reinterpret_cast<TaskMessage*>(b) = {24, kMsgStatusEvent, MSG_KIND_HEAP_BUILT};
  b[8] = b[10] = sys_LocalNodeId();
  b[9] = b[11] = kStatusPort;
  sys_PutBe32(b + 12, API_LAUNCHER_STATUS_CATEGORY);
  sys_PutBe32(b + 16, code);
  sys_SendMessage(TASK_PERS, kMsgStatusEvent, reinterpret_cast<TaskMessage*>(b));
}

// The payload as pb_Launcher: false for none, a name over 14 bytes or a byte
// from 0x80 up. name holds 15 bytes, zero-filled.
bool DecodeName(const CoapMessage* request, char* name) {
  std::memset(name, 0, API_LAUNCHER_NAME_MAX + 1);
  if (request->payload == nullptr || request->payload_length == 0) return false;
  ApiTextBuffer holder = {name, API_LAUNCHER_NAME_MAX};
  pb_Launcher l = pb_Launcher_init_zero;
  l.name.funcs.decode = api_DecodeStringCallback;
  l.name.arg = &holder;
  pb_istream_t in = pb_istream_from_buffer(request->payload, request->payload_length);
  if (pb_decode(&in, &pb_Launcher_msg, &l)) return true;
  std::memset(name, 0, API_LAUNCHER_NAME_MAX + 1);
  return false;
}

void Release(LauncherRecord* r) {
  coap_DeleteResource(r->resource);
  sys_Free(r);
}

LauncherRecord* FindByPath(const CoapMessage* request) {
  for (uint32_t i = 0; i < g_reg.count; ++i)
    if (coap_UriPathEqual(g_reg.list[i]->resource->path_options, request->options)) return g_reg.list[i];
  return nullptr;
}

void SweepCall(void*) { api_LauncherSweep(); }
void SweepTimer() { sys_PostCallNoArgs(TASK_PERS, SweepCall); }

int CreateLauncher(const CoapMessage* request, CoapMessage* response) {
  constexpr char kLabel[] = "CreateLauncher";
  char uid[API_LAUNCHER_UID_MAX + 1];
  const uint32_t uid_length = api_LauncherReadUid(request, uid);
  if (uid_length == 0) return api_Refuse(response, COAP_CODE_BAD_REQUEST, "UID not provided", kLabel, __LINE__);
  char name[API_LAUNCHER_NAME_MAX + 1];
  if (!DecodeName(request, name))
    return api_Refuse(response, COAP_CODE_BAD_REQUEST, "pb_Launcher decoding error", kLabel, __LINE__);
  if (const LauncherRecord* existing = api_LauncherFindByUid(uid, uid_length)) {
    if (!api_LauncherAddLocation(response, existing->resource))
      return api_Refuse(response, COAP_CODE_SERVICE_UNAVAILABLE, "Unable to add location to path", kLabel, __LINE__);
    response->code = API_CODE_CHANGED;
    return COAP_HANDLER_DONE;
  }
  if (g_reg.count >= LAUNCHERS_MAX)
    return api_Refuse(response, COAP_CODE_SERVICE_UNAVAILABLE, "Too many launchers", kLabel, __LINE__);
  if (g_reg.open_views != 0)
    return api_Refuse(response, API_CODE_PRECONDITION_FAILED, "Edition while opened", kLabel, __LINE__);
  char path[API_LAUNCHER_PATH_SIZE];
  const int n = snprintf(path, sizeof path, "%s/%s", API_LAUNCHERS_PATH, uid);
  if (n < 0 || static_cast<uint32_t>(n) >= sizeof path) SYS_FATAL(API_LAUNCHER_FATAL_PATH, n);
  auto* r = static_cast<LauncherRecord*>(sys_Calloc(1, sizeof(LauncherRecord)));
  r->resource = coap_CreateResource(path, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_PUT | COAP_ALLOW_DELETE, 0},
                                    UpdateLauncher, nullptr, 0);
  if (r->resource == nullptr) {
    sys_Free(r);
    return api_Refuse(response, COAP_CODE_SERVICE_UNAVAILABLE, "Failed to Create Resource", kLabel, __LINE__);
  }
  r->refreshed_ms = sys_NowMs();
  std::memcpy(r->name, name, sizeof r->name);
  if (coap_AddLocationOptions(response, path) != COAP_OK) {
    Release(r);
    return api_Refuse(response, COAP_CODE_SERVICE_UNAVAILABLE, "Failed to Add Location", kLabel, __LINE__);
  }
  if (g_reg.count == 0) SendAvailability(0);
  g_reg.list[g_reg.count++] = r;
  response->code = API_CODE_CREATED;
  return COAP_HANDLER_DONE;
}

int RenameLauncher(const CoapMessage* request, CoapMessage* response) {
  constexpr char kLabel[] = "UpdateLauncher";
  LauncherRecord* r = FindByPath(request);
  if (r == nullptr)
    return api_Refuse(response, API_CODE_PRECONDITION_FAILED, "Cannot find instance", kLabel, __LINE__);
  char name[API_LAUNCHER_NAME_MAX + 1];
  if (!DecodeName(request, name))
    return api_Refuse(response, COAP_CODE_BAD_REQUEST, "pb_Launcher decoding error", kLabel, __LINE__);
  r->refreshed_ms = sys_NowMs();  // refreshed even when the edit is refused below
  if (g_reg.open_views != 0)
    return api_Refuse(response, API_CODE_PRECONDITION_FAILED, "Edition while opened", kLabel, __LINE__);
  std::memcpy(r->name, name, sizeof r->name);
  response->code = API_CODE_CHANGED;
  return COAP_HANDLER_DONE;
}

int DeleteLauncher(const CoapMessage* request, CoapMessage* response) {
  constexpr char kLabel[] = "DeleteLauncher";
  LauncherRecord* r = FindByPath(request);
  if (r == nullptr)
    return api_Refuse(response, API_CODE_PRECONDITION_FAILED, "Cannot find instance", kLabel, __LINE__);
  if (g_reg.open_views != 0)
    return api_Refuse(response, API_CODE_PRECONDITION_FAILED, "Edition while opened", kLabel, __LINE__);
  r->refreshed_ms = 0;
  sys_PostCallNoArgs(TASK_PERS, SweepCall);
  response->code = API_CODE_DELETED;
  return COAP_HANDLER_DONE;
}

void EntryChecks(const CoapMessage* request, uint32_t allowed) {
  if (!api_IsServerUp() || g_reg.launchers == nullptr) SYS_FATAL(API_LAUNCHER_FATAL_ENTRY, request->code);
  if (request->code >= 16 || ((1u << request->code) & allowed) == 0)
    SYS_FATAL(API_LAUNCHER_FATAL_ENTRY, request->code);
}

}  // namespace

// ---- Registration ------------------------------------------------------------------------

void api_RegisterLaunchers() {
  api_ModuleNotice("api_RegisterLaunchers");
  if (g_reg.launchers != nullptr || g_reg.selection != nullptr || g_reg.sweep != nullptr)
    SYS_FATAL(API_LAUNCHER_FATAL_REGISTERED, 0);
  g_reg.launchers = coap_CreateResource(API_LAUNCHERS_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_POST, 0},
                                        HandleNewLauncherReq, nullptr, 0);
  if (g_reg.launchers == nullptr) SYS_FATAL(API_LAUNCHER_FATAL_REGISTERED, 1);
  g_reg.selection = coap_CreateResource(API_LAUNCHER_SELECTION_PATH, "",
                                        {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET | COAP_ALLOW_DELETE, 0},
                                        HandleSelectionReq, api_LauncherSelectionNotifier, COAP_REFRESH_INTERVAL_S);
  if (g_reg.selection == nullptr) SYS_FATAL(API_LAUNCHER_FATAL_REGISTERED, 2);
  api_LauncherSetSelectionResource(g_reg.selection);
  if (g_reg.count != 0 || g_reg.open_views != 0 || api_LauncherSelectionActive())
    SYS_FATAL(API_LAUNCHER_FATAL_REGISTERED, 3);
  g_reg.locked = false;
  g_reg.sweep = sys_TimerCreateFn(SweepTimer);
  sys_TimerStart(g_reg.sweep, API_LAUNCHER_SWEEP_MS);
}

// ---- Handlers ----------------------------------------------------------------------------

int HandleNewLauncherReq(const CoapMessage* request, CoapMessage* response) {
  EntryChecks(request, COAP_ALLOW_POST);
  api_LauncherLock();
  const int result = CreateLauncher(request, response);
  api_LauncherUnlock();
  return result;
}

int UpdateLauncher(const CoapMessage* request, CoapMessage* response) {
  EntryChecks(request, COAP_ALLOW_PUT | COAP_ALLOW_DELETE);
  api_LauncherLock();
  const int result =
      request->code == COAP_CODE_PUT ? RenameLauncher(request, response) : DeleteLauncher(request, response);
  api_LauncherUnlock();
  return result;
}

void api_LauncherSweep() {
  if (g_reg.sweep == nullptr || !api_IsServerUp()) return;
  api_LauncherLock();
  const uint32_t before = g_reg.count;
  if (g_reg.open_views == 0) {
    const auto now = static_cast<uint32_t>(sys_NowMs());
    uint32_t kept = 0;
    for (uint32_t i = 0; i < g_reg.count; ++i) {
      LauncherRecord* r = g_reg.list[i];
      if (now - static_cast<uint32_t>(r->refreshed_ms) > API_LAUNCHER_EXPIRY_MS) {
        Release(r);
      } else {
        g_reg.list[kept++] = r;
      }
    }
    g_reg.count = kept;
  }
  if (before != 0 && g_reg.count == 0) SendAvailability(1);
  api_LauncherUnlock();
  sys_TimerStart(g_reg.sweep, API_LAUNCHER_SWEEP_MS);
}

// ---- Shared with the selection -------------------------------------------------------------

LauncherRecord* api_LauncherFindByUid(const char* uid, uint32_t length) {
  for (uint32_t i = 0; i < g_reg.count; ++i) {
    const CoapOption* o = UidOption(g_reg.list[i]->resource);
    if (o != nullptr && o->length == length && (length == 0 || std::memcmp(o->value, uid, length) == 0))
      return g_reg.list[i];
  }
  return nullptr;
}

bool api_LauncherAddLocation(CoapMessage* response, const CoapResource* launcher) {
  const CoapOption* o = UidOption(launcher);
  if (o == nullptr) return false;
  char path[API_LAUNCHER_PATH_SIZE];
  const int n = snprintf(path, sizeof path, "%s/%.*s", API_LAUNCHERS_PATH, static_cast<int>(o->length),
                         reinterpret_cast<const char*>(o->value));
  return n > 0 && static_cast<uint32_t>(n) < sizeof path && coap_AddLocationOptions(response, path) == COAP_OK;
}

uint32_t api_LauncherCount() { return g_reg.count; }
LauncherRecord* api_LauncherAt(uint32_t index) { return index < g_reg.count ? g_reg.list[index] : nullptr; }
uint32_t& api_LauncherOpenViews() { return g_reg.open_views; }

void api_LauncherLock() {
  if (g_reg.locked) SYS_FATAL(API_LAUNCHER_FATAL_LOCK, 1);
  g_reg.locked = true;
}

void api_LauncherUnlock() {
  if (!g_reg.locked) SYS_FATAL(API_LAUNCHER_FATAL_LOCK, 2);
  g_reg.locked = false;
}

bool api_LauncherLocked() { return g_reg.locked; }

uint32_t api_LauncherReadUid(const CoapMessage* request, char* uid) {
  uint16_t length = 0;
  const uint8_t* v = coap_FindQueryValue(request, "uid=", &length);
  uid[0] = 0;
  if (v == nullptr || length == 0 || length > API_LAUNCHER_UID_MAX) return 0;
  for (uint16_t i = 0; i < length; ++i) {
    // These would split the uid into other path segments or a query.
    if (v[i] == '/' || v[i] == '?' || v[i] == ' ' || v[i] == 0) return 0;
  }
  if (length == 9 && std::memcmp(v, "selection", 9) == 0) return 0;  // the selection resource's own path
  std::memcpy(uid, v, length);
  uid[length] = 0;
  return length;
}

// ---- Test support ----------------------------------------------------------------------

// The records and the timers go with the machine's heap.
void api_LaunchersTestReset() {
  g_reg = {};
}

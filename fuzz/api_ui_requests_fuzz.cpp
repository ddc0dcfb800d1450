// Fuzz target of the device API's user-interface resources: GET, PUT, POST
// and DELETE with any query and payload to the comms selectors, launchers,
// launcher selection and notifications (the per-instance paths are those of
// the selector, the first launcher and the first notification alive), and
// the PERS messages those modules and the list service follow (0x1C50..
// 0x1C56, 0x1C6A, 0x1C7F, 0x1C81, 0x1CD9, 0x1D58, 0x1D5A) of any length and
// bytes from any node and port, on a radio started by the real start-up. No
// stop is allowed and no read may pass a message, a query or a payload (the
// sanitizers watch).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/comms_selectors.h"
#include "device_api/resources/launcher_registry.h"
#include "device_api/resources/launcher_selection.h"
#include "device_api/resources/messaging_address.h"
#include "device_api/resources/notifications.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/testkit/machine.h"

namespace {

constexpr uint16_t kUiMessageIds[] = {0x1C50, 0x1C51, 0x1C52, 0x1C53, 0x1C54, 0x1C55, 0x1C56,
                                      0x1C6A, 0x1C7F, 0x1C81, 0x1CD9, 0x1D58, 0x1D5A};

// Path 0: a fixed one; 1 the selector; 2 the first launcher; 3 the first notification.
struct UiTarget {
  const char* path;
  uint8_t dynamic;
  uint32_t method;
};
constexpr UiTarget kUiTargets[] = {
    {"comms/v0", 0, COAP_CODE_GET},          {nullptr, 1, COAP_CODE_GET},
    {nullptr, 1, COAP_CODE_PUT},             {"launchers/v0", 0, COAP_CODE_POST},
    {nullptr, 2, COAP_CODE_PUT},             {nullptr, 2, COAP_CODE_DELETE},
    {"launchers/v0/selection", 0, COAP_CODE_GET}, {"launchers/v0/selection", 0, COAP_CODE_DELETE},
    {"notifications/v0", 0, COAP_CODE_POST}, {nullptr, 3, COAP_CODE_GET},
    {nullptr, 3, COAP_CODE_PUT},             {nullptr, 3, COAP_CODE_DELETE},
};

std::vector<uint8_t> g_ui_bytes;
std::vector<uint8_t> g_ui_query;
const UiTarget* g_ui_target;
bool g_ui_served;
uint32_t g_ui_code;

// PERS: the target's path now (empty when its instance does not exist).
std::string TargetPath(const UiTarget& t) {
  if (t.dynamic == 0) return t.path;
  if (t.dynamic == 1) return api_CommsView().selector != nullptr ? api_CommsView().selector_path : "";
  if (t.dynamic == 2) {
    const LauncherRecord* r = api_LauncherAt(0);
    if (r == nullptr) return "";
    std::string p = API_LAUNCHERS_PATH;
    for (const CoapOption* o = r->resource->path_options; o != nullptr; o = o->next)
      if (o->number == COAP_OPTION_URI_PATH && o->next == nullptr) {
        p.push_back('/');
        if (o->length != 0) p.append(reinterpret_cast<const char*>(o->value), o->length);
      }
    return p;
  }
  const NotificationRecord* n = api_NotificationAt(0);
  if (n == nullptr) return "";
  char p[32];
  snprintf(p, sizeof p, "%s/%x", API_NOTIFICATIONS_PATH, n->number);
  return p;
}

// PERS: the request served by its resource's handler, as the engine does.
void ServeUi(void*) {
  g_ui_served = true;
  g_ui_code = 0;
  const std::string path = TargetPath(*g_ui_target);
  if (path.empty()) return;
  CoapMessage* req = coap_NewMessage(COAP_TYPE_CON, g_ui_target->method, 1, g_ui_bytes.data(),
                                     static_cast<uint16_t>(g_ui_bytes.size()),
                                     static_cast<uint16_t>(std::max<size_t>(64, g_ui_bytes.size())), 0x2A, 1);
  bool built = coap_AddPathOptions(&req->options, path.c_str()) == COAP_OK;
  if (built && !g_ui_query.empty()) {
    built = coap_InsertOption(&req->options, COAP_OPTION_URI_QUERY, g_ui_query.data(),
                              static_cast<uint16_t>(g_ui_query.size())) == COAP_OK;
  }
  CoapResource* r = built ? coap_FindResource(nullptr, req->options) : nullptr;
  if (r != nullptr && (r->attributes.methods & (1u << g_ui_target->method)) != 0) {
    CoapMessage* resp = coap_NewResponse(req, 0, COAP_RESPONSE_BUFFER);
    r->handler(req, resp);
    g_ui_code = resp->code;
    coap_FreeMessage(resp);
  }
  coap_FreeMessage(req);
}

bool AnyShown() {
  for (uint32_t i = 0; i < NOTIFICATIONS_MAX; ++i) {
    const NotificationRecord* n = api_NotificationAt(i);
    if (n != nullptr && n->state == NOTIFICATION_SHOWN) return true;
  }
  return false;
}

// Records: a kind byte (even: a message, odd: a request), a selector byte,
// u16 length (mod 400), that many bytes (cut to what is left). A message's
// bytes follow its 8-byte head, so they carry the sender's node and port
// first; a request's first byte gives its query's length (low six bits).
void RunUiRequests(const uint8_t* data, size_t size) {
  try {
    if (!api_IsServerUp()) {
      fz::Finding("api_ui_requests", "start", "the device API did not start");
      return;
    }
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
      const uint8_t kind = byte();
      const uint8_t selector = byte();
      const uint16_t word = static_cast<uint16_t>(byte() << 8 | byte());
      const size_t length = std::min<size_t>(word % 400, size - at);
      const uint8_t* bytes = data + at;
      at += length;
      if ((kind & 1) == 0) {
        std::vector<uint8_t> m(8 + length);
        *reinterpret_cast<TaskMessage*>(m.data()) = {
            static_cast<uint16_t>(m.size()), kUiMessageIds[selector % std::size(kUiMessageIds)], MSG_KIND_PLAIN};
        std::copy(bytes, bytes + length, m.begin() + 8);
        sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m.data()));
        tk::RunFor(100);
      } else {
        g_ui_target = &kUiTargets[selector % std::size(kUiTargets)];
        const size_t query = length > 0 ? std::min<size_t>(bytes[0] & 0x3F, length - 1) : 0;
        g_ui_query.assign(bytes + (length > 0 ? 1 : 0), bytes + (length > 0 ? 1 : 0) + query);
        g_ui_bytes.assign(bytes + std::min<size_t>(length, 1 + query), bytes + length);
        g_ui_served = false;
        sys_PostCallNoArgs(TASK_PERS, ServeUi);
        tk::RunFor(100);
        if (!g_ui_served) fz::Finding("api_ui_requests", "requests", "the PERS task did not serve");
        if (g_ui_target->dynamic == 1 && g_ui_target->method == COAP_CODE_GET && !g_ui_query.empty() &&
            g_ui_code == COAP_CODE_CONTENT) {
          fz::Reach("api: comms block read");
        }
        if (g_ui_target->method == COAP_CODE_POST && g_ui_target->path[0] == 'l' && g_ui_code == API_CODE_CREATED)
          fz::Reach("api: launcher registered");
      }
      if (api_CommsView().selector != nullptr) fz::Reach("api: comms selector created");
      if (api_LauncherSelectedIndex() != 0xFFFF) fz::Reach("api: launcher selected");
      if (AnyShown()) fz::Reach("api: notification shown");
    }
    tk::RunFor(200);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("api_ui_requests", "requests", stop);
  }
}

}  // namespace

int kr_FuzzApiUiRequests(const uint8_t* data, size_t size) {
  fz::RunOnCopy("api_ui_requests", fz::kRadioRunning, RunUiRequests, data, size);
  return 0;
}

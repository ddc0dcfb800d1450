#include "device_api/resources/notifications.h"

#include <cstdio>
#include <cstring>

#include <pb_decode.h>
#include <pb_encode.h>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/resources/messaging_address.h"
#include "platform/hal/hal.h"

static_assert(pb_NotificationStatus_size <= 8, "the status is encoded into an 8-byte buffer");

namespace {

constexpr uint32_t kTypes = 6;
constexpr uint8_t kDisplayKind[kTypes] = {5, 2, 3, 1, 0, 4};
constexpr uint32_t kShortText = 14, kLongText = 44;
constexpr uint32_t kPreconditionFailed = 140;  // 4.12

struct Notifications {
  CoapResource* service;
  NotificationRecord* list[NOTIFICATIONS_MAX];  // creation order
  uint32_t count;
  uint8_t path_counter;
  uint32_t last_handle;
  SwTimer* sweep;
};
Notifications g_notes;

NotificationRecord* FindByHandle(uint32_t handle) {
  for (uint32_t i = 0; i < g_notes.count; ++i)
    if (g_notes.list[i]->handle == handle) return g_notes.list[i];
  return nullptr;
}

NotificationRecord* FindByPath(const CoapOption* options) {
  for (uint32_t i = 0; i < g_notes.count; ++i)
    if (coap_UriPathEqual(g_notes.list[i]->resource->path_options, options)) return g_notes.list[i];
  return nullptr;
}

bool NumberInUse(uint8_t number) {
  for (uint32_t i = 0; i < g_notes.count; ++i)
    if (g_notes.list[i]->number == number) return true;
  return false;
}

// The next handle: never 0, never one of a live notification.
uint32_t NextHandle() {
  do {
    ++g_notes.last_handle;
  } while (g_notes.last_handle == 0 || FindByHandle(g_notes.last_handle) != nullptr);
  return g_notes.last_handle;
}

// The next path number not in use (at most 5 are).
uint8_t NextNumber() {
  uint8_t n = g_notes.path_counter++;
  while (NumberInUse(n)) n = g_notes.path_counter++;
  return n;
}

void Changed(CoapResource* resource) {
  const CoapResult r = coap_ResourceChanged(resource);
  if (r != COAP_OK) SYS_FATAL(API_NOTIFICATION_FATAL_CHANGED, r);
  api_KickEngine();
}

void Address(uint8_t* b) {
  b[8] = b[10] = sys_LocalNodeId();
  b[9] = b[11] = API_NOTIFICATION_PORT;
}

void SendShow(const NotificationRecord* r) {
  auto* b = static_cast<uint8_t*>(sys_Malloc(API_NOTIFICATION_SHOW_BYTES));
  std::memcpy(b, r->show, API_NOTIFICATION_SHOW_BYTES);
  reinterpret_cast<TaskMessage*>(b)->kind = MSG_KIND_HEAP_BUILT;
  sys_SendMessage(TASK_PERS, API_MSG_NOTIFICATION_SHOW, reinterpret_cast<TaskMessage*>(b));
}

void SendCancel(uint32_t handle) {
  auto* b = static_cast<uint8_t*>(sys_Calloc(1, 20));
  *reinterpret_cast<TaskMessage*>(b) = {20, API_MSG_NOTIFICATION_CANCEL, MSG_KIND_HEAP_BUILT};
  Address(b);
  sys_PutBe32(b + 12, handle);
  sys_SendMessage(TASK_PERS, API_MSG_NOTIFICATION_CANCEL, reinterpret_cast<TaskMessage*>(b));
}

void Release(NotificationRecord* r) {
  coap_DeleteResource(r->resource);
  sys_Free(r);
}

// The request into the show message's text fields and flags; false for no
// payload, a bad encoding or a type without a display kind.
bool DecodeRequest(const CoapMessage* request, uint8_t* show) {
  if (request->payload == nullptr || request->payload_length == 0) return false;
  ApiTextBuffer texts[4] = {{reinterpret_cast<char*>(show + 20), kShortText},
                            {reinterpret_cast<char*>(show + 36), kLongText},
                            {reinterpret_cast<char*>(show + 82), kShortText},
                            {reinterpret_cast<char*>(show + 98), kShortText}};
  pb_NotificationRequest q = pb_NotificationRequest_init_zero;
  pb_callback_t* fields[4] = {&q.title, &q.text, &q.option1, &q.option2};
  for (int i = 0; i < 4; ++i) {
    fields[i]->funcs.decode = api_DecodeStringCallback;
    fields[i]->arg = &texts[i];
  }
  pb_istream_t in = pb_istream_from_buffer(request->payload, request->payload_length);
  if (!pb_decode(&in, &pb_NotificationRequest_msg, &q)) return false;
  if (q.has_type && q.type >= kTypes) return false;  // no display kind for it
  show[35] = static_cast<uint8_t>(texts[0].capacity);
  show[81] = static_cast<uint8_t>(texts[1].capacity);
  show[97] = static_cast<uint8_t>(texts[2].capacity);
  show[113] = static_cast<uint8_t>(texts[3].capacity);
  sys_PutBe32(show + 16, kDisplayKind[q.has_type ? q.type : 0]);
  show[114] = q.showWhenBusy ? 1 : 0;
  show[115] = q.style ? 1 : 0;
  show[116] = q.alert ? 1 : 0;
  return true;
}

void SweepCall(void*) { api_NotificationSweep(); }
void SweepTimer() { sys_PostCallNoArgs(TASK_PERS, SweepCall); }
void EventCall(void* a) { api_NotificationOnEvent(static_cast<const uint8_t*>(a)); }
void CancelAckCall(void* a) { api_NotificationOnCancelAck(static_cast<const uint8_t*>(a)); }

// An answer of the user interface for one of ours: a live handle, addressed
// to this node's port 1.
NotificationRecord* AnswerRecord(const uint8_t* m) {
  if (m[8] != sys_LocalNodeId() || m[9] != API_NOTIFICATION_PORT) return nullptr;
  return FindByHandle(sys_GetBe32(m + 12));
}

}  // namespace

void api_RegisterNotifications() {
  api_ModuleNotice("api_RegisterNotifications");
  if (g_notes.service != nullptr || g_notes.sweep != nullptr) SYS_FATAL(API_NOTIFICATION_FATAL_REGISTERED, 0);
  g_notes = {};
  g_notes.service = coap_CreateResource(API_NOTIFICATIONS_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_POST, 0},
                                        HandleNewReq, nullptr, 0);
  if (g_notes.service == nullptr) SYS_FATAL(API_NOTIFICATION_FATAL_REGISTERED, 1);
  g_notes.sweep = sys_TimerCreateFn(SweepTimer);
  sys_TimerStart(g_notes.sweep, API_NOTIFICATION_SWEEP_MS);
}

void api_NotificationPersHook(TaskMessage* m) {
  api_ModuleNotice("api_NotificationPersHook");
  if (m->id == API_MSG_NOTIFICATION_EVENT) {
    api_PostMessageCopy(m, 20, EventCall);
  } else if (m->id == API_MSG_NOTIFICATION_CANCEL_ACK) {
    api_PostMessageCopy(m, 24, CancelAckCall);
  }
}

int HandleNewReq(const CoapMessage* request, CoapMessage* response) {
  constexpr char kLabel[] = "HandleNewReq";
  if (!api_IsServerUp() || g_notes.service == nullptr) SYS_FATAL(API_NOTIFICATION_FATAL_ENTRY, request->code);
  if (g_notes.count >= NOTIFICATIONS_MAX)
    return api_Refuse(response, COAP_CODE_SERVICE_UNAVAILABLE, "Notification max reached", kLabel, __LINE__);
  auto* r = static_cast<NotificationRecord*>(sys_Calloc(1, sizeof(NotificationRecord)));
  if (!DecodeRequest(request, r->show)) {
    sys_Free(r);
    return api_Refuse(response, COAP_CODE_BAD_REQUEST, "Unable to parse notification from data", kLabel, __LINE__);
  }
  r->handle = NextHandle();
  *reinterpret_cast<TaskMessage*>(r->show) = {static_cast<uint16_t>(API_NOTIFICATION_SHOW_BYTES),
                                              API_MSG_NOTIFICATION_SHOW, 0};
  Address(r->show);
  sys_PutBe32(r->show + 12, r->handle);
  r->number = NextNumber();
  char path[32];
  snprintf(path, sizeof path, "%s/%hhx", API_NOTIFICATIONS_PATH, r->number);
  r->state = NOTIFICATION_CREATED;
  r->refreshed_ms = sys_NowMs();
  r->resource = coap_CreateResource(path, "",
                                    {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET | COAP_ALLOW_PUT | COAP_ALLOW_DELETE, 0},
                                    PutInstance, api_NotificationNotifier, COAP_REFRESH_INTERVAL_S);
  if (r->resource == nullptr) {
    sys_Free(r);
    return api_Refuse(response, COAP_CODE_SERVICE_UNAVAILABLE, "Unable to create resource for notification (oom)", kLabel,
                  __LINE__);
  }
  if (coap_AddLocationOptions(response, path) != COAP_OK) {
    Release(r);
    return api_Refuse(response, COAP_CODE_BAD_REQUEST, "Unable to add location to msg", kLabel, __LINE__);
  }
  g_notes.list[g_notes.count++] = r;
  response->code = API_CODE_CREATED;
  return COAP_HANDLER_DONE;
}

int PutInstance(const CoapMessage* request, CoapMessage* response) {
  constexpr char kLabel[] = "PutInstance";
  if (!api_IsServerUp() || g_notes.service == nullptr) SYS_FATAL(API_NOTIFICATION_FATAL_ENTRY, request->code);
  NotificationRecord* r = FindByPath(request->options);
  if (r == nullptr) return api_Refuse(response, COAP_CODE_NOT_FOUND, "Cannot find instance", kLabel, __LINE__);
  if (request->code == COAP_CODE_GET) return GetInstance(r, request, response);
  if (request->code == COAP_CODE_DELETE) {
    r->refreshed_ms = 0;
    sys_PostCallNoArgs(TASK_PERS, SweepCall);
    response->code = API_CODE_DELETED;
    return COAP_HANDLER_DONE;
  }
  r->refreshed_ms = sys_NowMs();
  switch (r->state) {
    case NOTIFICATION_CREATED:
      r->state = NOTIFICATION_PENDING;
      r->put_waiting = 1;
      r->put_message_id = request->message_id;
      SendShow(r);
      return COAP_HANDLER_NOT_READY;
    case NOTIFICATION_PENDING:
      return COAP_HANDLER_NOT_READY;
    case NOTIFICATION_SHOWN:
      r->put_waiting = 0;
      response->code = API_CODE_CHANGED;
      return COAP_HANDLER_DONE;
    case NOTIFICATION_CLOSED:
      if (r->put_waiting != 0 && r->put_message_id == request->message_id) {
        // Shown, and closed again before this PUT's answer went out.
        r->put_waiting = 0;
        response->code = API_CODE_CHANGED;
        return COAP_HANDLER_DONE;
      }
      return api_Refuse(response, COAP_CODE_BAD_REQUEST, "Notification closed", kLabel, __LINE__);
    default:
      r->put_waiting = 0;
      r->state = NOTIFICATION_CREATED;
      return api_Refuse(response, kPreconditionFailed, "Notification failed", kLabel, __LINE__);
  }
}

int GetInstance(const NotificationRecord* r, const CoapMessage* request, CoapMessage* response) {
  if (r->state == NOTIFICATION_PENDING) return COAP_HANDLER_NOT_READY;
  pb_NotificationStatus s = pb_NotificationStatus_init_zero;
  s.has_open = true;
  s.open = r->state == NOTIFICATION_SHOWN;
  s.has_result = r->state == NOTIFICATION_CLOSED;
  s.result = r->result;
  uint8_t buffer[8];
  pb_ostream_t out = pb_ostream_from_buffer(buffer, sizeof buffer);
  if (!pb_encode(&out, &pb_NotificationStatus_msg, &s)) {
    log_Error(API_LOG_ENCODING, HAL_HERE(), 2, __LINE__);
    return api_Refuse(response, COAP_CODE_INTERNAL_ERROR, "pb_NotificationStatus encoding error", "GetInstance", __LINE__);
  }
  return api_SetPayload(request, response, buffer, static_cast<uint32_t>(out.bytes_written), "GetInstance", __LINE__)
             ? COAP_HANDLER_DONE
             : COAP_HANDLER_FAILED;
}

int api_NotificationNotifier(const CoapObserver* observer, CoapMessage* response) {
  const NotificationRecord* r = FindByPath(observer->options);
  if (r == nullptr) return api_Refuse(response, COAP_CODE_NOT_FOUND, "Cannot find instance", "GetInstance", __LINE__);
  return GetInstance(r, nullptr, response);
}

void api_NotificationOnEvent(const uint8_t* m) {
  NotificationRecord* r = AnswerRecord(m);
  if (r == nullptr) return;
  const uint32_t event = sys_GetBe32(m + 16);
  if (r->state == NOTIFICATION_PENDING && event == 1) {
    r->state = NOTIFICATION_SHOWN;
  } else if (r->state == NOTIFICATION_PENDING && event == 0) {
    r->state = NOTIFICATION_FAILED;
  } else if (r->state == NOTIFICATION_SHOWN && event >= 2 && event <= 4) {
    r->state = NOTIFICATION_CLOSED;
    r->result = event - 2;
  } else {
    log_Error(API_LOG_NOTIFICATION_ANSWER, HAL_HERE(), r->handle, r->state << 8 | (event & 0xFF));
    return;
  }
  Changed(r->resource);
}

void api_NotificationOnCancelAck(const uint8_t* m) {
  NotificationRecord* r = AnswerRecord(m);
  if (r == nullptr) return;
  const uint32_t value = sys_GetBe32(m + 16);
  const uint32_t outcome = sys_GetBe32(m + 20);
  if (value != 0 || outcome > 2) {
    log_Error(API_LOG_NOTIFICATION_ANSWER, HAL_HERE(), r->handle, r->state << 8 | (outcome & 0xFF));
    return;
  }
  // Not on the display: the user interface ignores a show while a screen
  // other than the home screen has focus, so a pending one was never taken.
  // That counts as its refusal: the next PUT answers 4.12 and the one after
  // sends it again, and the sweep removes it once its owner stops refreshing.
  if (r->state == NOTIFICATION_PENDING && outcome == 2) {
    r->state = NOTIFICATION_FAILED;
    Changed(r->resource);
  } else if (r->state == NOTIFICATION_SHOWN && outcome == 2) {
    // Shown, but the home screen has focus: the prompt is gone without its
    // closing event (its dialog was never made). A PUT must not go on
    // answering 2.04 for a prompt that is not on the glass.
    r->state = NOTIFICATION_CLOSED;
    r->result = 0;
    Changed(r->resource);
  }
}

void api_NotificationSweep() {
  if (g_notes.sweep == nullptr || !api_IsServerUp()) return;
  const auto now = static_cast<uint32_t>(sys_NowMs());
  for (uint32_t i = 0; i < g_notes.count; ++i) {
    const NotificationRecord* r = g_notes.list[i];
    const bool on_display = r->state == NOTIFICATION_PENDING || r->state == NOTIFICATION_SHOWN;
    if (on_display && now - static_cast<uint32_t>(r->refreshed_ms) > API_NOTIFICATION_EXPIRY_MS)
      SendCancel(r->handle);
  }
  uint32_t kept = 0;
  for (uint32_t i = 0; i < g_notes.count; ++i) {
    NotificationRecord* r = g_notes.list[i];
    const bool ended = r->state == NOTIFICATION_CREATED || r->state == NOTIFICATION_CLOSED ||
                       r->state == NOTIFICATION_FAILED;
    if (ended && now - static_cast<uint32_t>(r->refreshed_ms) > API_NOTIFICATION_EXPIRY_MS) {
      Release(r);
    } else {
      g_notes.list[kept++] = r;
    }
  }
  g_notes.count = kept;
  sys_TimerStart(g_notes.sweep, API_NOTIFICATION_SWEEP_MS);
}

uint32_t api_NotificationCount() { return g_notes.count; }
const NotificationRecord* api_NotificationAt(uint32_t index) {
  return index < g_notes.count ? g_notes.list[index] : nullptr;
}

// The records and the timer go with the machine's heap.
void api_NotificationsTestReset() { g_notes = {}; }

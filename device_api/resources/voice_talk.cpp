#include "device_api/resources/voice_talk.h"

#include <pb_encode.h>

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/resources/messaging_address.h"
#include "device_api/resources/voice_messages.h"
#include "device_api/resources/voice_sessions.h"
#include "platform/hal/hal.h"

namespace {

enum : long { kLineRefresh = 30, kLineEncoding = 40, kLinePayload = 41 };
constexpr uint32_t kTalkBuffer = 2;  // tag and one byte: states 1..4
constexpr uint32_t kPttSourceAction = 3;
constexpr uint16_t kPttSourceApi = 1;
constexpr uint32_t kPttPressed = 0;
constexpr uint32_t kPttReleased = 1;
constexpr uint32_t kPttFromApi = 1;

struct TalkResources {
  TalkModule m;
  SwTimer* wait;
  SwStartCount starts;
  CoapResource* talk;
  CoapResource* intent;
};
TalkResources g_talk;

TalkModule& M() { return g_talk.m; }

void Checks(const CoapResource* resource) {
  if (!api_IsServerUp() || resource == nullptr) SYS_FATAL(API_TALK_FATAL_ENTRY, 0);
}

CoapResult Refresh() {
  if (api_TalkState() == API_TALK_WAITING) {
    if (g_talk.wait == nullptr) {
      const uint32_t count = sys_StartCountBump(&g_talk.starts);
      g_talk.wait = sys_TimerCreateArg(api_TalkTimerExpired, count);
      sys_TimerStart(g_talk.wait, API_TALK_WAIT_MS);
    }
  } else if (g_talk.wait != nullptr) {
    sys_StartCountBump(&g_talk.starts);
    sys_TimerDelete(&g_talk.wait);
  }
  if (g_talk.talk == nullptr) SYS_FATAL(API_TALK_FATAL_ENTRY, 1);
  const CoapResult r = coap_ResourceChanged(g_talk.talk);
  api_KickEngine();
  return r;
}

void RefreshLogged(uint32_t which) {
  const CoapResult r = Refresh();
  if (r != COAP_OK) log_Error(API_LOG_TALK_REFRESH, HAL_HERE(), r, which);
}

// The radio ends the intent.
CoapResult End() {
  M().intent = 0;
  M().ended = 1;
  api_TalkSendPtt(false);
  return Refresh();
}

void EndLogged(uint32_t which) {
  const CoapResult r = End();
  if (r != COAP_OK) log_Error(API_LOG_TALK_REFRESH, HAL_HERE(), r, which);
}

int GetTalk(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "GetTalk";
  pb_TalkStatus status = pb_TalkStatus_init_zero;
  status.has_state = true;
  status.state = api_TalkState();
  uint8_t buffer[kTalkBuffer];
  pb_ostream_t out = pb_ostream_from_buffer(buffer, sizeof buffer);
  if (!pb_encode(&out, pb_TalkStatus_fields, &status)) {
    log_Error(API_LOG_TALK_ENCODING, HAL_HERE(), status.state, 0);
    return api_Refuse(response, COAP_CODE_INTERNAL_ERROR, "pb_TalkStatus encoding error", kFunction, kLineEncoding);
  }
  const bool set = api_SetPayload(request, response, buffer, static_cast<uint32_t>(out.bytes_written), kFunction,
                                  kLinePayload);
  return set ? COAP_HANDLER_DONE : COAP_HANDLER_FAILED;
}

// ---- Deferred message handlers (copies, head included) ----

void OnRequestResult(void* args) {
  if (M().intent == 0) return;
  const CoapResult r = sys_GetBe32(static_cast<const uint8_t*>(args) + 12) != 0 ? End() : Refresh();
  if (r != COAP_OK) SYS_FATAL(API_TALK_FATAL_REFRESH, r);
}

void OnDialResult(void* args) {
  if (M().intent == 0) return;
  const uint32_t result = sys_GetBe32(static_cast<const uint8_t*>(args) + 16);
  const bool refused = result <= 2 || result == 10 || result == 12 || result == 13;
  if (M().connect_required != 0 && refused) {
    EndLogged(API_MSG_VOICE_DIAL_RESULT);
  } else {
    RefreshLogged(API_MSG_VOICE_DIAL_RESULT);
  }
}

void OnTxEnded(void* args) {
  if (M().intent == 0) return;
  if (sys_GetBe32(static_cast<const uint8_t*>(args) + 24) == 1) {
    EndLogged(API_MSG_VOICE_TX_ENDED);
  } else {
    RefreshLogged(API_MSG_VOICE_TX_ENDED);
  }
}

void OnTxActivity(void* args) {
  const uint32_t v = sys_GetBe32(static_cast<const uint8_t*>(args) + 16);
  if (v == 1) {
    M().transmitting = 1;
  } else if (v == 0 || v == 2) {
    M().transmitting = 0;
  }
  if (M().intent == 0) return;
  if (v == 2) {
    EndLogged(API_MSG_VOICE_TX_ACTIVITY);
  } else {
    RefreshLogged(API_MSG_VOICE_TX_ACTIVITY);
  }
}

void OnCallSession(void* args) {
  if (M().intent == 0) return;
  M().call_session = sys_GetBe32(static_cast<const uint8_t*>(args) + 12);
  RefreshLogged(API_MSG_VOICE_CALL_SESSION);
}

void OnTimeoutCall(void* args) { api_TalkOnTimeout(sys_ValueOf<uint32_t>(args)); }

constexpr ApiMessageHook kTalkHooks[] = {
    {API_MSG_VOICE_REQUEST_RESULT, API_VOICE_REQUEST_RESULT_BYTES, OnRequestResult},
    {API_MSG_VOICE_DIAL_RESULT, API_VOICE_DIAL_RESULT_BYTES, OnDialResult},
    {API_MSG_VOICE_TX_ENDED, API_VOICE_TX_ENDED_BYTES, OnTxEnded},
    {API_MSG_VOICE_TX_ACTIVITY, API_VOICE_TX_ACTIVITY_BYTES, OnTxActivity},
    {API_MSG_VOICE_CALL_SESSION, API_VOICE_CALL_SESSION_BYTES, OnCallSession},
};

}  // namespace

void api_RegisterTalk() {
  if (g_talk.talk != nullptr || g_talk.intent != nullptr) SYS_FATAL(API_TALK_FATAL_REGISTERED, 0);
  if (g_talk.wait != nullptr) SYS_FATAL(API_TALK_FATAL_REGISTERED, 3);
  g_talk.talk = coap_CreateResource(API_TALK_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET, 0},
                                    api_HandleTalkGet, api_TalkNotifier, API_VOICE_REFRESH_S);
  if (g_talk.talk == nullptr) SYS_FATAL(API_TALK_FATAL_REGISTERED, 1);
  g_talk.intent = coap_CreateResource(API_TALK_INTENT_PATH, "",
                                      {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_PUT | COAP_ALLOW_DELETE, 0},
                                      HandleIntentReq, nullptr, 0);
  if (g_talk.intent == nullptr) SYS_FATAL(API_TALK_FATAL_REGISTERED, 2);
}

void api_TalkOnPersMessage(TaskMessage* m) {
  if (m->id == API_MSG_VOICE_CONNECT_MODE) {
    // Handled at once: only its first word, read within the message.
    uint8_t word[4] = {};
    if (m->size >= 16) std::memcpy(word, reinterpret_cast<const uint8_t*>(m) + 12, sizeof word);
    M().connect_required = sys_GetBe32(word) == 1 ? 1 : 0;
    return;
  }
  api_PostHookedCopy(m, kTalkHooks);
}

uint32_t api_TalkState() {
  const TalkModule& m = M();
  if (m.ended != 0) return API_TALK_ENDED;
  if (m.intent == 0) return API_TALK_NONE;
  if (m.transmitting == 0 || m.call_session != 1) return API_TALK_WAITING;
  if (m.connect_required == 0 || m.connected != 0) return API_TALK_TALKING;
  return API_TALK_WAITING;
}

int HandleIntentReq(const CoapMessage* request, CoapMessage* response) {
  Checks(g_talk.intent);
  if (request->code == COAP_CODE_PUT) {
    if (M().intent != 0) {
      response->code = API_CODE_CHANGED;
    } else {
      M().intent = 1;
      M().ended = 0;
      response->code = API_CODE_CREATED;
      api_TalkSendPtt(true);
    }
  } else if (request->code == COAP_CODE_DELETE) {
    M().intent = 0;
    M().ended = 0;
    response->code = API_CODE_DELETED;
    api_TalkSendPtt(false);
  } else {
    SYS_FATAL(API_TALK_FATAL_ENTRY, request->code);
  }
  const CoapResult r = Refresh();
  if (r == COAP_OK) return COAP_HANDLER_DONE;
  log_Error(API_LOG_TALK_REFRESH, HAL_HERE(), r, 0);
  return api_Refuse(response, COAP_CODE_INTERNAL_ERROR, "Refresh status error", "HandleIntentReq", kLineRefresh);
}

int api_HandleTalkGet(const CoapMessage* request, CoapMessage* response) {
  Checks(g_talk.talk);
  if (request->code != COAP_CODE_GET) SYS_FATAL(API_TALK_FATAL_ENTRY, request->code);
  return GetTalk(request, response);
}

int api_TalkNotifier(const CoapObserver*, CoapMessage* response) {
  Checks(g_talk.talk);
  return GetTalk(nullptr, response);
}

void api_TalkOnConnected() {
  Checks(g_talk.talk);
  M().connected = 1;
  if (M().intent != 0 && M().connect_required != 0) RefreshLogged(1);
}

void api_TalkOnSessionEnded() {
  Checks(g_talk.talk);
  M().connected = 0;
  if (M().intent != 0 && M().connect_required != 0) EndLogged(2);
}

void api_TalkTimerExpired(uint32_t* count) { sys_PostValue(TASK_PERS, OnTimeoutCall, *count); }

void api_TalkOnTimeout(uint32_t count) {
  if (!api_IsServerUp()) SYS_FATAL(API_TALK_FATAL_ENTRY, 2);
  // An expiry of an earlier wait (its timer deleted, a new one made) is stale.
  if (!sys_StartCountCurrent(&g_talk.starts, count) || g_talk.wait == nullptr) return;
  EndLogged(3);
}

void api_TalkSendPtt(bool pressed) {
  alignas(8) uint8_t m[API_VOICE_PTT_BYTES];
  api_VoiceHead(m, API_VOICE_PTT_BYTES, API_MSG_VOICE_PTT_SOURCE);
  msg_UiOptionPut(m, kPttSourceAction, kPttSourceApi);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
  api_VoiceHead(m, API_VOICE_PTT_BYTES, API_MSG_VOICE_PTT);
  io_HeldInputPut(m, pressed ? kPttPressed : kPttReleased, kPttFromApi);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

TalkModule api_TalkView() { return M(); }
bool api_TalkWaitTimerExists() { return g_talk.wait != nullptr; }
uint32_t api_TalkStartCount() { return sys_StartCountNow(&g_talk.starts); }
void api_TalkTestReset() { g_talk = {}; }

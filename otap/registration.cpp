#include "otap/registration.h"

#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/random.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "otap/activation.h"
#include "otap/db_update.h"
#include "otap/incoming_transfers.h"
#include "otap/otap_entity.h"
#include "otap/otap_log.h"
#include "otap/otap_pdu.h"
#include "otap/registration_test_hooks.h"
#include "otap/outgoing_transfers.h"
#include "otap/pdu_transport.h"
#include "platform/hal/hal.h"

namespace {

struct Registration {
  uint8_t registered;
  uint32_t entity_id;
  const OtapEndpoint* server;
  Datagram* request;
  uint32_t first_delay_ms;
  uint32_t window_ms;
  uint8_t retries_left;
  uint8_t max_retries;
  uint32_t period_ms;
  uint32_t base_window_ms;
  SwTimer* timer;
  SwStartCount starts;
};
Registration g_reg;
uint8_t g_sequence = 255;
OtapRegisteredFn g_observer;

void RetryExpired(void* args) {
  if (!sys_StartCountCurrent(&g_reg.starts, sys_ValueOf<uint32_t>(args))) return;
  otap_RegistrationRetry();
}
void RetryTimer() { sys_PostValue(TASK_FS_CLIENT, RetryExpired, sys_StartCountNow(&g_reg.starts)); }

void RetryNow(void*) { otap_RegistrationRetry(); }

void StartTimer(uint32_t ms) {
  sys_StartCountBump(&g_reg.starts);
  sys_TimerStart(g_reg.timer, ms);
}

void SetRegistered(uint8_t registered) {
  const bool became = registered != 0 && g_reg.registered == 0;
  g_reg.registered = registered;
  if (became && g_reg.server != nullptr && g_observer != nullptr) g_observer(g_reg.entity_id, g_reg.server);
}

void ResetRound() {
  g_reg.first_delay_ms = 0;
  g_reg.retries_left = g_reg.max_retries;
  g_reg.window_ms = g_reg.base_window_ms;
}

}  // namespace

void otap_RegistrationStart(uint32_t entity_id, uint32_t base_window_ms, uint32_t period_ms, uint8_t max_retries,
                            uint8_t required) {
  const bool bad = entity_id == 0xFFFFFFFFu || base_window_ms == 0;
  if (bad) log_Error(OTAP_LOG_REG_ARGUMENT, HAL_CALLER(), entity_id, base_window_ms);
  g_reg.entity_id = entity_id;
  if (entity_id == 0 || required != 1) {
    SetRegistered(1);
    otap_RegistrationChanged();
    return;
  }
  SetRegistered(0);
  otap_RegistrationChanged();
  if (bad) return;
  g_reg.period_ms = period_ms;
  g_reg.base_window_ms = base_window_ms;
  g_reg.max_retries = max_retries;
  if (g_reg.timer == nullptr) g_reg.timer = sys_TimerCreateFn(RetryTimer);
  g_reg.server = otap_EndpointPrimary(0);
  if (g_reg.server == nullptr) {
    log_Error(OTAP_LOG_REG_NO_SERVER, HAL_CALLER(), entity_id, 0);
    return;
  }
  if (g_reg.request == nullptr) {
    g_reg.request = otap_DatagramCreate(OTAP_REGISTER_COMMAND);
    if (g_reg.request == nullptr || otap_DatagramPayloadLength(g_reg.request) < 4) {
      otap_DatagramFree(g_reg.request);
      g_reg.request = nullptr;
      log_Error(OTAP_LOG_REG_NO_REQUEST, HAL_CALLER(), entity_id, 0);
      return;
    }
    otap_DatagramSetT(g_reg.request, 0);
    otap_DatagramSetR(g_reg.request, true);
    otap_DatagramSetTime(g_reg.request, 0);
    otap_DatagramSetEntity(g_reg.request, entity_id);
  }
  otap_Log(1, "Starting registration of entity %08X with server at %s", static_cast<unsigned>(entity_id),
           otap_FormatEndpoint(g_reg.server));
  g_reg.window_ms = g_reg.first_delay_ms != 0 ? g_reg.first_delay_ms : base_window_ms;
  g_reg.retries_left = max_retries;
  StartTimer(1 + sys_Random(g_reg.window_ms - 1));
}

void otap_RegistrationRetry() {
  if (g_reg.request == nullptr || g_reg.server == nullptr || g_reg.timer == nullptr) return;
  SetRegistered(0);
  otap_RegistrationChanged();
  otap_DatagramSetNs(g_reg.request, otap_NextSequenceNumber());
  otap_Log(0, "Re-attempting registration");
  if (otap_PduSend(g_reg.server, otap_DatagramPdu(g_reg.request), nullptr) == 0) {
    StartTimer(2000);
    return;
  }
  if (g_reg.window_ms < g_reg.period_ms / 2) {
    g_reg.window_ms *= 2;
  } else if (g_reg.period_ms != 0) {
    g_reg.window_ms = g_reg.period_ms;
  } else {
    g_reg.window_ms *= 2;
  }
  if (g_reg.retries_left != 0) --g_reg.retries_left;
  if (g_reg.max_retries == 0 || g_reg.retries_left != 0) {
    StartTimer(2000 + sys_Random(g_reg.window_ms - 1));
    return;
  }
  g_reg.retries_left = g_reg.max_retries;
  g_reg.window_ms = g_reg.base_window_ms;
  g_reg.first_delay_ms = 0;
  StartTimer(g_reg.period_ms + 2000 + sys_Random(g_reg.base_window_ms - 1));
}

void otap_OnRegistrationResponse(const OtapEndpoint* endpoint, const Datagram* datagram) {
  if (endpoint == nullptr || g_reg.server == nullptr) return;
  if (endpoint->address != g_reg.server->address || endpoint->port != g_reg.server->port) return;
  if (datagram == nullptr) {
    log_Error(OTAP_LOG_REG_NULL, HAL_CALLER(), 0, 0);
    return;
  }
  if (otap_DatagramType(datagram) == OTAP_REGISTER_RESPONSE) {
    ResetRound();
    otap_Log(1, "Registration response from server at %s", otap_FormatEndpoint(g_reg.server));
    if (g_reg.timer != nullptr) {
      if (g_reg.period_ms != 0) {
        StartTimer(g_reg.period_ms);
      } else {
        sys_StartCountBump(&g_reg.starts);
        (void)sys_TimerStop(g_reg.timer);
      }
    }
    SetRegistered(otap_DatagramRegistered(datagram) ? 1 : 0);
    otap_RegistrationChanged();
    return;
  }
  if (g_reg.registered == 0 && g_reg.timer != nullptr && sys_TimerIsValid(g_reg.timer)) {
    ResetRound();
    sys_PostCallNoArgs(TASK_FS_CLIENT, RetryNow);
  }
}

uint8_t otap_IsRegistered() { return g_reg.registered; }

void otap_RegistrationSetFirstDelay(uint32_t ms) { g_reg.first_delay_ms = ms; }

void otap_RegistrationStop() {
  SetRegistered(0);
  otap_RegistrationChanged();
  sys_StartCountBump(&g_reg.starts);
  if (g_reg.timer != nullptr) sys_TimerDelete(&g_reg.timer);
  otap_DatagramFree(g_reg.request);
  g_reg.request = nullptr;
  if (g_reg.server != nullptr) {
    otap_Log(2, "Registration stopped for server at %s", otap_FormatEndpoint(g_reg.server));
    g_reg.server = nullptr;
  }
}

void otap_RegistrationChanged() {
  if (otap_CurrentEntity() == nullptr) return;
  if (g_reg.registered == 0) {
    otap_IncomingEndAll();
    otap_OutgoingEndAll();
    return;
  }
  DbUpdateRecord r;
  if (!otap_DbRecordGet(&r)) return;
  if (r.outcomeReported != 0 || (r.state != OTAP_UPDATE_ACTIVATED && r.state != OTAP_UPDATE_ROLLED_BACK)) return;
  otap_ReportOutcome(r.result, r.sufi, 0,
                     r.state == OTAP_UPDATE_ACTIVATED ? OTAP_ACTIVATE_RESPONSE : OTAP_ROLLBACK_RESPONSE);
  r.outcomeReported = 1;
  (void)otap_DbRecordSet(&r);
}

uint8_t otap_NextSequenceNumber() {
  if (g_sequence == 255) g_sequence = static_cast<uint8_t>(sys_Random(64));
  ++g_sequence;
  return g_sequence;
}

void otap_RegistrationSetObserver(OtapRegisteredFn fn) { g_observer = fn; }

OtapRegistrationView otap_RegistrationView() {
  const bool running = g_reg.timer != nullptr && sys_TimerIsRunning(g_reg.timer);
  return {g_reg.registered, g_reg.window_ms, g_reg.retries_left, g_reg.first_delay_ms, running,
          running ? sys_TimerRemainingMs(g_reg.timer) : 0};
}

void otap_RegistrationTestPowerUp() {
  g_reg = {};
  g_sequence = 255;
}

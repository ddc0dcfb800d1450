#include "packet_data/bearer/bearer_manager.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/port_channel.h"
#include "core/post_value.h"
#include "core/task.h"
#include "packet_data/data_port/data_port.h"
#include "packet_data/sndcp/sndcp_state.h"
#include "platform/hal/hal.h"
#include "radio_hw/event_listeners.h"
#include "trunking/group_listeners.h"
#include "trunking/registration_records.h"

namespace {

constexpr uint32_t kRegistered = 0;  // the registration listener's event "registered"

struct Registry {
  PdBearerClientOps ops[PD_BEARER_CLIENTS];
  uint8_t count;
};

PdBearerPeriod InitialPeriod() {
  PdBearerPeriod p{};
  p.state = PD_BEARER_OFF;
  p.kind = PD_BEARER_KIND_NONE;
  p.bearer = PD_BEARER_HANDLE_NONE;
  p.trigger = PD_TRIGGER_NONE;
  p.delayMs = PD_BEARER_DELAY_SNDCP_MS;
  return p;
}

PdBearerPeriod g = InitialPeriod();
Registry g_clients;

/// Reports and acknowledgements ///

void Report(uint32_t up, uint32_t address) {
  if (g.reported != 0 && g.lastUp == up && g.lastAddress == address) return;
  g.reported = 1;
  g.lastUp = up;
  g.lastAddress = address;
  pd_LinkStateSend(up, PD_BEARER_LINK_SOURCE, address);
}

void Acknowledge() {
  if (g.ackPending == 0) return;
  g.ackPending = 0;
  if (g.trigger == PD_TRIGGER_REGISTRATION) {
    trk_ConfirmListenerRelease(g.registrationListener);
  } else if (g.trigger == PD_TRIGGER_CHANNEL) {
    trk_PostGroupEvent(g.channelListener);
  } else {
    log_Error(PD_BEARER_LOG_NO_TRIGGER, HAL_HERE(), g.state, 0);
  }
}

/// The delay before a connect ///

void DelayRun(void* args) {
  if (!sys_StartCountCurrent(&g.delayStarts, sys_ValueOf<uint32_t>(args))) return;
  if (g.delayTimer != nullptr) sys_TimerDelete(&g.delayTimer);
  if (g.state != PD_BEARER_WAITING) return;
  g.state = PD_BEARER_CONNECTING;
  sys_PortChannelOp1(g.bearer);
}

void DelayExpired() { sys_PostValue(TASK_PERS, DelayRun, sys_StartCountNow(&g.delayStarts)); }

void Wait() {
  g.state = PD_BEARER_WAITING;
  const uint32_t now = sys_StartCountBump(&g.delayStarts);
  if (g.delayMs == 0) {
    sys_PostValue(TASK_PERS, DelayRun, now);
    return;
  }
  sys_TimerStart(sys_TimerEnsureFn(&g.delayTimer, DelayExpired), g.delayMs);
}

void WaitWithoutTimer() {
  g.state = PD_BEARER_WAITING;
  sys_StartCountBump(&g.delayStarts);
  sys_TimerStopIfActive(g.delayTimer);
}

/// Periods ///

const BearerCallbacks kBearerCallbacks = {pd_BearerOnConnectResult, pd_BearerOnDown, pd_BearerOnConnected,
                                          pd_BearerOnLost};

void PeriodStart(uint16_t value, uint32_t trigger) {
  if (g.state == PD_BEARER_WAITING) {
    Wait();
    return;
  }
  if (g.state != PD_BEARER_ARMED) return;
  g.state = PD_BEARER_STARTING;
  g.value = value;
  g.trigger = trigger;
  g.reported = 0;
  g.kind = trigger == PD_TRIGGER_CHANNEL ? PD_BEARER_KIND_CONVENTIONAL : PD_BEARER_KIND_SNDCP;
  g.clients = g_clients.ops;
  g.clientCount = g_clients.count;
  if (g.bearer == PD_BEARER_HANDLE_NONE) {
    const uint32_t handle = sys_PortChannelOpen(g.kind, &kBearerCallbacks, value);
    if (handle == SYS_PORT_CHANNEL_NONE) {
      // Every SNDCP user slot may be taken (a serial peer's console command
      // can take them): the period is given up and the next trigger retries.
      log_Error(PD_BEARER_LOG_CREATE_FAILED, HAL_HERE(), g.kind, value);
      g.state = PD_BEARER_ARMED;
      g.trigger = PD_TRIGGER_NONE;
      g.kind = PD_BEARER_KIND_NONE;
      g.clients = nullptr;
      return;
    }
    g.bearer = static_cast<uint8_t>(handle);
  }
  sys_PortChannelOp3(g.bearer);
  if (g.kind == PD_BEARER_KIND_SNDCP) {
    sndcp_GoIdle();
    g.delayMs = PD_BEARER_DELAY_SNDCP_MS;
  } else {
    g.delayMs = PD_BEARER_DELAY_CONVENTIONAL_MS;
  }
  Wait();
}

void Disconnect() {
  g.state = PD_BEARER_DISCONNECTING;
  path_NotifyEventListeners(PD_BEARER_EVENT_ENDED);
  sys_PortChannelOp2(g.bearer);
}

// Tells the client at the cursor to end; with every client told (or none
// registered) the bearer is disconnected instead of calling an empty entry.
void EndNextClient() {
  if (g.clients == nullptr || g.endCursor >= g.clientCount) {
    Disconnect();
    return;
  }
  const PdBearerClientOps& c = g.clients[g.endCursor++];
  const uint32_t kind = g.kind;
  if (c.end != nullptr) c.end(&kind);
}

// The bearer is gone: every client hears it and a waiting trigger module
// is acknowledged.
void Gone() {
  g.state = PD_BEARER_GONE;
  for (uint32_t i = 0; g.clients != nullptr && i < g.clientCount; ++i)
    if (g.clients[i].gone != nullptr) g.clients[i].gone();
  Acknowledge();
}

void Down(uint32_t bearer) {
  if (g.state == PD_BEARER_UP || g.state == PD_BEARER_DISCONNECTING) {
    Gone();
    Wait();
  } else {
    log_Error(PD_BEARER_LOG_DOWN_STATE, HAL_HERE(), g.state, bearer);
  }
  Report(0, 0);
}

void PeriodStop(uint32_t trigger) {
  if ((g.trigger != trigger && g.trigger != PD_TRIGGER_NONE) || g.state == PD_BEARER_ARMED ||
      g.state == PD_BEARER_OFF)
    return;
  if (g.state == PD_BEARER_UP || g.state == PD_BEARER_ENDING || g.state == PD_BEARER_DISCONNECTING) Gone();
  // A query still waiting is answered: the period it waited for is over.
  Acknowledge();
  g.state = PD_BEARER_ARMED;
  if (g.bearer != PD_BEARER_HANDLE_NONE) {
    sys_PortChannelClose(g.bearer);
    g.bearer = PD_BEARER_HANDLE_NONE;
    if (g.kind == PD_BEARER_KIND_SNDCP) {
      sndcp_Close();
    } else if (g.kind != PD_BEARER_KIND_CONVENTIONAL) {
      log_Error(PD_BEARER_LOG_KIND, HAL_HERE(), g.kind, 0);
    }
  }
  g.trigger = PD_TRIGGER_NONE;
  g.kind = PD_BEARER_KIND_NONE;
  g.clients = nullptr;
}

void Query(uint32_t trigger) {
  if (g.trigger != PD_TRIGGER_NONE && g.trigger != trigger) return;
  if (g.state == PD_BEARER_UP) {
    g.ackPending = 1;
    g.state = PD_BEARER_ENDING;
    EndNextClient();
  } else if (trigger == PD_TRIGGER_REGISTRATION) {
    trk_ConfirmListenerRelease(g.registrationListener);
  } else {
    trk_PostGroupEvent(g.channelListener);
  }
  if (trigger == PD_TRIGGER_REGISTRATION && g.stopPending != 0) {
    g.stopPending = 0;
    PeriodStop(PD_TRIGGER_REGISTRATION);
  }
}

/// Bodies of the entry points (PERS) ///

const RegistrationListenerOps kRegistrationListener = {pd_BearerOnRegistration, nullptr,
                                                       pd_BearerOnRegistrationQuery};
const GroupListenerOps kChannelListener = {pd_BearerOnChannel, pd_BearerOnChannelLeft, pd_BearerOnChannelQuery};

void StartOnPers(void*) {
  if (g.state != PD_BEARER_OFF) return;
  g.state = PD_BEARER_ARMED;
  g.registrationListener = static_cast<uint8_t>(trk_AddRegistrationListener(&kRegistrationListener));
  g.channelListener = static_cast<uint8_t>(trk_AddChannelTypeListener(&kChannelListener));
}

struct Pair {
  uint32_t a;
  uint32_t b;
};
struct Triple {
  uint32_t bearer;
  uint32_t status;
  uint32_t address;
};

void RegistrationOnPers(void* args) {
  const auto e = sys_ValueOf<Pair>(args);
  if (e.a == kRegistered) {
    if (g.trigger == PD_TRIGGER_NONE || g.trigger == PD_TRIGGER_REGISTRATION)
      PeriodStart(static_cast<uint16_t>(e.b), PD_TRIGGER_REGISTRATION);
    g.stopPending = 0;
  } else if (trk_IsRegisteredFlag()) {
    g.stopPending = 1;
  } else {
    PeriodStop(PD_TRIGGER_REGISTRATION);
    g.stopPending = 0;
  }
}

void ChannelOnPers(void* args) {
  if (g.trigger == PD_TRIGGER_NONE || g.trigger == PD_TRIGGER_CHANNEL)
    PeriodStart(sys_ValueOf<uint16_t>(args), PD_TRIGGER_CHANNEL);
}

void ConnectResultOnPers(void* args) {
  const auto r = sys_ValueOf<Triple>(args);
  if (g.state != PD_BEARER_WAITING && g.state != PD_BEARER_CONNECTING) {
    log_Error(PD_BEARER_LOG_RESULT_STATE, HAL_HERE(), g.state, r.status);
    Report(0, r.address);
    return;
  }
  if (r.status == PD_BEARER_CONNECTED) {
    g.endCursor = 0;
    g.state = PD_BEARER_UP;
    path_NotifyEventListeners(PD_BEARER_EVENT_UP);
    const PdBearerUpInfo info = {g.kind, g.value};
    for (uint32_t i = 0; g.clients != nullptr && i < g.clientCount; ++i)
      if (g.clients[i].up != nullptr) g.clients[i].up(&info);
    Report(1, r.address);
  } else if (r.status == PD_BEARER_REJECTED) {
    WaitWithoutTimer();
    Report(0, 0);
  } else {
    Wait();
    Report(0, 0);
  }
}

void ClientDoneOnPers(void*) {
  if (g.state == PD_BEARER_ARMED) return;
  if (g.state == PD_BEARER_ENDING) {
    EndNextClient();
    return;
  }
  log_Error(PD_BEARER_LOG_DONE_STATE, HAL_HERE(), g.state, g.endCursor);
  g.endCursor = 0;
}

void Post(DeferredFn fn) { sys_PostCallNoArgs(TASK_PERS, fn); }

}  // namespace

void pd_BearerManagerInit() {
  sys_PortChannelsReset();
  if (g_clients.count != 0) log_Error(PD_BEARER_LOG_CLIENTS_AT_INIT, HAL_HERE(), g_clients.count, 0);
  g_clients = Registry{};
  // The registry slots were just freed: a handle kept from an earlier run
  // would name a free slot.
  SwTimer* timer = g.delayTimer;
  const SwStartCount starts = g.delayStarts;
  g = InitialPeriod();
  g.delayTimer = timer;
  g.delayStarts = starts;
  sys_StartCountBump(&g.delayStarts);
}

void pd_BearerManagerStartPost() { Post(StartOnPers); }

void pd_BearerClientRegister(const PdBearerClientOps* ops) {
  for (uint32_t i = 0; i < g_clients.count; ++i) {
    const PdBearerClientOps& c = g_clients.ops[i];
    if (c.up == ops->up && c.end == ops->end && c.gone == ops->gone) return;
  }
  if (g_clients.count >= PD_BEARER_CLIENTS) SYS_FATAL(PD_BEARER_FATAL_CLIENTS, g_clients.count);
  g_clients.ops[g_clients.count++] = *ops;
  if (g.clients != nullptr) g.clientCount = g_clients.count;
}

void pd_BearerClientDone() { Post(ClientDoneOnPers); }

void pd_BearerOnRegistration(uint32_t event, uint32_t value) {
  sys_PostValue(TASK_PERS, RegistrationOnPers, Pair{event, value});
}
void pd_BearerOnRegistrationQuery() {
  Post([](void*) { Query(PD_TRIGGER_REGISTRATION); });
}
void pd_BearerOnChannel(uint16_t* value) { sys_PostValue(TASK_PERS, ChannelOnPers, *value); }
void pd_BearerOnChannelLeft(uint32_t) {
  Post([](void*) { PeriodStop(PD_TRIGGER_CHANNEL); });
}
void pd_BearerOnChannelQuery() {
  Post([](void*) { Query(PD_TRIGGER_CHANNEL); });
}

void pd_BearerOnConnectResult(uint32_t bearer, uint32_t status, uint32_t address) {
  sys_PostValue(TASK_PERS, ConnectResultOnPers, Triple{bearer, status, address});
}
void pd_BearerOnDown(uint32_t bearer) {
  sys_PostValue(TASK_PERS, [](void* args) { Down(sys_ValueOf<uint32_t>(args)); }, bearer);
}
void pd_BearerOnLost(uint32_t bearer) { pd_BearerOnDown(bearer); }
void pd_BearerOnConnected(uint32_t bearer, uint32_t address) {
  sys_PostValue(TASK_PERS, [](void* args) {
    const auto p = sys_ValueOf<Pair>(args);
    log_Error(PD_BEARER_LOG_CONNECTED, HAL_HERE(), g.state, p.b);
  }, Pair{bearer, address});
}

const PdBearerPeriod& pd_BearerPeriod() { return g; }
uint32_t pd_BearerClientCount() { return g_clients.count; }
void pd_BearerManagerTestReset() {
  g = InitialPeriod();
  g_clients = Registry{};
}

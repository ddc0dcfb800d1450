#include "device_api/api_service.h"

#include <cstring>

#include "core/fatal.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "device_api/coap/coap_message.h"
#include "device_api/resources/audio_output.h"
#include "device_api/resources/bearer_preference.h"
#include "device_api/resources/bearers.h"
#include "device_api/resources/comms_selectors.h"
#include "device_api/resources/emergency.h"
#include "device_api/resources/identity.h"
#include "device_api/resources/io_lines.h"
#include "device_api/resources/launcher_registry.h"
#include "device_api/resources/location.h"
#include "device_api/resources/network_status.h"
#include "device_api/resources/notifications.h"
#include "device_api/resources/radio_status.h"
#include "device_api/resources/serial_ports.h"
#include "device_api/resources/status_send.h"
#include "device_api/resources/subscriptions.h"
#include "device_api/resources/text_send.h"
#include "device_api/resources/time_resource.h"
#include "device_api/resources/versions.h"
#include "device_api/resources/voice_sessions.h"
#include "lwipopts.h"
#include "packet_data/net/net_pbuf.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/codeplug_db.h"

namespace {

// A datagram record crosses to PERS as a deferred call whose argument block
// is a heap block (more than 16 bytes): its ring entry is the envelope, the
// call head and a guard unit (core/msg.cpp's sys_MsgUnits). The records a
// flood can leave waiting stay within a quarter of the PERS ring, the share
// a busy peer may take (as the console lines' keep-free does).
constexpr uint32_t kRecordUnits = 4 + (sizeof(DeferredCall) + 7) / 8 + 1;
static_assert(sizeof(ApiDatagramRecord) > MSG_CALL_INLINE_MAX, "the record unit count assumes a heap block");
static_assert(API_DATAGRAMS_WAITING_MAX == PBUF_POOL_SIZE, "one waiting record per packet of the receive pool");
static_assert(API_DATAGRAMS_WAITING_MAX * kRecordUnits <= SYS_RING_LARGE / 4,
              "waiting datagram records must stay within a quarter of the PERS ring");

ApiService g_api = {nullptr, NET_CLIENT_NONE, API_SOCKET_NONE, 0, API_SERVICE_PORT, nullptr};
bool g_busy;
uint32_t g_work_steps;
uint32_t g_runs;
uint32_t g_defers;
// Touched on the CP task (posting) and PERS (handling): under the scheduler lock.
uint32_t g_waiting;
uint32_t g_dropped;
uint32_t g_handled;  // PERS
void SocketStateNoticeOwn(uint8_t) {}
void ModuleNoticeOwn(const char*) {}
ApiSocketStateNoticeFn g_state_notice = SocketStateNoticeOwn;
ApiModuleNoticeFn g_module_notice = ModuleNoticeOwn;

const NetClientCallbacks kApiClient = {
    api_OnSocketCreated, api_OnSocketBound, nullptr, nullptr, api_OnSendDone, nullptr,
    nullptr,             nullptr,           nullptr, nullptr, api_OnDatagram, nullptr,
};

void SetState(uint8_t state) {
  g_api.socket_state = state;
  g_state_notice(state);
}

// Record 0 of 0x1EC03: a.b.c.d, a in the high byte; 0 (any address) without
// instance 1 or with fewer than four elements.
uint32_t ReadBindAddress() {
  if (!db_IsInstanceOpen(1)) return 0;
  uint8_t a[4] = {};
  if (db_ReadArray(nullptr, API_BIND_ADDRESS_FIELD, 0, 4, DB_ARRAY_BYTES, a, 0) < 4) return 0;
  return static_cast<uint32_t>(a[0]) << 24 | static_cast<uint32_t>(a[1]) << 16 | static_cast<uint32_t>(a[2]) << 8 |
         a[3];
}

// An IPv4 endpoint; the address in network order in its first four bytes.
CoapEndpoint Ipv4Endpoint(uint32_t address, uint16_t port) {
  CoapEndpoint e = {};
  e.type = COAP_ENDPOINT_IPV4;
  e.address[0] = static_cast<uint8_t>(address >> 24);
  e.address[1] = static_cast<uint8_t>(address >> 16);
  e.address[2] = static_cast<uint8_t>(address >> 8);
  e.address[3] = static_cast<uint8_t>(address);
  e.port = port;
  return e;
}

uint32_t Ipv4Of(const CoapEndpoint& e) {
  return static_cast<uint32_t>(e.address[0]) << 24 | static_cast<uint32_t>(e.address[1]) << 16 |
         static_cast<uint32_t>(e.address[2]) << 8 | e.address[3];
}

/// The socket steps, on PERS ///

void SocketCreated(void* args) {
  const auto e = sys_ValueOf<NetCreatedEvent>(args);
  if (e.status != 0) SYS_FATAL(API_FATAL_CREATED, e.status << 8 | e.socket);
  if (g_api.socket_state != API_SOCKET_REQUESTED) {
    net_SocketClosePost(e.socket);
    return;
  }
  SetState(API_SOCKET_BINDING);
  g_api.interface->id = e.socket;
  const NetAddrRequest bind = {e.socket, g_api.local_address, API_SERVICE_PORT};
  net_SocketBindPost(&bind);
}

void SocketBound(void* args) {
  const auto e = sys_ValueOf<NetBoundEvent>(args);
  if (g_api.socket_state != API_SOCKET_BINDING) return;
  if (e.status != 0 || e.port != API_SERVICE_PORT) SYS_FATAL(API_FATAL_BOUND, e.status << 16 | e.port);
  SetState(API_SOCKET_READY);
  g_api.interface->transmit = api_SendDatagram;
  api_KickEngine();
}

void SendDone(void*) { api_RunEngineIfIdle(); }

void HandleDatagramCall(void* args) {
  const auto record = sys_ValueOf<ApiDatagramRecord>(args);
  api_HandleDatagram(&record);
}

void EngineTimerCall(void*) { api_EngineTimer(); }

// BUSY_BEE posts the deferred run back here once the system is quiet.
void RunEngineDeferred(void*) { api_RunEngine(); }

}  // namespace

// ---- Start -----------------------------------------------------------------------------

void api_Start() {
  api_ServiceStart(ReadBindAddress());
  api_RegisterAudio();
  api_RegisterIo();
  api_RegisterNotifications();
  api_RegisterVoice();
  api_RegisterEmergency();
  api_RegisterComms();
  api_RegisterLaunchers();
  api_RegisterLocation();
  api_RegisterVersions();
  api_RegisterTime();
  api_RegisterTextMsg();
  api_RegisterStatusMsg();
  api_RegisterSerial();
  api_RegisterRadio();
  api_RegisterNetwork();
  api_RegisterBearer();
  api_RegisterIdentity();
  api_RegisterSubscriptions();
}

void api_ServiceStart(uint32_t local_address) {
  if (g_api.interface != nullptr) SYS_FATAL(API_FATAL_STARTED, 0);
  const CoapResult limits = coap_SetLimits(API_LIMIT_PER_ENDPOINT, API_LIMIT_TOTAL);
  if (limits != COAP_OK) SYS_FATAL(API_FATAL_LIMITS, limits);
  CoapInterface* itf = coap_AllocInterface();
  if (itf == nullptr || itf->transmit != nullptr) SYS_FATAL(API_FATAL_NO_SLOT, 0);
  itf->in_use = 1;
  itf->id = API_INTERFACE_UNBOUND;
  itf->local = Ipv4Endpoint(local_address, API_SERVICE_PORT);
  g_api.interface = itf;
  g_api.local_address = local_address;
  g_api.port = API_SERVICE_PORT;
  g_api.engine_timer = sys_TimerCreate(api_KickEngine);
  if (g_api.client != NET_CLIENT_NONE) SYS_FATAL(API_FATAL_CLIENT, g_api.client);
  g_api.client = net_ClientRegister(&kApiClient);
  const NetCreateRequest create = {g_api.client, 0, NET_SOCKET_UDP};
  net_SocketCreatePost(&create);
  SetState(API_SOCKET_REQUESTED);
}

bool api_IsServerUp() { return g_api.interface != nullptr; }
uint32_t api_GetServiceAddress() { return g_api.local_address; }
uint16_t api_GetServicePort() { return g_api.port; }

// ---- Engine --------------------------------------------------------------------------

void api_KickEngine() { sys_PostCallNoArgs(TASK_PERS, EngineTimerCall); }

void api_EngineTimer() {
  if (g_api.engine_timer == nullptr) return;
  api_RunEngineIfIdle();
  sys_TimerStart(g_api.engine_timer, API_ENGINE_PERIOD_MS);
}

void api_RunEngineIfIdle() {
  if (!g_busy) api_RunEngine();
}

void api_RunEngine() {
  ++g_runs;
  for (;;) {
    for (uint32_t step = 0; step < API_ENGINE_BURST; ++step) {
      coap_DoWork();
      ++g_work_steps;
      if (!coap_HasPendingWork()) {
        g_busy = false;
        return;
      }
    }
    // A burst with work still pending: go on only while nothing else waits.
    ++g_defers;
    if (sys_DeferUntilIdle(RunEngineDeferred, nullptr) == 0) {
      g_busy = true;
      return;
    }
  }
}

// ---- Datagrams -----------------------------------------------------------------------

void api_HandleDatagram(const ApiDatagramRecord* record) {
  {
    const KernSchedLockGuard lock;
    if (g_waiting > 0) --g_waiting;
  }
  if (g_api.socket_state != API_SOCKET_READY) {
    net_PbufFree(record->pbuf);
    const KernSchedLockGuard lock;
    ++g_dropped;
    return;
  }
  CoapInterface* itf = g_api.interface;
  if (record->socket != itf->id) SYS_FATAL(API_FATAL_SOCKET, static_cast<uint32_t>(record->socket) << 8 | itf->id);
  CoapDatagram d = {};
  d.receiver = itf->local;
  d.sender = Ipv4Endpoint(record->address, record->port);
  uint16_t length = 0;
  uint8_t* copy = net_PbufToBuffer(record->pbuf, &length);
  d.data = copy;
  d.length = length;
  ++g_handled;
  itf->receive(itf->id, &d);
  api_RunEngineIfIdle();
  sys_Free(copy);
  net_PbufFree(record->pbuf);
}

bool api_SendDatagram(uint8_t interface_id, const CoapDatagram* datagram) {
  const CoapInterface* itf = g_api.interface;
  if (itf == nullptr) SYS_FATAL(API_FATAL_SEND, 1u << 8 | interface_id);
  if (itf->id != interface_id) SYS_FATAL(API_FATAL_SEND, 2u << 8 | interface_id);
  if (datagram->receiver.type != COAP_ENDPOINT_IPV4) SYS_FATAL(API_FATAL_SEND, 3u << 8 | interface_id);
  if (!coap_EndpointEqual(&datagram->sender, &itf->local)) SYS_FATAL(API_FATAL_SEND, 4u << 8 | interface_id);
  NetPbuf* p = net_PbufAlloc(datagram->length);
  if (p == nullptr) return false;
  const uint16_t copied = net_PbufCopyIn(p, datagram->data, datagram->length);
  if (copied != datagram->length) SYS_FATAL(API_FATAL_SHORT_COPY, static_cast<uint32_t>(copied) << 16 | datagram->length);
  const NetSendToRequest send = {interface_id, p, Ipv4Of(datagram->receiver), datagram->receiver.port};
  net_SocketSendToPost(&send);
  api_KickEngine();
  return true;
}

// The CP task's call-backs: each copies its record and posts the step.

void api_OnSocketCreated(const NetCreatedEvent* event) { sys_PostValue(TASK_PERS, SocketCreated, *event); }
void api_OnSocketBound(const NetBoundEvent* event) { sys_PostValue(TASK_PERS, SocketBound, *event); }
void api_OnSendDone(const NetStatusEvent* event) { sys_PostValue(TASK_PERS, SendDone, *event); }

void api_OnDatagram(const NetDatagramEvent* event) {
  if (event->pbuf == nullptr) return;  // a stream's end: no UDP socket reports one
  bool room = false;
  {
    const KernSchedLockGuard lock;
    room = g_waiting < API_DATAGRAMS_WAITING_MAX;
    if (room) {
      ++g_waiting;
    } else {
      ++g_dropped;
    }
  }
  if (!room) {
    net_PbufFree(event->pbuf);
    return;
  }
  const ApiDatagramRecord record = {event->socket, event->pbuf, event->address, event->port};
  sys_PostValue(TASK_PERS, HandleDatagramCall, record);
}

// ---- PERS messages -------------------------------------------------------------------

void api_OnPersMessage(TaskMessage* m) {
  api_NotificationPersHook(m);
  api_TextMsgOnPersMessage(m);
  api_StatusMsgOnPersMessage(m);
  api_VoiceOnPersMessage(m);
  api_EmergencyOnPersMessage(m);
  api_CommsOnPersMessage(m);
  api_NetworkOnPersMessage(m);
  api_BearerOnPersMessage(m);
  api_IdentityOnPersMessage(m);
}

// ---- Test support ----------------------------------------------------------------------

ApiServiceView api_ServiceView() {
  const KernSchedLockGuard lock;
  return {&g_api, g_busy, g_work_steps, g_runs, g_defers, g_waiting, g_dropped, g_handled};
}

ApiSocketStateNoticeFn api_SocketStateNoticeOwn() { return SocketStateNoticeOwn; }
ApiSocketStateNoticeFn api_SocketStateNoticeTestSet(ApiSocketStateNoticeFn notice) {
  return sys_HookSet(g_state_notice, notice, SocketStateNoticeOwn);
}
void api_ModuleNotice(const char* name) { g_module_notice(name); }
ApiModuleNoticeFn api_ModuleNoticeOwn() { return ModuleNoticeOwn; }
ApiModuleNoticeFn api_ModuleNoticeTestSet(ApiModuleNoticeFn notice) {
  return sys_HookSet(g_module_notice, notice, ModuleNoticeOwn);
}

void api_ServiceTestReset() {
  g_api = {nullptr, NET_CLIENT_NONE, API_SOCKET_NONE, 0, API_SERVICE_PORT, nullptr};
  g_busy = false;
  g_work_steps = g_runs = g_defers = 0;
  g_waiting = g_dropped = g_handled = 0;
}

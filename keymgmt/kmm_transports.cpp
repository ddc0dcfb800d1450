#include "keymgmt/kmm_transports.h"

#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/task.h"
#include "cp/network/data_service.h"
#include "drivers/serial_port_manager.h"
#include "keymgmt/keyfill/kfd_frame.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_facility_messages.h"
#include "keymgmt/kmm_suid_table.h"
#include "keymgmt/transport/kmm_udp.h"
#include "location/loc_data_link.h"
#include "packet_data/data_port/data_port.h"
#include "packet_data/data_port/serial_transport.h"
#include "platform/hal/hal.h"

namespace {

uint32_t g_current;  // KmmTransportKind of the exchange
uint32_t g_pending;  // the kind a UDP endpoint becomes once opened, 0 none

void SapConfirm(ByteStream* datagram, uint32_t status) { kmm_TransportSent(datagram, status); }
void SapReceive(ByteStream* datagram, uint32_t, uint32_t, uint32_t key) { kmm_QueueReceived(datagram, 0, 0, key); }
void KfdSent(void* datagram, uint32_t status) { kmm_TransportSent(datagram, status); }

uint8_t OpenEndpoint(uint16_t network) {
  return kmm_endpoint_config(TASK_PERS, kmm_TransportOpened, kmm_TransportSent, kmm_TransportReceive,
                             kmm_TransportStatus, network);
}

void SerialIpStartOnPers(void* args) { kmm_SerialIpStart(sys_ValueOf<uint8_t>(args)); }

void StartRequestJob(const void* item) { kmm_StartRequestJob(item); }

}  // namespace

uint32_t kmm_TransportKind() { return g_current; }

bool kmm_TransportIsLocal() {
  return g_current == KMM_TRANSPORT_KEYFILL || g_current == KMM_TRANSPORT_LOCAL || g_pending == KMM_TRANSPORT_LOCAL;
}

// ---- Opening and closing ---------------------------------------------------------------

void kmm_KeyfillPrepare() {
  kmm_TransportKfdOpen();
  kmm_Open();
}

void kmm_TransportKfdOpen() {
  kmm_SuidTableInit();
  if (!kfd_RegisterEngine(KfdSent, kmm_TransportReceive)) {
    log_Error(KMM_LOG_TRANSPORT_REFUSED, HAL_HERE(), KMM_TRANSPORT_KEYFILL, 0);
    return;
  }
  g_current = KMM_TRANSPORT_KEYFILL;
}

bool kmm_TransportOpen(uint32_t kind, uint16_t network) {
  const uint32_t earlier = g_pending;
  g_pending = KMM_TRANSPORT_NONE;
  if (kind == KMM_TRANSPORT_DATA) {
    if (pd_ServiceRegister(KMM_SAP_SEND, KMM_SAP_MFID, TASK_PERS, SapConfirm, SapReceive) == 0) {
      log_Error(KMM_LOG_TRANSPORT_REFUSED, HAL_HERE(), KMM_SAP_SEND, 0);
      return false;
    }
    if (pd_ServiceRegister(KMM_SAP_SECOND, KMM_SAP_MFID, TASK_PERS, SapConfirm, SapReceive) == 0) {
      pd_ServiceUnregister(KMM_SAP_SEND, KMM_SAP_MFID);
      log_Error(KMM_LOG_TRANSPORT_REFUSED, HAL_HERE(), KMM_SAP_SECOND, 0);
      return false;
    }
    g_current = KMM_TRANSPORT_DATA;
    return true;
  }
  if (kind == KMM_TRANSPORT_UDP) {
    g_pending = KMM_TRANSPORT_UDP;
    if (OpenEndpoint(network) != 0) return true;
    // The endpoint is in use (the serial IP link being opened): that open
    // keeps its pending kind.
    g_pending = earlier;
    log_Error(KMM_LOG_TRANSPORT_REFUSED, HAL_HERE(), kind, 0);
    return false;
  }
  log_Error(KMM_LOG_TRANSPORT_KIND, HAL_HERE(), kind, 0);
  return false;
}

void kmm_TransportClose() {
  if (g_current == KMM_TRANSPORT_DATA) {
    pd_ServiceUnregister(KMM_SAP_SEND, KMM_SAP_MFID);
    pd_ServiceUnregister(KMM_SAP_SECOND, KMM_SAP_MFID);
  } else if (g_current == KMM_TRANSPORT_UDP || g_current == KMM_TRANSPORT_LOCAL ||
             g_pending == KMM_TRANSPORT_UDP || g_pending == KMM_TRANSPORT_LOCAL) {
    kmm_UdpClose();
  }
  g_current = KMM_TRANSPORT_NONE;
  g_pending = KMM_TRANSPORT_NONE;
}

void kmm_EngineModePost(uint32_t flag) {
  sys_PostValue(TASK_PERS, SerialIpStartOnPers, static_cast<uint8_t>(flag != 0 ? 1 : 0));
}

void kmm_SerialIpStart(uint8_t flag) {
  pd_PortInit(nullptr, 1);
  const PortFind held = io_PortFindByOwner(KMM_SERIAL_IP_OWNER);
  if (held.first < IO_PORT_NONE) io_PortPostEvent(held.first);
  io_PortPostEvent(KMM_SERIAL_IP_PORT);
  io_PortPostAssign(KMM_SERIAL_IP_PORT, KMM_SERIAL_IP_OWNER, &pd_PortOwnerOps);
  io_PortPostSetRate(KMM_SERIAL_IP_PORT, KMM_SERIAL_IP_OWNER, flag != 0 ? 5 : 3, pd_SlotRateSet);
  if (!kmm_SerialIpOpen()) log_Error(KMM_LOG_TRANSPORT_REFUSED, HAL_HERE(), KMM_TRANSPORT_LOCAL, 0);
  kmm_Open();
}

bool kmm_SerialIpOpen() {
  const uint32_t earlier = g_pending;
  g_pending = KMM_TRANSPORT_LOCAL;
  kmm_LoadProfileFlags(KMM_PROFILE_NONE);
  kmm_SuidTableInit();
  if (OpenEndpoint(KMM_UDP_DEFAULT_RECORD) != 0) return true;
  // The endpoint is in use (an exchange over the air): that exchange must
  // not count as local.
  g_pending = earlier;
  return false;
}

// ---- Hooks ---------------------------------------------------------------------------

void kmm_TransportOpened(uint8_t ok) {
  g_current = g_pending;
  if (ok != 0) {
    kmm_QueueMessage37();
  } else {
    kmm_SequenceEnd();
  }
}

void kmm_TransportSent(void*, uint32_t) { kmm_OnSent(); }

void kmm_TransportReceive(ByteStream* kmm, uint32_t word, uint32_t key) { kmm_QueueReceived(kmm, word, 0, key); }

void kmm_QueueReceived(ByteStream* kmm, uint32_t word, uint32_t, uint32_t key) {
  kmm_OnMessageArrived();
  const KmmReceivedItem item = {kmm, word, key};
  if (kmm_QueueAdd(kmm_StartReceivedJob, &item, sizeof item)) return;
  log_Error(KMM_LOG_RECEIVED_REFUSED, HAL_HERE(), g_current, 0);
  kmm_ReleaseStream(kmm, 1);
}

void kmm_TransportStatus(uint16_t key_id, uint8_t algorithm, uint8_t status) {
  kmm_OnMessageArrived();
  const KmmRequestItem item = {39, 0, key_id, algorithm, status};
  if (!kmm_QueueAdd(StartRequestJob, &item, sizeof item)) {
    log_Error(KMM_LOG_RECEIVED_REFUSED, HAL_HERE(), g_current, 0);
  }
}

// ---- Routing -------------------------------------------------------------------------

namespace {

void RouteSend(ByteStream* kmm, uint8_t delivery, uint32_t destination_rsi, uint32_t word, uint32_t key) {
  switch (g_current) {
    case KMM_TRANSPORT_KEYFILL: {
      const KfdSendRequest request = {kmm, destination_rsi};
      kfd_SendKmm(&request);
      return;
    }
    case KMM_TRANSPORT_DATA:
      loc_PostLinkRequest(KMM_SAP_SEND, KMM_SAP_MFID, kmm, delivery, word, key, 0);
      return;
    case KMM_TRANSPORT_UDP:
    case KMM_TRANSPORT_LOCAL:
      kmm_UdpSend(kmm, word, key);
      return;
    default:
      log_Error(KMM_LOG_TRANSPORT_KIND, HAL_HERE(), g_current, 0);
      return;
  }
}

void RouteRelease(ByteStream* kmm, uint32_t result) {
  switch (g_current) {
    case KMM_TRANSPORT_KEYFILL:
      kfd_ReleaseStream(kmm);
      return;
    case KMM_TRANSPORT_DATA:
      pd_DatagramRelease(kmm, result);
      return;
    case KMM_TRANSPORT_UDP:
    case KMM_TRANSPORT_LOCAL:
      kmm_UdpRelease(kmm);
      return;
    default:
      // The transport closed under the message: it is freed here, once.
      log_Error(KMM_LOG_TRANSPORT_KIND, HAL_HERE(), g_current, 0);
      sys_StreamFree(kmm);
      return;
  }
}

constexpr KmmRouting kTransportRouting = {RouteSend, RouteRelease};
const KmmRouting* g_routing = &kTransportRouting;

}  // namespace

void kmm_SendMessage(ByteStream* kmm, uint8_t delivery, uint32_t destination_rsi, uint32_t word, uint32_t key) {
  g_routing->send(kmm, delivery, destination_rsi, word, key);
}

void kmm_ReleaseStream(ByteStream* kmm, uint32_t result) { g_routing->release(kmm, result); }

// ---- Forwarding entries ------------------------------------------------------------

void kmm_RegisterClient() { kmm_EngineStart(); }
bool kmm_IsOpenFwd() { return kmm_IsOpen(); }
void kmm_QueueHello() {
  const KmmRequestItem item = {12, 0, 0, 0, 0};
  if (!kmm_QueueAdd(StartRequestJob, &item, sizeof item)) {
    log_Error(KMM_LOG_RECEIVED_REFUSED, HAL_HERE(), g_current, 0);
  }
}

// ---- Test support --------------------------------------------------------------------

void kmm_TransportTestSet(uint32_t current, uint32_t pending) {
  g_current = current;
  g_pending = pending;
}
uint32_t kmm_TransportTestPending() { return g_pending; }
void kmm_RoutingTestSet(const KmmRouting* routing) { g_routing = routing != nullptr ? routing : &kTransportRouting; }

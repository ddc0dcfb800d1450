#include "location/datalink/conventional_bearer.h"

#include <cstring>

#include "core/byte_stream.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/post_value.h"
#include "core/task.h"
#include "cp/network/data_service.h"
#include "location/datalink/link_manager.h"
#include "packet_data/ipnat/static_mappings.h"
#include "packet_data/net/net_interfaces.h"
#include "packet_data/net/net_pbuf.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint8_t kClosed = 0xFF;
constexpr uint16_t kNoNetwork = UINT16_MAX;
constexpr uint32_t kSapIp = 4;
constexpr uint32_t kSapArp = 5;
constexpr uint32_t kAllUnits = 0xFFFFFF;

struct Bearer {
  uint8_t port = kClosed;
  const BearerCallbacks* callbacks = nullptr;
  uint16_t network = kNoNetwork;
  uint8_t configured = 0;
  uint8_t interfaceAdded = 0;
  uint16_t interface = 0;
  uint32_t address = 0;
  uint8_t link[3] = {};
  uint32_t creates = 0, destroys = 0, connects = 0, disconnects = 0, defaults = 0;
};
Bearer g;

bool Created() { return g.port != kClosed; }
bool InterfaceUp() { return g.interfaceAdded != 0 && net_InterfaceIsUp(g.interface) != 0; }

uint32_t Field(uint32_t id, uint32_t width) { return db_ReadField(nullptr, id, g.network, 0, width, 0, 0); }

uint32_t Llid(const uint8_t* link) {
  return link == nullptr ? 0 : static_cast<uint32_t>(link[0]) << 16 | static_cast<uint32_t>(link[1]) << 8 | link[2];
}

// ---- Output (CP task, from lwIP) ----

void Send(uint32_t sap, NetPbuf* p, uint32_t llid) {
  ByteStream* stream = net_PbufToStream(p);
  if (sap == kSapIp) {
    loc_PostLinkRequest(kSapIp, 0, stream, 3, llid, 0, 1);
  } else {
    loc_PostLinkRequest(kSapArp, 0, stream, 0, llid == 0 ? kAllUnits : llid, 0, 1);
  }
}
void SendIp(const NetLinkPacket* packet) { Send(kSapIp, packet->pbuf, Llid(packet->link)); }
void SendArp(const NetLinkPacket* packet) { Send(kSapArp, packet->pbuf, Llid(packet->link)); }
void SendPlain(NetPbuf* p) { Send(kSapIp, p, 0); }

// ---- Input and confirmations (CP task, from the data service registry) ----

void ReceiveIp(ByteStream* datagram, uint32_t source, uint32_t, uint32_t) {
  if (datagram == nullptr) return;
  if (InterfaceUp()) {
    NetPbuf* p = net_PbufFromStream(datagram);
    if (p == nullptr) {
      log_Error(LOC_LOG_BEARER_COPY, HAL_HERE(), kSapIp, sys_StreamAvailable(datagram));
    } else {
      if (source != 0) {
        const uint8_t link[3] = {static_cast<uint8_t>(source >> 16), static_cast<uint8_t>(source >> 8),
                                 static_cast<uint8_t>(source)};
        net_InterfaceArpLearn(g.interface, p, link);
      }
      net_InterfaceInput(g.interface, p);
    }
  } else {
    log_Error(LOC_LOG_BEARER_DOWN, HAL_HERE(), kSapIp, 0);
  }
  pd_DatagramRelease(datagram, 0);
}

void ReceiveArp(ByteStream* datagram, uint32_t, uint32_t, uint32_t) {
  if (datagram == nullptr) return;
  if (InterfaceUp()) {
    NetPbuf* p = net_PbufFromStream(datagram);
    if (p != nullptr) {
      net_InterfaceArpInput(g.interface, p);
    } else {
      log_Error(LOC_LOG_BEARER_COPY, HAL_HERE(), kSapArp, sys_StreamAvailable(datagram));
    }
  } else {
    log_Error(LOC_LOG_BEARER_DOWN, HAL_HERE(), kSapArp, 0);
  }
  pd_DatagramRelease(datagram, 0);
}

void ConfirmIp(ByteStream* datagram, uint32_t status) {
  if (datagram == nullptr) {
    log_Error(LOC_LOG_BEARER_STREAM, HAL_HERE(), kSapIp, status);
  } else if (status != 0 && g.interfaceAdded != 0) {
    NetPbuf* p = net_PbufFromStreamTake(datagram);
    if (p != nullptr) net_InterfaceReject(g.interface, p, NET_REJECT_BEARER);
  } else {
    sys_StreamFree(datagram);
  }
  if (g.interfaceAdded != 0) net_InterfaceSendNextPost(&g.interface);
}

void ConfirmArp(ByteStream* datagram, uint32_t status) {
  if (datagram == nullptr) log_Error(LOC_LOG_BEARER_STREAM, HAL_HERE(), kSapArp, status);
  sys_StreamFree(datagram);
}

// ---- The operations on CP ----

void SetUp(void*) {
  if (!Created()) return;
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(0, 0);
  ++g.creates;
  g.configured = Field(LOC_BEARER_FIELD_ENABLED, 1) != 0 ? 1 : 0;
  if (g.configured != 0) {
    const bool noArp = Field(LOC_BEARER_FIELD_NO_ARP, 1) != 0;
    const uint32_t unit = Field(LOC_BEARER_FIELD_UNIT_ID, 32);
    g.link[0] = static_cast<uint8_t>(unit >> 16);
    g.link[1] = static_cast<uint8_t>(unit >> 8);
    g.link[2] = static_cast<uint8_t>(unit);
    uint8_t address[4] = {};
    const uint16_t n = db_ReadArray(nullptr, LOC_BEARER_FIELD_ADDRESS, g.network, 4, DB_ARRAY_BYTES, address, 0);
    if (n < 4) SYS_FATAL(LOC_BEARER_FIELD_ADDRESS, n);
    g.address = static_cast<uint32_t>(address[0]) << 24 | static_cast<uint32_t>(address[1]) << 16 |
                static_cast<uint32_t>(address[2]) << 8 | address[3];
    const uint16_t nat = static_cast<uint16_t>(Field(LOC_BEARER_FIELD_NAT, 16));
    const uint16_t limit = static_cast<uint16_t>(Field(LOC_BEARER_FIELD_QUEUE_LIMIT, 8));
    const uint32_t lifetime = Field(LOC_BEARER_FIELD_QUEUE_LIFETIME, 8);
    g.interface = net_InterfaceAddIp(SendPlain);
    g.interfaceAdded = 1;
    net_InterfaceSetAddress(g.interface, g.address);
    net_InterfaceSetGateway(g.interface, 0);
    net_InterfaceSetNetmask(g.interface, 0);
    net_InterfaceSetMtu(g.interface, LOC_BEARER_MTU);
    net_InterfaceQueueEnable(g.interface, limit, lifetime);
    if (!noArp) {
      static const uint8_t kTarget[3] = {0, 0, 0};
      net_InterfaceSetLink(g.interface, LOC_BEARER_ARP_HW_TYPE, 3, g.link, kTarget, LOC_BEARER_ARP_PROTOCOL, SendIp,
                           SendArp);
    }
    if (nat != 0) {
      net_InterfaceNatEnable(g.interface);
      net_NatStaticEntriesApply(g.interface, nat);
    }
  }
  loc_LinkEnable();
}

void Register(uint32_t sap, PdConfirmFn confirm, PdReceiveFn receive) {
  if (pd_ServiceRegister(sap, 0, TASK_CP, confirm, receive) == 0)
    log_Error(LOC_LOG_BEARER_REGISTER, HAL_HERE(), sap, 0);
}

void ConnectOnCp(void*) {
  if (!Created()) return;
  ++g.connects;
  if (g.configured != 0) {
    net_InterfaceUp(g.interface);
    Register(kSapIp, ConfirmIp, ReceiveIp);
    Register(kSapArp, ConfirmArp, ReceiveArp);
    g.callbacks->connectResult(g.port, 0, g.address);
  } else {
    g.callbacks->connectResult(g.port, 2, g.address);
  }
}

void DisconnectOnCp(void*) {
  if (!Created()) return;
  ++g.disconnects;
  if (g.configured != 0) {
    net_InterfaceDown(g.interface);
    pd_ServiceUnregister(kSapArp, 0);
    pd_ServiceUnregister(kSapIp, 0);
  }
  g.callbacks->down(g.port);
}

void DestroyOnCp(void*) {
  if (!Created()) return;
  ++g.destroys;
  g.port = kClosed;
  if (g.configured != 0 && g.interfaceAdded != 0) {
    pd_ServiceUnregister(kSapArp, 0);
    pd_ServiceUnregister(kSapIp, 0);
    net_InterfaceRemove(g.interface);
  }
  g.interfaceAdded = 0;
  g.configured = 0;
  loc_LinkDisable();
}

void SetDefaultOnCp(void*) {
  if (!Created()) return;
  ++g.defaults;
  if (g.configured != 0) net_InterfaceSetDefault(g.interface);
}

// ---- SAP 29 ----

void Sap29Confirm(ByteStream* datagram, uint32_t) { sys_StreamFree(datagram); }
void Sap29Receive(ByteStream* datagram, uint32_t, uint32_t, uint32_t) { pd_DatagramRelease(datagram, 0); }

struct Sap29Record {
  uint8_t a;
  uint32_t kind;
  uint16_t value;
  uint8_t b;
  uint32_t destination;
  uint8_t hasDestination;
  uint8_t skip;
};

constexpr PortChannelOps kOps = {loc_ConvBearerCreate, loc_ConvBearerDestroy, loc_ConvBearerConnect,
                                 loc_ConvBearerDisconnect, loc_ConvBearerSetDefault};

}  // namespace

const PortChannelOps* loc_PortChannelOps() { return &kOps; }

uint32_t loc_ConvBearerCreate(uint32_t port, const BearerCallbacks* callbacks, uint16_t network) {
  if (callbacks == nullptr || network == kNoNetwork || port >= kClosed) return 0;
  {
    KernSchedLockGuard lock;
    g.port = static_cast<uint8_t>(port);
    g.callbacks = callbacks;
    g.network = network;
  }
  sys_PostCallNoArgs(TASK_CP, SetUp);
  return 1;
}

void loc_ConvBearerDestroy(uint32_t) { sys_PostCallNoArgs(TASK_CP, DestroyOnCp); }
void loc_ConvBearerConnect(uint32_t) { sys_PostCallNoArgs(TASK_CP, ConnectOnCp); }
void loc_ConvBearerDisconnect(uint32_t) { sys_PostCallNoArgs(TASK_CP, DisconnectOnCp); }
void loc_ConvBearerSetDefault(uint32_t) { sys_PostCallNoArgs(TASK_CP, SetDefaultOnCp); }

void loc_Sap29Register() {
  sys_PostCallNoArgs(TASK_CP, [](void*) {
    if (pd_ServiceRegister(LOC_SAP29, LOC_SAP29_MFID, TASK_CP, Sap29Confirm, Sap29Receive) == 0)
      log_Error(LOC_LOG_BEARER_REGISTER, HAL_HERE(), LOC_SAP29, LOC_SAP29_MFID);
  });
}

void loc_Sap29Send(TaskMessage* m) {
  if (m == nullptr || m->size < LOC_SAP29_MESSAGE_BYTES) {
    log_Error(LOC_LOG_SAP29_SHORT, HAL_HERE(), m != nullptr ? m->size : 0, 0);
    return;
  }
  const Sap29Notice n = loc_Sap29NoticeGet(reinterpret_cast<const uint8_t*>(m));
  Sap29Record r{};
  r.a = static_cast<uint8_t>(n.sap);
  r.kind = n.kind;
  r.value = n.key;
  r.b = n.algorithm;
  r.destination = n.source;
  r.hasDestination = n.individual;
  r.skip = n.group;
  sys_PostValue(TASK_CP, [](void* args) {
    const auto r = sys_ValueOf<Sap29Record>(args);
    if (r.kind != 1 || r.skip != 0) return;
    const uint8_t message[7] = {static_cast<uint8_t>(r.kind), r.a, static_cast<uint8_t>(r.value >> 8),
                                static_cast<uint8_t>(r.value), r.b, 0, 0};
    ByteStream* stream = sys_StreamNewZeroed(sizeof message);
    sys_StreamWrite(stream, message, sizeof message);
    loc_PostLinkRequest(LOC_SAP29, LOC_SAP29_MFID, stream, 0, r.hasDestination != 0 ? r.destination : 0, 0, 0);
  }, r);
}

LocConvBearerView loc_ConvBearerView() {
  return {g.port,     g.network, g.configured, g.interfaceAdded, g.interface,   g.address,    {g.link[0], g.link[1], g.link[2]},
          g.creates,  g.destroys, g.connects,  g.disconnects,    g.defaults};
}

void loc_ConvBearerTestReset() { g = Bearer{}; }

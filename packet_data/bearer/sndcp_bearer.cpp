#include "packet_data/bearer/sndcp_bearer.h"

#include <cstring>

#include "core/byte_stream.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/post_value.h"
#include "core/task.h"
#include "otap/otap_entity.h"
#include "packet_data/ipnat/static_mappings.h"
#include "packet_data/net/net_interfaces.h"
#include "packet_data/net/net_pbuf.h"
#include "packet_data/net/net_sockets.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kInterfaceInternal = 1;  // the EstReq's InterfaceType "INTERNAL"
constexpr uint8_t kIpVersion4 = 4;
constexpr uint8_t kProtocolUdp = 17;
constexpr uint32_t kProtocolOctet = 9;
constexpr uint32_t kFragmentWord = 6;
constexpr uint16_t kFragmentOffsetMask = 0x1FFF;
// EstCnf reasons that map to a status of their own.
constexpr uint32_t kReasonRejectedByFne = 4;
constexpr uint32_t kReasonLastBusy = 6;
constexpr uint32_t kStatusFailed = 1;
constexpr uint32_t kStatusRejected = 2;
constexpr uint32_t kStatusOther = 3;

bool InstanceOpen() { return db_IsInstanceOpen(kInstance); }
uint16_t Read(uint32_t id, uint16_t record, uint16_t count, uint8_t format, void* out) {
  return db_ReadArray(nullptr, id, record, count, format, out, 0);
}

constexpr PdSnBearerLower kReal = {
    sndcp_ConReq,         sndcp_DisReq,           sndcp_EstReq,         sndcp_RelReq,
    sndcp_ConRsp,         sndcp_TxDataReq,        sndcp_RxDataRsp,      net_InterfaceAddIp,
    net_InterfaceRemove,  net_InterfaceSetAddress, net_InterfaceSetGateway, net_InterfaceSetNetmask,
    net_InterfaceSetMtu,  net_InterfaceUp,        net_InterfaceDown,    net_InterfaceQueueEnable,
    net_InterfaceNatEnable, net_NatStaticEntriesApply, net_InterfaceSetDefault, net_InterfaceInput,
    net_InterfaceReject,  net_InterfaceSendNextPost, net_DatagramConfirmPost, InstanceOpen,
    Read,
};

struct State {
  SndcpIpBearer b;
  bool exists;          // between create and destroy (PERS writes, CP reads)
  bool interfaceAdded;  // CP task only
  const PdSnBearerLower* lower = &kReal;
};
State g;

const PdSnBearerLower& L() { return *g.lower; }

SndcpIpBearer& Record(uint32_t operation) {
  if (!g.exists) SYS_FATAL(PD_SN_FATAL_NO_RECORD, operation);
  return g.b;
}

/// Interface work, posted to the CP task in the order it is asked for ///

void AddOnCp(void*) {
  if (!g.exists || g.interfaceAdded) return;
  g.b.interface = L().addIp(pd_SnBearerOutput);
  g.interfaceAdded = true;
}
void RemoveOnCp(void*) {
  if (!g.interfaceAdded) return;
  L().remove(g.b.interface);
  g.interfaceAdded = false;
}
void DownOnCp(void*) {
  if (g.interfaceAdded) L().down(g.b.interface);
}
void SetDefaultOnCp(void*) {
  if (g.interfaceAdded) L().setDefault(g.b.interface);
}

/// Connect and its outcome ///

uint16_t ReadFull(uint32_t id, uint16_t count, uint8_t format, void* out) {
  const uint16_t n = L().read(id, g.b.record, count, format, out);
  if (n != count) SYS_FATAL(PD_SN_FATAL_DATABASE, id);
  return n;
}
uint16_t ReadU16(uint32_t id) {
  uint16_t v = 0;
  ReadFull(id, 1, DB_ARRAY_U16, &v);
  return v;
}
uint8_t ReadU8(uint32_t id) {
  uint8_t v = 0;
  ReadFull(id, 1, DB_ARRAY_BYTES, &v);
  return v;
}

void ConnectWork() {
  SndcpIpBearer& b = g.b;
  if (b.connectState != PD_SN_CONNECT_IDLE) {
    log_Error(PD_SN_LOG_CONNECT_BUSY, HAL_HERE(), b.connectState, 0);
    return;
  }
  b.connectState = PD_SN_CONNECT_EST_SENT;
  SndcpEstReq req{};
  req.clId = b.clId;
  req.clHdl = 0;
  if (!L().instanceOpen()) SYS_FATAL(PD_SN_FATAL_DATABASE, kInstance);
  req.AddrType = ReadU16(PD_SN_FIELD_ADDR_TYPE) != 0 ? 1 : 0;
  uint8_t address[4] = {};
  ReadFull(PD_SN_FIELD_ADDRESS, 4, DB_ARRAY_BYTES, address);
  req.IpAddr = static_cast<uint32_t>(address[0]) << 24 | static_cast<uint32_t>(address[1]) << 16 |
               static_cast<uint32_t>(address[2]) << 8 | address[3];
  b.natGroup = ReadU8(PD_SN_FIELD_NAT_GROUP);
  b.otapProfile = ReadU16(PD_SN_FIELD_OTAP_ENABLE) != 0 ? ReadU16(PD_SN_FIELD_OTAP_PROFILE) : PD_SN_OTAP_NONE;
  b.queueLimit = ReadU8(PD_SN_FIELD_QUEUE_LIMIT);
  b.queueLifetime = ReadU8(PD_SN_FIELD_QUEUE_LIFETIME);
  req.versionSelector = ReadU16(PD_SN_FIELD_VERSION);
  req.guardSeconds = ReadU16(PD_SN_FIELD_GUARD);
  req.InterfaceType = kInterfaceInternal;
  L().estReq(req);
}

void ConnectResult(uint32_t status, uint32_t address) {
  g.b.connectState = PD_SN_CONNECT_IDLE;
  g.b.callbacks->connectResult(g.b.index, status, address);
}

// Link up steps 2 and 3: the interface configured for the context.
void Configure(uint32_t address, uint16_t mtu) {
  const SndcpIpBearer& b = g.b;
  L().setAddress(b.interface, address);
  L().setGateway(b.interface, 0);
  L().setNetmask(b.interface, 0);
  L().setMtu(b.interface, mtu);
  L().up(b.interface);
  L().queueEnable(b.interface, b.queueLimit, b.queueLifetime);
  if (b.natGroup != 0) {
    L().natEnable(b.interface);
    L().natStaticApply(b.interface, b.natGroup);
  }
}

void OtapUp(uint16_t mtu) {
  if (g.b.otapProfile == PD_SN_OTAP_NONE) return;
  const OtapBearerInfo info = {1, mtu, PD_SN_OTAP_RATE, PD_SN_OTAP_METRIC, g.b.otapProfile};
  otap_BearerUpPost(g.b.linkAddress, &info);
}
void OtapDown() {
  if (g.b.otapProfile != PD_SN_OTAP_NONE) otap_BearerDownPost(g.b.linkAddress);
}

void LinkUp(uint32_t address, uint16_t mtu) {
  g.b.linkAddress = address;
  g.b.connectState = PD_SN_CONNECT_LINK;
  Configure(address, mtu);
  OtapUp(mtu);
  if (g.b.connectState == PD_SN_CONNECT_LINK) ConnectResult(0, address);
}

uint32_t FailureStatus(uint32_t reason) {
  if (reason == kReasonRejectedByFne) return kStatusRejected;
  return reason <= kReasonLastBusy ? kStatusFailed : kStatusOther;
}

/// SNDCP call-backs: posted from PERS, handled on CP ///

void EstCnfOnCp(void* args) {
  const auto cnf = sys_ValueOf<SndcpEstCnf>(args);
  if (!g.exists) return;
  if (cnf.clHdl != 0) log_Error(PD_SN_LOG_EST_HANDLE, HAL_HERE(), cnf.clHdl, 0);
  if (g.b.connectState != PD_SN_CONNECT_EST_SENT) return;
  if (cnf.Result != 0) {
    ConnectResult(FailureStatus(cnf.Reason), 0);
  } else {
    LinkUp(cnf.IpAddr, cnf.MTU);
  }
}

void RelCnfOnCp(void* args) {
  const auto cnf = sys_ValueOf<SndcpRelCnf>(args);
  if (!g.exists) return;
  if (cnf.clHdl != 0) {
    log_Error(PD_SN_LOG_REL_HANDLE, HAL_HERE(), cnf.clHdl, 0);
    log_Error(PD_SN_LOG_REL_HANDLE_AGAIN, HAL_HERE(), cnf.clHdl, g.b.disconnectState);
  }
  if (g.b.disconnectState != PD_SN_DISCONNECT_REL_SENT) return;
  g.b.disconnectState = PD_SN_DISCONNECT_NONE;
  g.b.callbacks->down(g.b.index);
}

void ConIndOnCp(void* args) {
  const auto ind = sys_ValueOf<SndcpConInd>(args);
  if (!g.exists) return;
  SndcpIpBearer& b = g.b;
  if (ind.connection != 0) {
    b.linkAddress = ind.IpAddr;
    Configure(ind.IpAddr, ind.MTU);
    b.callbacks->connected(b.index, ind.IpAddr);
    OtapUp(ind.MTU);
    L().conRsp({b.clId, ind.snHdl});
    return;
  }
  if (g.interfaceAdded) L().down(b.interface);
  b.callbacks->lost(b.index);
  OtapDown();
  L().conRsp({b.clId, ind.snHdl});
  // The infrastructure dropped the context: ask for it again at once.
  ConnectWork();
}

// The confirmation of a UDP datagram's send to its socket: steps 1 and 2 of
// the confirmed packet's inspection (the packet is read, never trusted).
void ConfirmDatagram(ByteStream* s, uint32_t result) {
  const uint32_t length = sys_StreamAvailable(s);
  uint8_t octet0 = 0;
  if (sys_StreamPeekBytesAt(s, 0, &octet0, 1) != 1) {
    log_Error(PD_SN_LOG_TX_NO_VERSION, HAL_HERE(), length, 0);
    return;
  }
  if (octet0 >> 4 != kIpVersion4) {
    log_Error(PD_SN_LOG_TX_NOT_IPV4, HAL_HERE(), octet0, 0);
    return;
  }
  uint8_t protocol = 0;
  if (sys_StreamPeekBytesAt(s, kProtocolOctet, &protocol, 1) != 1) {
    log_Error(PD_SN_LOG_TX_NO_PROTOCOL, HAL_HERE(), length, 0);
    return;
  }
  if (protocol != kProtocolUdp) return;
  uint8_t word[2] = {};
  if (sys_StreamPeekBytesAt(s, kFragmentWord, word, 2) != 2) {
    log_Error(PD_SN_LOG_TX_NO_FRAGMENT, HAL_HERE(), length, 0);
    return;
  }
  // Only the first fragment carries the UDP header.
  if (((word[0] << 8 | word[1]) & kFragmentOffsetMask) != 0) return;
  const uint32_t header = (octet0 & 0x0Fu) * 4;
  if (sys_StreamPeekBytesAt(s, header, word, 2) != 2) {
    log_Error(PD_SN_LOG_TX_NO_PORT, HAL_HERE(), length, header);
    return;
  }
  const NetConfirmRequest req = {static_cast<uint16_t>(word[0] << 8 | word[1]),
                                 result != 0 ? PD_SN_CONFIRM_FAILED : 0};
  L().confirm(&req);
}

void TxDataCnfOnCp(void* args) {
  const auto cnf = sys_ValueOf<SndcpTxDataCnf>(args);
  ByteStream* s = cnf.dataHdl;
  if (s != nullptr) ConfirmDatagram(s, cnf.Result);
  if (!g.exists || !g.interfaceAdded) {
    // The stream came back to this module in any case: it is not lost
    // because the bearer went away while the send was in flight.
    sys_StreamFree(s);
    return;
  }
  if (cnf.Result != 0) {
    NetPbuf* p = net_PbufFromStreamTake(s);
    if (p != nullptr) L().reject(g.b.interface, p, NET_REJECT_BEARER);
  } else {
    sys_StreamFree(s);
  }
  L().sendNext(&g.b.interface);
}

void RxDataIndOnCp(void* args) {
  const auto ind = sys_ValueOf<SndcpRxDataInd>(args);
  if (!g.exists) return;
  if (g.interfaceAdded) {
    NetPbuf* p = net_PbufFromStream(ind.dataHdl);
    if (p != nullptr) L().input(g.b.interface, p);
  }
  L().rxDataRsp({g.b.clId, ind.dataHdl});
}

template <typename T, DeferredFn Fn>
void ToCp(const T* record) {
  sys_PostValue(TASK_CP, Fn, *record);
}

constexpr SnUserOps kSnOps = {
    ToCp<SndcpEstCnf, EstCnfOnCp>, ToCp<SndcpRelCnf, RelCnfOnCp>, ToCp<SndcpConInd, ConIndOnCp>,
    ToCp<SndcpTxDataCnf, TxDataCnfOnCp>, ToCp<SndcpRxDataInd, RxDataIndOnCp>,
};

constexpr PortChannelOps kOps = {pd_SnBearerCreate, pd_SnBearerDestroy, pd_SnBearerConnect,
                                 pd_SnBearerDisconnect, pd_SnBearerSetDefault};

}  // namespace

const PortChannelOps* pd_SnBearerOps() { return &kOps; }

uint32_t pd_SnBearerCreate(uint32_t index, const BearerCallbacks* callbacks, uint16_t record) {
  if (!g.exists) {
    uint8_t clId = 0;
    if (!L().conReq(&kSnOps, &clId)) return 0;
    g.b = SndcpIpBearer{};
    g.b.clId = clId;
    g.b.interface = NET_INTERFACES;
    g.exists = true;
    sys_PostCallNoArgs(TASK_CP, AddOnCp);
  }
  g.b.index = static_cast<uint8_t>(index);
  g.b.record = record;
  g.b.callbacks = callbacks;
  g.b.connectState = PD_SN_CONNECT_IDLE;
  g.b.disconnectState = PD_SN_DISCONNECT_NONE;
  g.b.natGroup = 0;
  g.b.otapProfile = PD_SN_OTAP_NONE;
  g.b.queueLimit = 0;
  g.b.queueLifetime = 0;
  return 1;
}

void pd_SnBearerDestroy(uint32_t) {
  if (!g.exists) return;
  sys_PostCallNoArgs(TASK_CP, RemoveOnCp);
  L().disReq(g.b.clId);
  g.exists = false;
}

void pd_SnBearerConnect(uint32_t) {
  Record(0);
  ConnectWork();
}

void pd_SnBearerDisconnect(uint32_t) {
  SndcpIpBearer& b = Record(1);
  if (b.disconnectState != PD_SN_DISCONNECT_NONE) SYS_FATAL(PD_SN_FATAL_DISCONNECTING, b.disconnectState);
  b.disconnectState = PD_SN_DISCONNECTING;
  sys_PostCallNoArgs(TASK_CP, DownOnCp);
  OtapDown();
  if (b.disconnectState != PD_SN_DISCONNECTING) return;
  b.disconnectState = PD_SN_DISCONNECT_REL_SENT;
  L().relReq({b.clId, 0});
}

void pd_SnBearerSetDefault(uint32_t) {
  Record(2);
  sys_PostCallNoArgs(TASK_CP, SetDefaultOnCp);
}

void pd_SnBearerOutput(NetPbuf* p) {
  if (!g.exists) return;
  L().txDataReq({g.b.clId, net_PbufToStream(p)});
}

void pd_SnBearerLowerSet(const PdSnBearerLower* lower) { g.lower = lower != nullptr ? lower : &kReal; }
const SndcpIpBearer* pd_SnBearerRecord() { return g.exists ? &g.b : nullptr; }
void pd_SnBearerTestReset() { g = State{}; }

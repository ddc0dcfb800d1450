#include "location/transports/transport_select.h"

#include <cstring>

#include "calls/short_data.h"
#include "core/bitfield.h"
#include "core/byte_stream.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/network/data_service.h"
#include "drivers/net_client.h"
#include "drivers/upcalls.h"
#include "keymgmt/kmm_key_refs.h"
#include "location/gps/gps_fix.h"
#include "location/loc_data_link.h"
#include "location/protocol/location_service.h"
#include "location/report/loc_report.h"
#include "location/transports/pp25_sentences.h"
#include "packet_data/net/net_pbuf.h"
#include "pers/services/location_relay.h"
#include "pers/services/short_data.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/selected_group.h"
#include "trunking/trk_channel_context.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kP25Trunked = 3;

// ---- Selection state ----

struct Selection {
  uint32_t active = LOC_TRANSPORT_NONE;
  uint8_t value = 0xFF;
  uint16_t network = UINT16_MAX;
};
Selection s;
void NoticeOwn(const char*) {}
LocTransportNoticeFn g_notice = NoticeOwn;

void NeedDatabase() {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(0, 0);
}
uint32_t Field(uint32_t id, uint16_t record, uint32_t width) {
  return db_ReadField(nullptr, id, record, 0, width, 0, 0);
}
uint8_t ProtocolValue(uint16_t network) {
  NeedDatabase();
  return static_cast<uint8_t>(Field(LOC_FIELD_PROTOCOL, network, 8));
}
bool ContextDigital() { return trk_ChannelContextGet().contextLoaded != 0 && trk_IsP25DigitalActive(); }
bool TrunkedNetwork() { return trk_GetCurrentNetworkType() == kP25Trunked; }

void Heard(const char* call) { g_notice(call); }

void StartSap48(uint16_t network) {
  if (Field(LOC_FIELD_SAP48_SERVICE, network, 1) == 0) return;
  s.active = LOC_TRANSPORT_SAP48;
  Heard("start sap48");
  nmea_Pp25Start();
  nmea_Pp25SapStart();
}

// ---- UDP client ----

struct Udp {
  uint8_t client = NET_CLIENT_NONE;
  uint8_t socket = NET_SOCKET_NONE;
  uint32_t owner = LOC_UDPC_IDLE_OWNER;
  LocUdpStateFn onState = nullptr;
  LocUdpResultFn onResult = nullptr;
  LocUdpReceiveFn onReceive = nullptr;
  uint32_t server = 0;
  uint16_t port = LOC_UDPC_CLOSED_PORT;
  uint32_t state = LOC_UDPC_CLOSED;
  uint8_t tag = 0;
  uint8_t busy = 0;
  SwTimer* timer = nullptr;
  SwStartCount starts{};
};
Udp u;

struct SocketReport {
  uint32_t event;  // 0 created, 1 bound, 4 sent, 5 confirm, 11 error
  uint8_t socket;
  uint8_t tag;
  uint32_t status;
};
struct Received {
  uint8_t socket;
  uint32_t address;
  uint16_t port;
  uint8_t* bytes;
  uint16_t length;
};

void UdpComplete(uint32_t code) {
  sys_StartCountBump(&u.starts);
  if (u.timer != nullptr) sys_TimerDelete(&u.timer);
  u.timer = nullptr;
  u.busy = 0;
  if (u.state != LOC_UDPC_CLOSED && u.onResult != nullptr) u.onResult(code);
}

void UdpTimerFired(uint32_t*) {
  sys_PostValue(TASK_PERS, [](void* a) {
    if (sys_StartCountCurrent(&u.starts, sys_ValueOf<uint32_t>(a))) UdpComplete(LOC_UDPC_FAILED);
  }, sys_StartCountNow(&u.starts));
}

void SocketClose(uint8_t socket) {
  if (socket != NET_SOCKET_NONE) net_SocketClosePost(socket);
}

void ReportOnPers(void* a) {
  const auto r = sys_ValueOf<SocketReport>(a);
  switch (r.event) {
    case 0:  // created
      if (r.status == 0 && u.state == LOC_UDPC_CREATING && r.tag == u.tag) {
        u.socket = r.socket;
        u.state = LOC_UDPC_BINDING;
        NeedDatabase();
        const NetAddrRequest q{u.socket, 0, static_cast<uint16_t>(Field(LOC_FIELD_UDP_LOCAL_PORT, 0, 16))};
        net_SocketBindPost(&q);
      } else if (r.status == 0) {
        SocketClose(r.socket);
      } else if (u.state == LOC_UDPC_CREATING && r.tag == u.tag) {
        // No socket for the current open: closed again, so a later open can
        // try anew instead of the client waiting for good.
        log_Error(LOC_LOG_UDP_EVENT, HAL_HERE(), r.status, r.tag);
        u.state = LOC_UDPC_CLOSED;
        if (u.onState != nullptr) u.onState(false);
      }
      return;
    case 1: {  // bound
      if (u.state != LOC_UDPC_BINDING) {
        log_Error(LOC_LOG_UDP_EVENT, HAL_HERE(), 1u << 8 | u.state, r.socket);
        return;
      }
      const bool mine = r.socket == u.socket;
      if (!mine || r.status != 0) log_Error(LOC_LOG_UDP_EVENT, HAL_HERE(), 1u << 8 | r.status, r.socket);
      u.state = mine && r.status == 0 ? LOC_UDPC_READY : LOC_UDPC_CLOSED;
      if (u.onState != nullptr) u.onState(u.state == LOC_UDPC_READY);
      return;
    }
    case 4:  // sent
      if (u.state != LOC_UDPC_READY) {
        log_Error(LOC_LOG_UDP_EVENT, HAL_HERE(), 4u << 8 | u.state, r.socket);
        UdpComplete(LOC_UDPC_FAILED);
        return;
      }
      if (r.socket != u.socket) log_Error(LOC_LOG_UDP_EVENT, HAL_HERE(), 4u << 8 | u.state, r.socket);
      UdpComplete(r.socket == u.socket && r.status == 0 ? LOC_UDPC_SENT : LOC_UDPC_FAILED);
      return;
    case 5:  // datagram confirm
      if (u.state == LOC_UDPC_READY && r.socket == u.socket && r.status == 0) return;
      UdpComplete(LOC_UDPC_FAILED);
      return;
    default:
      log_Error(LOC_LOG_UDP_EVENT, HAL_HERE(), r.event << 8 | u.state, r.socket);
      return;
  }
}

void Report(uint32_t event, uint8_t socket, uint8_t tag, uint32_t status) {
  sys_PostValue(TASK_PERS, ReportOnPers, SocketReport{event, socket, tag, status});
}
void OnCreated(const NetCreatedEvent* e) { Report(0, e->socket, e->tag, e->status); }
void OnBound(const NetBoundEvent* e) { Report(1, e->socket, 0, e->status); }
void OnSentTo(const NetStatusEvent* e) { Report(4, e->socket, 0, e->status); }
void OnConfirm(const NetConfirmEvent* e) { Report(5, e->socket, 0, e->status); }
void OnError(const NetStatusEvent* e) { Report(11, e->socket, 0, e->status); }
void OnReceived(const NetDatagramEvent* e) {
  if (e->pbuf == nullptr) return;
  const uint32_t total = net_PbufTotalLength(e->pbuf);
  const uint16_t length = static_cast<uint16_t>(total > UINT16_MAX ? UINT16_MAX : total);
  auto* bytes = static_cast<uint8_t*>(sys_Malloc(length != 0 ? length : 1));
  const uint16_t copied = net_PbufCopyOut(e->pbuf, bytes, length);
  net_PbufFree(e->pbuf);
  sys_PostValue(TASK_PERS, [](void* a) {
    const auto r = sys_ValueOf<Received>(a);
    if (u.state == LOC_UDPC_READY && r.socket == u.socket && u.onReceive != nullptr) {
      ByteStream* stream = sys_StreamNewReader(r.bytes, r.length, STREAM_SEGMENT_BORROWED);
      const LocUdpDatagram d{r.address, r.port, stream};
      u.onReceive(&d);
      sys_StreamFree(stream);
    }
    sys_Free(r.bytes);
  }, Received{e->socket, e->address, e->port, bytes, copied});
}
constexpr NetClientCallbacks kUdpCallbacks = {OnCreated, OnBound,  nullptr, nullptr,    OnSentTo, OnConfirm,
                                              nullptr,   nullptr,  nullptr, nullptr,    OnReceived, OnError};

// ---- Short data transport ----

struct ShortData {
  uint8_t active = 0;
  const ShortDataTxOps* ops = nullptr;  // of the frame being sent
  uint8_t noKey = 0;
  LocationQueryDoneFn reportNowDone = nullptr;
  uint16_t words[128] = {};
};
ShortData sd;

void SinkResult(uint32_t result) {
  if (sd.active != 0) loc_ReportResult(result != 0 ? 0 : 2);
}

}  // namespace

void loc_ShortDataSinkSend(const LocReportTriggers* triggers, const GpsFix*) {
  if (triggers->triggers == 0x1) return;
  pers_QueueShortData(SinkResult, 2, 0, 0, nullptr);
}
namespace {
constexpr LocReportSink kShortDataSink = {loc_ShortDataSinkSend, nullptr, nullptr};

void ShortDataReportNow(uint32_t, uint8_t, LocationQueryDoneFn done) {
  static const uint8_t kNotSent[1] = {0};
  if (sd.reportNowDone != nullptr) {
    if (done != nullptr) done(kNotSent, sys_LocalPortId());
    return;
  }
  sd.reportNowDone = done;
  pers_QueueShortData([](uint32_t result) {
    const uint8_t r[1] = {static_cast<uint8_t>(result != 0 ? 1 : 0)};
    LocationQueryDoneFn fn = sd.reportNowDone;
    sd.reportNowDone = nullptr;
    if (fn != nullptr) fn(r, sys_LocalPortId());
  }, 2, pers_Option1093E() ? 1 : 0, 0, nullptr);
}

}  // namespace

void loc_ShortDataConfirm(ByteStream* stream, uint32_t status) {
  const ShortDataTxOps* ops = sd.ops;
  if (ops != nullptr) {
    if (status == 0) {
      if (ops->slot[2] != nullptr) ops->slot[2](0);
      if (ops->slot[1] != nullptr) ops->slot[1](0);
    } else if (ops->slot[1] != nullptr) {
      ops->slot[1](SD_TX_FAILED);
    }
  }
  sys_StreamFree(stream);
}

void loc_ShortDataReceive(ByteStream* stream, uint32_t, uint32_t, uint32_t) {
  if (stream == nullptr) return;
  const uint16_t available = sys_StreamAvailable(stream);
  const uint32_t want = available / 2;
  const uint32_t room = sizeof sd.words / 2;
  const uint32_t take = want < room ? want : room;
  uint8_t bytes[sizeof sd.words];
  const uint16_t got = sys_StreamReadBytes(stream, bytes, take * 2);
  if (take < want || got != take * 2) log_Error(LOC_LOG_SHORT_FRAME, HAL_HERE(), want, got);
  for (uint32_t i = 0; i < got / 2u; ++i) sd.words[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  (void)msg_ShortDataReceive(got, bytes, 0);
  pd_DatagramRelease(stream, 0);
}

void loc_ShortDataSender(const ShortDataTxOps* ops, const ShortDataTxDescriptor* d, uint32_t, uint32_t,
                         uint32_t direct) {
  if (d == nullptr || d->buffer == nullptr) SYS_FATAL(0, 0);
  const uint32_t bytes = (d->flags >> 1) & 0xFFF;
  const uint32_t count = (bytes + 1) / 2;
  if (count == 0) log_Error(LOC_LOG_SHORT_FRAME, HAL_HERE(), 0, 0);
  uint32_t keyRef = 0;
  if (!loc_DataKeyLookup(&keyRef)) {
    sd.noKey = 1;
    sys_PostValue(TASK_PERS, [](void* a) {
      const auto* o = sys_ValueOf<const ShortDataTxOps*>(a);
      if (o != nullptr && o->slot[3] != nullptr) o->slot[3](SD_TX_FAILED | LOC_SENDER_NO_KEY);
    }, ops);
    return;
  }
  ByteStream* stream = sys_StreamNewZeroed(count * 2 != 0 ? count * 2 : 1);
  const uint16_t written = sys_StreamWriteWords16(stream, d->buffer, count * 2);
  if (written != count * 2) log_Error(LOC_LOG_SHORT_FRAME, HAL_HERE(), count, written);
  sd.ops = ops;
  if (direct != 0) {
    pd_ServiceSend(LOC_SHORT_DATA_SAP, LOC_SHORT_DATA_MFID, stream, 5, LOC_ALL_UNITS, keyRef);
  } else {
    loc_PostLinkRequest(LOC_SHORT_DATA_SAP, LOC_SHORT_DATA_MFID, stream, 0, LOC_ALL_UNITS, keyRef, 0);
  }
}

namespace {

// ---- Voice position provider ----

struct Voice {
  uint32_t state = 0;
  uint8_t reporting = 0;
  uint16_t mode = 0;
  uint8_t includePosition = 0;
  uint32_t request[2] = {};
  uint8_t toggle = 0;
  uint8_t output[LOC_VOICE_OUTPUT_BYTES] = {};
};
Voice v;

CpTxData VoiceFetch() {
  v.output[0] = 1;
  if (v.state != 2) return {nullptr, 0};
  if (v.request[0] == 1) {
    v.output[1] = v.toggle == 0 ? 0x2A : 0x2C;
    v.output[2] = v.toggle == 0 ? 0x2B : 0x2D;
    v.toggle ^= 1;
  } else {
    v.output[0] = 0x03;
    v.output[1] = 0x2A;
  }
  GpsFix fix{};
  (void)gps_GetLatestFix(&fix);
  loc_VoicePositionEncode(&fix, v.includePosition != 0, (v.request[1] >> 24) != 0, v.output + 5);
  return {v.output, LOC_VOICE_OUTPUT_BYTES};
}

bool VoiceProvider(const uint32_t* request, CpTxDataFetchFn* fetch) {
  if (v.state != 2 || request == nullptr) return false;
  const bool asked = (request[1] >> 24) != 0;
  if (v.mode != 1 && !(v.mode == 2 && asked)) return false;
  v.request[0] = request[0];
  v.request[1] = request[1];
  if (fetch != nullptr) *fetch = VoiceFetch;
  return true;
}

}  // namespace

// ---- Selection ----

void loc_TransportSelect(uint16_t network) {
  const uint8_t value = ProtocolValue(network);
  if (value == 5 && s.value == 5 && s.active == LOC_TRANSPORT_PROTOCOL) return;
  if (value == 2 && s.network == network && s.active == LOC_TRANSPORT_PP25_UDP) return;
  if (!pers_IsLocationReportingOn()) {
    if (value == 0) StartSap48(network);
    return;
  }
  loc_TransportStop();
  s.value = value;
  s.network = network;
  switch (value) {
    case 0:
      StartSap48(network);
      return;
    case 1:
      if (TrunkedNetwork()) return;
      s.active = LOC_TRANSPORT_SHORT_DATA;
      Heard("start short data");
      loc_ShortDataStart();
      return;
    case 2:
      if (!ContextDigital()) return;
      if (TrunkedNetwork()) {
        s.active = LOC_TRANSPORT_PP25_UDP;
        Heard("start pp25 udp");
        nmea_Pp25Start();
        nmea_Pp25UdpStart();
      } else {
        s.active = LOC_TRANSPORT_SAP48;
        Heard("start pp25 sap48");
        nmea_Pp25Start();
        nmea_Pp25SapStart();
      }
      return;
    case 3:
      return;
    case 5:
      if (!ContextDigital()) return;
      s.active = LOC_TRANSPORT_PROTOCOL;
      Heard("start protocol");
      (void)loc_ProtocolStart(network);
      return;
    default:
      // The value comes from the programmed codeplug: a value no transport
      // has leaves reporting without one rather than stopping every start.
      log_Error(LOC_LOG_BAD_PROTOCOL, HAL_HERE(), value, network);
      return;
  }
}

void loc_TransportStop() {
  Heard("loc_TransportStop");
  switch (s.active) {
    case LOC_TRANSPORT_SAP48: nmea_Pp25SapStop(); break;
    case LOC_TRANSPORT_SHORT_DATA: loc_ShortDataStop(); break;
    case LOC_TRANSPORT_PP25_UDP: nmea_Pp25UdpStop(); break;
    case LOC_TRANSPORT_PROTOCOL: loc_ProtocolStop(0); break;
    default: break;
  }
  s.active = LOC_TRANSPORT_NONE;
}

uint32_t loc_TransportActive() { return s.active; }

void loc_ReportingReconfigure(uint16_t network) {
  LocReportConfig config{};
  NeedDatabase();
  const uint8_t value = ProtocolValue(network);
  const uint8_t key = value == 0 ? 0 : static_cast<uint8_t>(Field(LOC_FIELD_PROFILE_KEY, network, 8));
  bool loaded = false;
  if (value <= 3) {
    loaded = loc_ReportProfileLoad(&config, key, true, true);
    if (!TrunkedNetwork()) config.emergencyEnabled = 0;
  } else if (value == 5) {
    loaded = loc_ReportConfigPrepare(&config, network);
  } else {
    log_Error(LOC_LOG_BAD_PROTOCOL, HAL_HERE(), value, network);
  }
  if (!loc_ReportConfigure(loaded ? &config : nullptr)) log_Error(LOC_LOG_RECONFIGURE, HAL_HERE(), value, network);
}

// ---- UDP client ----

bool loc_UdpClientOpen(uint32_t owner, LocUdpStateFn state, LocUdpResultFn result, LocUdpReceiveFn receive) {
  if (u.state != LOC_UDPC_CLOSED) return false;
  u.onState = state;
  u.onResult = result;
  u.onReceive = receive;
  u.owner = owner;
  if (u.client == NET_CLIENT_NONE) u.client = net_ClientRegister(&kUdpCallbacks);
  NeedDatabase();
  uint8_t address[4] = {0xAC, 0x10, 0x00, 0x00};
  (void)db_ReadArray(nullptr, LOC_FIELD_UDP_SERVER, 0, 4, DB_ARRAY_BYTES, address, 0);
  u.server = sys_GetBe32(address);
  u.port = static_cast<uint16_t>(Field(LOC_FIELD_UDP_SERVER_PORT, 0, 16));
  ++u.tag;
  const NetCreateRequest q{u.client, u.tag, NET_SOCKET_UDP};
  net_SocketCreatePost(&q);
  u.state = LOC_UDPC_CREATING;
  return true;
}

void loc_UdpClientClose() {
  if (u.state == LOC_UDPC_CLOSED) return;
  SocketClose(u.socket);
  u.socket = NET_SOCKET_NONE;
  u.state = LOC_UDPC_CLOSED;
  u.owner = LOC_UDPC_IDLE_OWNER;
  u.onState = nullptr;
  u.onResult = nullptr;
  u.onReceive = nullptr;
  u.server = 0;
  u.port = LOC_UDPC_CLOSED_PORT;
  u.busy = 0;
  sys_StartCountBump(&u.starts);
  if (u.timer != nullptr) sys_TimerDelete(&u.timer);
  u.timer = nullptr;
}

void loc_UdpClientSend(ByteStream* stream, uint32_t address, uint16_t port) {
  if (u.busy != 0) {
    sys_PostCallNoArgs(TASK_PERS, [](void*) {
      if (u.onResult != nullptr) u.onResult(LOC_UDPC_BUSY);
    });
    return;
  }
  u.busy = 1;
  if (u.socket == NET_SOCKET_NONE || u.state != LOC_UDPC_READY) {
    UdpComplete(LOC_UDPC_FAILED);
    return;
  }
  const bool given = address != 0 && port != 0;
  const uint32_t to = given ? address : u.server;
  const uint16_t toPort = given ? port : u.port;
  if (u.timer == nullptr) u.timer = sys_TimerCreateArg(UdpTimerFired, 0);
  sys_StartCountBump(&u.starts);
  sys_TimerStart(u.timer, LOC_UDPC_SEND_MS);
  const uint16_t length = stream != nullptr ? sys_StreamAvailable(stream) : 0;
  NetPbuf* p = net_PbufAlloc(length);
  if (p == nullptr) {
    log_Error(LOC_LOG_UDP_PBUF, HAL_HERE(), length, 0);
    UdpComplete(LOC_UDPC_FAILED);
    return;
  }
  if (length != 0) {
    auto* bytes = static_cast<uint8_t*>(sys_Malloc(length));
    const uint16_t n = sys_StreamPeek(stream, bytes, length, 0);
    (void)net_PbufCopyIn(p, bytes, n);
    sys_Free(bytes);
  }
  const NetSendToRequest q{u.socket, p, to, toPort};
  net_SocketSendToPost(&q);
}

uint32_t loc_UdpClientState() { return u.state; }

// ---- Short data transport ----

void loc_ShortDataStart() {
  pd_ServiceUnregister(LOC_SHORT_DATA_SAP, LOC_SHORT_DATA_MFID);
  if (trk_IsP25DigitalActive()) {
    if (pd_ServiceRegister(LOC_SHORT_DATA_SAP, LOC_SHORT_DATA_MFID, TASK_PERS, loc_ShortDataConfirm, loc_ShortDataReceive) ==
        0)
      log_Error(LOC_LOG_TRANSPORT_REFUSED, HAL_HERE(), 1, LOC_SHORT_DATA_SAP);
    msg_ShortDataTransmitterSet(loc_ShortDataSender);
  } else {
    msg_ShortDataTransmitterSet(nullptr);
  }
  if (!loc_ReportSinkSet(&kShortDataSink)) {
    log_Error(LOC_LOG_TRANSPORT_REFUSED, HAL_HERE(), 2, 0);
    return;
  }
  pers_SetLocationQueryHook(ShortDataReportNow);
  sd.active = 1;
}

void loc_ShortDataStop() {
  msg_ShortDataTransmitterSet(nullptr);
  pd_ServiceUnregister(LOC_SHORT_DATA_SAP, LOC_SHORT_DATA_MFID);
  loc_ReportSinkClear();
  pers_SetLocationQueryHook(nullptr);
  sd.active = 0;
}

bool loc_DataKeyLookup(uint32_t* keyRef) {
  const uint16_t list = trk_GetSelectedGroupListKey();
  uint32_t ref = 0;
  const bool found = list == 0 || kmm_KeyRefFindByStorage(&ref, list, 0, 1, 1);
  if (keyRef != nullptr) *keyRef = list == 0 ? 0 : ref;
  return found;
}

// ---- Voice position ----

void loc_VoicePositionInit() {
  if (v.state == 2) v.state = 1;
  if (!trk_IsP25DigitalActive()) return;
  NeedDatabase();
  v.mode = static_cast<uint16_t>(Field(LOC_FIELD_VOICE_MODE, trk_GetCurrentNetworkIndex(), 16));
  if (v.mode == 0) return;
  if (v.state == 0) {
    v.reporting = Field(LOC_FIELD_REPORTING, 0, 1) != 0 ? 1 : 0;
    cp_TxDataProviderSet(2, VoiceProvider);
  }
  v.includePosition = v.reporting;
  v.state = 2;
}

void loc_VoicePositionEncode(const GpsFix* fix, bool includePosition, bool requestBit, uint8_t* b) {
  std::memset(b, 0, LOC_VOICE_BLOCK_BYTES);
  if (requestBit) b[13] |= 0x40;
  if (!includePosition) {
    b[13] |= 0x30;
    return;
  }
  if (fix->status != GPS_FIX_VALID && fix->status != GPS_FIX_STALE) return;
  sys_PutBe16(b, fix->latMinuteFraction);
  b[2] = static_cast<uint8_t>((fix->latHemisphere != 1 ? 0x80 : 0) | (fix->latMinutes & 0x7F));
  b[3] = static_cast<uint8_t>(fix->latDegrees);
  sys_PutBe16(b + 4, fix->lonMinuteFraction);
  b[6] = static_cast<uint8_t>((fix->lonHemisphere != 3 ? 0x80 : 0) | (fix->lonMinutes & 0x7F));
  b[7] = static_cast<uint8_t>(fix->lonDegrees);
  const uint32_t second = uint32_t{fix->hour} * 3600 + uint32_t{fix->minute} * 60 + fix->second;
  sys_PutBe16(b + 8, static_cast<uint16_t>(second));
  if ((second & 0x10000) != 0) b[13] |= 0x80;
  if (fix->status != GPS_FIX_VALID) return;
  const uint32_t speed = static_cast<uint32_t>(fix->speedKnots < 0 ? 0 : fix->speedKnots) * 10 + fix->speedTenths;
  const uint32_t course = static_cast<uint32_t>(fix->courseDegrees < 0 ? 0 : fix->courseDegrees) * 10 + fix->courseTenths;
  b[10] = static_cast<uint8_t>(speed);
  b[11] = static_cast<uint8_t>(course);
  b[12] = static_cast<uint8_t>((speed >> 8 & 0x0F) | (course >> 8 & 0x0F) << 4);
  b[13] |= static_cast<uint8_t>(0x10 | (fix->satellitesInFix > 15 ? 15 : fix->satellitesInFix));
}

// ---- Tests ----

LocTransportView loc_TransportView() {
  return {s.active, s.value,   s.network, u.state,  u.owner, u.server, u.port,
          u.tag,    u.busy,    sd.active, sd.noKey, v.state, v.mode};
}

LocTransportNoticeFn loc_TransportNoticeTestSet(LocTransportNoticeFn fn) { return sys_HookSet(g_notice, fn, NoticeOwn); }

// The timers lived in the earlier machine's heap: forgotten, not freed.
void loc_TransportTestReset() {
  s = Selection{};
  u = Udp{};
  sd = ShortData{};
  v = Voice{};
}

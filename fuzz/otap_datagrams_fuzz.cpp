// Fuzz target of over-the-air programming's received PDUs: datagrams and
// broadcast PDUs of any length and bytes, from the programming server's
// address A, its address B or another host, handed to otap_PduReceive (the
// UDP bearer's receive entry) on FS_CLIENT of a running radio whose entity
// 0x123456 is started on the bridge's bearer and registered, with the
// virtual clock stepped between them. The UDP bearer's socket calls go to a
// socket fake that reports as the socket layer does; the entity, the
// bearer, registration and the dispatcher are the radio's own. No stop is
// allowed and every PDU buffer is freed.
#include <vector>

#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "otap/otap_entity.h"
#include "otap/otap_pdu.h"
#include "otap/otap_test_hooks.h"
#include "otap/pdu_transport.h"
#include "otap/registration.h"
#include "otap/udp_bearer.h"
#include "packet_data/net/net_pbuf.h"
#include "platform/testkit/machine.h"

namespace {

constexpr const char* kTarget = "otap_datagrams";
constexpr uint32_t kEntity = 0x123456;
constexpr uint32_t kServer = 0x0AFE0002;  // profile 0's addresses A and B
constexpr uint16_t kPortA = 49200;
constexpr uint16_t kPortB = 49201;
constexpr uint8_t kSocket = 4;

// ---- The socket fake: reports on the CP task as the socket layer does ----

uint8_t Register(const NetClientCallbacks*) { return 5; }
void Create(const NetCreateRequest* r) {
  const NetCreatedEvent e = {kSocket, r->tag, 0};
  sys_PostValue(TASK_CP, [](void* a) {
    const auto v = sys_ValueOf<NetCreatedEvent>(a);
    otap_UdpBearerCallbacks()->onCreated(&v);
  }, e);
}
void Bind(const NetAddrRequest* r) {
  const NetBoundEvent e = {r->socket, r->port, 0};
  sys_PostValue(TASK_CP, [](void* a) {
    const auto v = sys_ValueOf<NetBoundEvent>(a);
    otap_UdpBearerCallbacks()->onBound(&v);
  }, e);
}
void SendTo(const NetSendToRequest* r) {
  net_PbufFree(r->pbuf);
  const NetStatusEvent e = {r->socket, 0};
  sys_PostValue(TASK_CP, [](void* a) {
    const auto v = sys_ValueOf<NetStatusEvent>(a);
    otap_UdpBearerCallbacks()->onSentTo(&v);
  }, e);
}
void Close(uint8_t) {}
constexpr OtapNetOps kNet = {Register, Create, Bind, SendTo, Close};

std::vector<uint8_t> g_bytes;
OtapEndpoint g_from;

void OnFsClient(void (*fn)(void*)) {
  sys_PostCallNoArgs(TASK_FS_CLIENT, fn);
  tk::RunFor(20);
}

// The running radio with its entity started on the bridge's bearer (the
// factory codeplug has OTAP off, so the entity is created as the start's
// last steps create it), the UDP bearer open and registration answered.
void Prepare() {
  fz::kRadioRunning.prepare();
  otap_UdpBearerTestNet(&kNet);
  OnFsClient([](void*) {
    if (!otap_BearerListExists()) otap_BearerListInit();
    (void)otap_EntityCreate(kEntity);
    const OtapBearerRecord b = {0x0AFE0001, {0, 1500, 115200, 1, 0}};
    (void)otap_BearerListAdd(&b);
    otap_BearerSelect(otap_BearerListEnable());
  });
  tk::RunFor(50);
  g_bytes = {0x82, 0x00, 0x01, 0x12, 0x34, 0x56, 0x01};  // REGISTER_RESPONSE, registered
  g_from = {kServer, kPortA};
  OnFsClient([](void*) { otap_PduReceive(&g_from, g_bytes.data(), static_cast<uint16_t>(g_bytes.size())); });
  if (otap_UdpBearerState() != OTAP_UDP_OPEN || otap_IsRegistered() == 0)
    fz::Finding(kTarget, "start", "the entity is not registered on an open bearer");
}
const fz::Start kRegistered{"otap entity registered", Prepare};

struct Place {
  const uint32_t OtapDispatchCounts::*count;
  const char* name;
};
constexpr Place kPlaces[] = {
    {&OtapDispatchCounts::dropped_host, "otap: other host dropped"},
    {&OtapDispatchCounts::broadcast, "otap: broadcast to the engines"},
    {&OtapDispatchCounts::broadcast_ignored, "otap: broadcast while unregistered"},
    {&OtapDispatchCounts::invalid, "otap: invalid datagram"},
    {&OtapDispatchCounts::unregistered, "otap: datagram while unregistered"},
    {&OtapDispatchCounts::other_destination, "otap: other destination"},
    {&OtapDispatchCounts::unchecked, "otap: command without checksum"},
};
struct TypePlace {
  uint8_t type;
  const char* name;
};
constexpr TypePlace kTypes[] = {
    {OTAP_REGISTER_RESPONSE, "otap: register response"}, {OTAP_ACTIVATE_COMMAND, "otap: activate"},
    {OTAP_GET_FILE_COMMAND, "otap: get file"},           {OTAP_PUT_FILE_COMMAND, "otap: put file"},
    {OTAP_ROLLBACK_COMMAND, "otap: rollback"},           {OTAP_QUERY_STATUS_COMMAND, "otap: query status"},
};

// Records: u8 source (mod 3: server A, server B, another host), u16 time
// step in ms, u16 length (mod 1473), that many PDU bytes (cut to what is
// left), all big-endian.
void RunPdus(const uint8_t* data, size_t size) {
  try {
    const OtapDispatchCounts before = otap_DispatchCounts();
    const uint32_t live = otap_PduBufferLiveCount();
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
      const uint8_t source = byte() % 3;
      const uint16_t step = static_cast<uint16_t>(byte() << 8 | byte());
      size_t length = static_cast<uint16_t>(byte() << 8 | byte()) % 1473;
      if (length > size - at) length = size - at;
      g_bytes.assign(data + at, data + at + length);
      at += length;
      g_from = source == 0 ? OtapEndpoint{kServer, kPortA}
                           : source == 1 ? OtapEndpoint{kServer, kPortB} : OtapEndpoint{0x0A000009, kPortA};
      OnFsClient([](void*) { otap_PduReceive(&g_from, g_bytes.data(), static_cast<uint16_t>(g_bytes.size())); });
      tk::RunFor(step);
    }
    tk::RunFor(2'000);
    const OtapDispatchCounts& after = otap_DispatchCounts();
    for (const Place& p : kPlaces)
      if (after.*p.count > before.*p.count) fz::Reach(p.name);
    for (const TypePlace& t : kTypes)
      if (after.by_type[t.type] > before.by_type[t.type]) fz::Reach(t.name);
    if (otap_PduBufferLiveCount() != live + otap_TxQueueCount())
      fz::Finding(kTarget, "drain", "a PDU buffer was not freed");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding(kTarget, "pdus", stop);
  }
}

}  // namespace

int kr_FuzzOtapDatagrams(const uint8_t* data, size_t size) {
  fz::RunOnCopy(kTarget, kRegistered, RunPdus, data, size);
  return 0;
}

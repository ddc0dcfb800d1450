#include "fuzz/otap_fuzz_kit.h"

#include "core/msg.h"
#include "core/post_value.h"
#include "core/task.h"
#include "otap/otap_entity.h"
#include "otap/udp_bearer_test_hooks.h"
#include "otap/pdu_transport.h"
#include "otap/registration.h"
#include "packet_data/net/net_pbuf.h"
#include "platform/testkit/machine.h"

namespace fz {
namespace {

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
  kRadioRunning.prepare();
  otap_UdpBearerTestNet(&kNet);
  OnFsClient([](void*) {
    if (!otap_BearerListExists()) otap_BearerListInit();
    (void)otap_EntityCreate(kOtapEntity);
    const OtapBearerRecord b = {0x0AFE0001, {0, 1500, 115200, 1, 0}};
    (void)otap_BearerListAdd(&b);
    otap_BearerSelect(otap_BearerListEnable());
  });
  tk::RunFor(50);
  g_bytes = {0x82, 0x00, 0x01, 0x12, 0x34, 0x56, 0x01};  // REGISTER_RESPONSE, registered
  g_from = {kOtapServer, kOtapPortA};
  OnFsClient([](void*) { otap_PduReceive(&g_from, g_bytes.data(), static_cast<uint16_t>(g_bytes.size())); });
  if (otap_UdpBearerState() != OTAP_UDP_OPEN || otap_IsRegistered() == 0)
    Finding("otap", "start", "the entity is not registered on an open bearer");
}


}  // namespace

const Start kOtapRegistered{"otap entity registered", Prepare};

void OtapReceive(const OtapEndpoint& from, const std::vector<uint8_t>& bytes, uint32_t step_ms) {
  g_bytes = bytes;
  g_from = from;
  sys_PostCallNoArgs(TASK_FS_CLIENT,
                     [](void*) { otap_PduReceive(&g_from, g_bytes.data(), static_cast<uint16_t>(g_bytes.size())); });
  tk::RunFor(step_ms);
}

}  // namespace fz

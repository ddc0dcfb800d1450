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
#include "fuzz/otap_fuzz_kit.h"
#include "otap/otap_entity.h"
#include "otap/otap_pdu.h"
#include "otap/receive_dispatch_test_hooks.h"
#include "otap/pdu_transport.h"
#include "otap/registration.h"
#include "otap/udp_bearer.h"
#include "packet_data/net/net_pbuf.h"
#include "platform/testkit/machine.h"

namespace {

constexpr const char* kTarget = "otap_datagrams";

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
      const std::vector<uint8_t> bytes(data + at, data + at + length);
      at += length;
      const OtapEndpoint from = source == 0   ? OtapEndpoint{fz::kOtapServer, fz::kOtapPortA}
                                : source == 1 ? OtapEndpoint{fz::kOtapServer, fz::kOtapPortB}
                                              : OtapEndpoint{0x0A000009, fz::kOtapPortA};
      fz::OtapReceive(from, bytes, step);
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
  fz::RunOnCopy(kTarget, fz::kOtapRegistered, RunPdus, data, size);
  return 0;
}

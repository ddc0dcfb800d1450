// Fuzz target of the default route listener's received datagrams: UDP
// datagrams of any length and bytes, from any source address and port, to
// the listener of a radio started in its running state, brought to its
// listening state as the socket layer would. No stop is allowed, nothing may
// read past the datagram, and every packet buffer is freed.
#include <vector>

#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "packet_data/net/net_pbuf.h"
#include "packet_data/net/net_socket_double.h"
#include "pers/services/route_listener.h"
#include "platform/testkit/machine.h"

namespace {

// The socket layer of the run: buffers are had, requests go nowhere.
class Sockets : public NetSocketDouble {
 public:
  uint8_t ClientRegister(const NetClientCallbacks*) override { return NET_CLIENT_NONE; }
  void ClientUnregister(uint8_t) override {}
  void Create(const NetCreateRequest&) override {}
  void Bind(const NetAddrRequest&) override {}
  void Listen(uint8_t) override {}
  void Recved(const NetRecvedRequest&) override {}
  void Write(uint8_t, const uint8_t*, uint16_t) override {}
  void SendTo(const NetSendToRequest& r) override { net_PbufFree(r.pbuf); }
  void Close(uint8_t) override {}
  void CloseNotify(uint8_t, NetCloseDoneFn) override {}
  bool PbufAvailable(uint16_t) override { return true; }
};

bool g_taken;
void Listener(uint32_t, uint32_t metric) { g_taken = g_taken || metric <= 15; }

bool g_done;

// Records: u8 flags (bit 0: source port 520, else 519), u32 source address,
// u8 length, that many datagram bytes (cut to what is left).
void RunDatagrams(const uint8_t* data, size_t size) {
  static Sockets sockets;
  net_SetSocketDouble(&sockets);
  g_taken = false;
  const uint32_t live = net_PbufLiveCount();
  try {
    g_done = false;
    sys_PostCallNoArgs(TASK_CP, [](void*) {
      const NetCreatedEvent created = {0, 0, 0};
      pers_RouteSocketResult(&created);
      const NetBoundEvent bound = {0, 520, 0};
      pers_RouteBindResult(&bound);
      net_DefaultRouteListenerAdd(Listener);
      g_done = true;
    });
    if (tk::RunUntil([] { return g_done; }, 1'000) != KERN_RUN_CONDITION) {
      fz::Finding("rip_datagrams", "listen", "the listener was not set up");
    }
    const uint32_t dropped = pers_RouteView().dropped;
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
      const uint8_t flags = byte();
      uint32_t address = 0;
      for (int i = 0; i < 4; ++i) address = address << 8 | byte();
      size_t length = byte();
      if (length > size - at) length = size - at;
      NetPbuf* p = net_PbufAlloc(static_cast<uint16_t>(length));
      net_PbufCopyIn(p, data + at, static_cast<uint16_t>(length));
      at += length;
      const NetDatagramEvent r = {0, p, address, static_cast<uint16_t>((flags & 1) != 0 ? 520 : 519)};
      pers_RouteDatagramIn(&r);
      tk::RunFor(10);
    }
    if (g_taken) fz::Reach("route: default route taken");
    if (pers_RouteView().dropped > dropped) fz::Reach("route: datagram dropped");
    if (net_PbufLiveCount() != live) fz::Finding("rip_datagrams", "datagrams", "a packet buffer was not freed");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("rip_datagrams", "datagrams", stop);
  }
  net_SetSocketDouble(nullptr);
}

}  // namespace

int kr_FuzzRipDatagrams(const uint8_t* data, size_t size) {
  fz::RunOnCopy("rip_datagrams", fz::kRadioRunning, RunDatagrams, data, size);
  return 0;
}

// Fuzz target of the IP stack's input: IPv4 packets and ARP packets of any
// length and bytes arriving on an interface of a running radio that is up,
// resolves next hops by ARP over a 3-byte link, has its transmit queue on,
// and holds a bound UDP socket. No stop is allowed, nothing may read past a
// packet, and lwIP's pools and heap are back at their start counts after
// the socket and interface are gone.
#include <vector>

#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "lwip/memp.h"
#include "lwip/stats.h"
#include "packet_data/net/net_interfaces.h"
#include "packet_data/net/net_pbuf.h"
#include "packet_data/net/net_sockets.h"
#include "platform/testkit/machine.h"

namespace {

constexpr uint32_t kRadio = 0x0A000001;  // 10.0.0.1
constexpr uint16_t kPort = 7000;

uint16_t g_index;
uint8_t g_client;
uint8_t g_socket = NET_SOCKET_NONE;
bool g_step_done;

uint32_t PoolsInUse() {
  uint32_t used = lwip_stats.mem.used;
  for (int i = 0; i < MEMP_MAX; ++i) used += lwip_stats.memp[i]->used;
  return used;
}

void OnCreated(const NetCreatedEvent* e) {
  g_socket = e->socket;
  const NetAddrRequest bind{e->socket, 0, kPort};
  net_SocketBindPost(&bind);
}
void OnBound(const NetBoundEvent*) { g_step_done = true; }
void OnStatus(const NetStatusEvent*) {}
void OnReceived(const NetDatagramEvent* e) {
  fz::Reach("ip: udp datagram received");
  net_PbufFree(e->pbuf);
}
void OnWritten(uint8_t, uint16_t, uint32_t) {}
void OnSocket(uint8_t) {}
void OnAccepted(uint8_t, uint8_t) {}
void OnAcknowledged(uint8_t, uint16_t) {}
void OnConfirm(const NetConfirmEvent*) {}

const NetClientCallbacks kClient = {OnCreated, OnBound,  OnStatus,   OnStatus,       OnStatus,   OnConfirm,
                                    OnWritten, OnSocket, OnAccepted, OnAcknowledged, OnReceived, OnStatus};

// The bearer: done with each packet at once.
void BearerSend(NetPbuf*) { net_InterfaceSendNextPost(&g_index); }
void LinkSend(const NetLinkPacket*) { net_InterfaceSendNextPost(&g_index); }
void ArpSend(const NetLinkPacket*) { fz::Reach("ip: arp packet answered"); }

// Runs fn on the CP task, then the machine for a while.
void OnCp(void (*fn)(void*)) {
  g_step_done = false;
  sys_PostCallNoArgs(TASK_CP, fn);
  tk::RunFor(20);
}

// Records: u8 kind (bit 0: ARP, else IPv4), u16 length (big-endian), that
// many packet bytes (cut to what is left).
void RunPackets(const uint8_t* data, size_t size) {
  const uint32_t pools = PoolsInUse();
  try {
    OnCp([](void*) {
      static const uint8_t own[3] = {1, 2, 3};
      static const uint8_t target[3] = {0, 0, 0};
      g_index = net_InterfaceAddIp(BearerSend);
      net_InterfaceSetAddress(g_index, kRadio);
      net_InterfaceSetNetmask(g_index, 0xFFFFFF00);
      net_InterfaceSetGateway(g_index, 0);
      net_InterfaceSetMtu(g_index, 1500);
      net_InterfaceSetLink(g_index, 33, 3, own, target, 4, LinkSend, ArpSend);
      net_InterfaceQueueEnable(g_index, 4, 5);
      net_InterfaceUp(g_index);
      g_client = net_ClientRegister(&kClient);
      const NetCreateRequest create{g_client, 0, NET_SOCKET_UDP};
      net_SocketCreatePost(&create);
    });
    if (!g_step_done) fz::Finding("ip_input", "set-up", "the socket was not bound");
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
      const uint8_t kind = byte();
      size_t length = static_cast<size_t>(byte()) << 8;
      length |= byte();
      if (length > size - at) length = size - at;
      static std::vector<uint8_t> packet;
      static bool arp;
      packet.assign(data + at, data + at + length);
      arp = (kind & 1) != 0;
      at += length;
      OnCp([](void*) {
        NetPbuf* p = net_PbufAlloc(static_cast<uint16_t>(packet.size()));
        if (p == nullptr) return;
        net_PbufCopyIn(p, packet.data(), static_cast<uint16_t>(packet.size()));
        if (arp) {
          net_InterfaceArpInput(g_index, p);
        } else {
          net_InterfaceInput(g_index, p);
        }
      });
    }
    tk::RunFor(100);
    OnCp([](void*) {
      net_SocketClosePost(g_socket);
      net_ClientUnregister(g_client);
      net_InterfaceRemove(g_index);
    });
    // No socket listens, so no TCP state outlives the input: the pools are
    // back once the socket, the ARP entries and the interface are gone.
    tk::RunFor(100);
    if (PoolsInUse() != pools) fz::Finding("ip_input", "packets", "lwIP's pools are not back at their start");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("ip_input", "packets", stop);
  }
}

}  // namespace

int kr_FuzzIpInput(const uint8_t* data, size_t size) {
  fz::RunOnCopy("ip_input", fz::kRadioRunning, RunPackets, data, size);
  return 0;
}

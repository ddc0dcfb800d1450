// Fuzz target of the device API's received datagrams: UDP datagrams of any
// length and bytes from any IPv4 endpoint to the device API's socket of a
// radio started by the real start-up (PERS running, the socket bound),
// delivered as the socket layer's onReceived on the CP task, with the
// virtual clock stepped between them. No stop is allowed, nothing may read
// past a datagram, and every packet buffer is freed.
#include <vector>

#include "core/task.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/radio_status.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "packet_data/net/net_pbuf.h"
#include "platform/testkit/machine.h"

namespace {

std::vector<uint8_t> g_bytes;
uint32_t g_address;
uint16_t g_port;
bool g_delivered;

// CP task: the datagram as the socket layer hands it over (the pbuf the
// service's from here on).
void Deliver(void*) {
  NetPbuf* p = net_PbufAlloc(static_cast<uint16_t>(g_bytes.size()));
  if (p != nullptr) {
    net_PbufCopyIn(p, g_bytes.data(), static_cast<uint16_t>(g_bytes.size()));
    const NetDatagramEvent e = {api_ServiceView().service->interface->id, p, g_address, g_port};
    api_OnDatagram(&e);
  }
  g_delivered = true;
}

// Records: u32 source address, u16 source port, u16 time step in ms (each
// big-endian), u16 length (mod 1473), that many datagram bytes (cut to what
// is left).
void RunDatagrams(const uint8_t* data, size_t size) {
  try {
    if (!api_IsServerUp() || api_ServiceView().service->socket_state != API_SOCKET_READY) {
      fz::Finding("api_datagrams", "start", "the device API's socket is not bound");
      return;
    }
    const uint32_t live = net_PbufLiveCount();
    const uint32_t handled = api_ServiceView().datagrams_handled;
    const uint32_t served = api_RadioStatusView().served;
    bool observer = false;
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
      g_address = 0;
      for (int i = 0; i < 4; ++i) g_address = g_address << 8 | byte();
      g_port = static_cast<uint16_t>(byte() << 8 | byte());
      const uint16_t step = static_cast<uint16_t>(byte() << 8 | byte());
      size_t length = static_cast<uint16_t>(byte() << 8 | byte()) % 1473;
      if (length > size - at) length = size - at;
      g_bytes.assign(data + at, data + at + length);
      at += length;
      g_delivered = false;
      sys_PostCallNoArgs(TASK_CP, Deliver);
      tk::RunFor(10);
      if (!g_delivered) fz::Finding("api_datagrams", "datagrams", "the CP task did not take the datagram");
      observer = observer || api_RadioStatusView().resource->observers != nullptr;
      tk::RunFor(step);
    }
    // The answers and notifications go out, the records are all handled.
    tk::RunFor(2'000);
    if (api_ServiceView().datagrams_handled > handled) fz::Reach("api: datagram to the engine");
    if (api_RadioStatusView().served > served) fz::Reach("api: radio status served");
    if (observer) fz::Reach("api: observer registered");
    if (api_ServiceView().datagrams_waiting != 0)
      fz::Finding("api_datagrams", "drain", "datagram records left waiting on PERS");
    if (net_PbufLiveCount() != live) fz::Finding("api_datagrams", "drain", "a packet buffer was not freed");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("api_datagrams", "datagrams", stop);
  }
}

}  // namespace

int kr_FuzzApiDatagrams(const uint8_t* data, size_t size) {
  fz::RunOnCopy("api_datagrams", fz::kRadioRunning, RunDatagrams, data, size);
  return 0;
}

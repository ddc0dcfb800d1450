#include "keymgmt/kmm_transports.h"

#include "core/byte_stream.h"
#include "core/standin_calls.h"
#include "keymgmt/transport/kmm_udp.h"
#include "platform/hal/hal.h"

namespace {
uint32_t g_current;  // KmmTransportKind of the exchange
uint32_t g_pending;  // the kind being opened, 0 none
KmmTransportFake g_fake;
}  // namespace

uint32_t kmm_TransportKind() {
  PLACEHOLDER("kmm_TransportKind");
  return g_current;
}

bool kmm_TransportIsLocal() {
  PLACEHOLDER("kmm_TransportIsLocal");
  return g_current == KMM_TRANSPORT_KEYFILL || g_current == KMM_TRANSPORT_LOCAL || g_pending == KMM_TRANSPORT_LOCAL;
}

void kmm_TransportTestSet(uint32_t current, uint32_t pending) {
  g_current = current;
  g_pending = pending;
}

KmmTransportFake* kmm_TransportFake() { return &g_fake; }

void kmm_TransportOpened(uint8_t ok) {
  PLACEHOLDER("kmm_TransportOpened");
  sys_StandinRecord(g_fake, "kmm_TransportOpened " + std::to_string(ok));
}

void kmm_TransportSent(void* datagram, uint32_t status) {
  PLACEHOLDER("kmm_TransportSent");
  sys_StandinRecord(g_fake, std::string("kmm_TransportSent ") + (datagram == nullptr ? "null " : "datagram ") +
                                std::to_string(status));
}

void kmm_TransportReceive(ByteStream* kmm, uint32_t word, uint32_t key) {
  PLACEHOLDER("kmm_TransportReceive");
  sys_StandinRecord(g_fake, "kmm_TransportReceive " + std::to_string(sys_StreamAvailable(kmm)) + " " +
                                std::to_string(word) + " " + std::to_string(key));
  kmm_UdpRelease(kmm);
}

void kmm_TransportStatus(uint16_t key_id, uint8_t algorithm, uint8_t status) {
  PLACEHOLDER("kmm_TransportStatus");
  sys_StandinRecord(g_fake, "kmm_TransportStatus " + std::to_string(key_id) + " " + std::to_string(algorithm) + " " +
                                std::to_string(status));
}

void kmm_SendMessage(ByteStream* kmm, uint8_t delivery, uint32_t destination_rsi, uint32_t word, uint32_t key) {
  PLACEHOLDER("kmm_SendMessage");
  std::string hex;
  const uint32_t n = sys_StreamAvailable(kmm);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t b = 0;
    (void)sys_StreamPeekBytesAt(kmm, i, &b, 1);
    static const char kHex[] = "0123456789ABCDEF";
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  sys_StandinRecord(g_fake, "kmm_SendMessage " + hex + " " + std::to_string(delivery) + " " + std::to_string(destination_rsi) + " " +
                                std::to_string(word) + " " + std::to_string(key));
}

void kmm_ReleaseStream(ByteStream* kmm, uint32_t result) {
  PLACEHOLDER("kmm_ReleaseStream");
  sys_StandinRecord(g_fake, "kmm_ReleaseStream " + std::to_string(result));
  kmm_UdpRelease(kmm);
}

bool kmm_TransportOpen(uint32_t kind, uint16_t network) {
  PLACEHOLDER("kmm_TransportOpen");
  sys_StandinRecord(g_fake, "kmm_TransportOpen " + std::to_string(kind) + " " + std::to_string(network));
  return false;
}

void kmm_TransportClose() {
  PLACEHOLDER("kmm_TransportClose");
  sys_StandinRecord(g_fake, "kmm_TransportClose");
}

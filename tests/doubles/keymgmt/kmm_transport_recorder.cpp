#include "tests/doubles/keymgmt/kmm_transport_recorder.h"

#include "core/byte_stream.h"
#include "keymgmt/kmm_transports.h"

namespace {

KmmTransportRecorder g_recorder;

std::string Hex(ByteStream* s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  const uint32_t n = sys_StreamAvailable(s);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t b = 0;
    (void)sys_StreamPeekBytesAt(s, sys_StreamReadPos(s) + i, &b, 1);
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

void Send(ByteStream* kmm, uint8_t delivery, uint32_t destination_rsi, uint32_t word, uint32_t key) {
  g_recorder.calls.push_back("kmm_SendMessage " + Hex(kmm) + " " + std::to_string(delivery) + " " +
                             std::to_string(destination_rsi) + " " + std::to_string(word) + " " +
                             std::to_string(key));
}

void Release(ByteStream* kmm, uint32_t result) {
  g_recorder.calls.push_back("kmm_ReleaseStream " + std::to_string(result));
  sys_StreamFree(kmm);
}

constexpr KmmRouting kRecorder = {Send, Release};

}  // namespace

KmmTransportRecorder* kmm_TransportRecorder() { return &g_recorder; }

void kmm_TransportRecorderSet(bool on) { kmm_RoutingTestSet(on ? &kRecorder : nullptr); }

// Fuzz target: one received key management message through the engine of a
// started radio (CP task in its alternate state, so the crypto machines
// answer) holding a DES-OFB and an AES-256 key. The first byte picks the
// transport (bit 0: the serial IP link, else the data service) and whether
// the transport took the message under the DES-OFB key (bit 1); the rest is
// the KMM. It runs from the transport's receive hook through header, key
// rule, trailer, verification, handler and response; each frame handed to
// the transport is confirmed. The engine must end the item (idle again),
// and every frame sent must fit the 512-byte stream with a length field
// counting its bytes.
#include <string>

#include "core/byte_stream.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_engine_test.h"
#include "keymgmt/kmm_frame.h"
#include "keymgmt/kmm_frame_protect.h"
#include "keymgmt/kmm_keys_test.h"
#include "keymgmt/kmm_transports.h"
#include "platform/testkit/machine.h"
#include "tests/core/boot_resets.h"
#include "tests/doubles/keymgmt/kmm_transport_recorder.h"

namespace {

constexpr uint32_t kMaxKmm = 1024;

struct EngineInput {
  const uint8_t* data;
  uint16_t size;
  uint32_t key;
  bool queued;
};
EngineInput g_kmm;

void ReceiveOnPers(void*) {
  kmm_FrameTestReset();
  ResetKmmEngine();
  static const std::vector<uint8_t> k8(8, 0x5A), k32(32, 0x6B);
  const uint32_t des = kmm_KeysTestStore(0x01, 0x81, 20, 0x0001, k8);
  (void)kmm_KeysTestStore(0x01, 0x84, 21, 0x0002, k32);
  ByteStream* s = sys_StreamNewZeroed(g_kmm.size == 0 ? 1 : g_kmm.size);
  sys_StreamWrite(s, g_kmm.data, g_kmm.size);
  kmm_TransportReceive(s, 0, g_kmm.key != 0 ? des : 0);
  g_kmm.queued = true;
}

// The frames handed to the transport since the last call.
std::vector<std::string> TakeSends() {
  std::vector<std::string> out;
  for (const std::string& c : kmm_TransportRecorder()->calls) {
    if (c.rfind("kmm_SendMessage ", 0) == 0) out.push_back(c.substr(16, c.find(' ', 16) - 16));
  }
  kmm_TransportRecorder()->calls.clear();
  return out;
}

// A sent frame (hex) is whole: at most 512 bytes, its length field counting them.
bool FrameWhole(const std::string& hex) {
  const size_t n = hex.size() / 2;
  if (n < 3 || n > KMM_OUTPUT_BYTES) return false;
  const size_t length = std::stoul(hex.substr(2, 4), nullptr, 16);
  return length + 3 == n;
}

// The engine is idle again or has handed a frame to the transport.
bool Settled() {
  if (!kmm_IsBusy()) return true;
  for (const std::string& c : kmm_TransportRecorder()->calls)
    if (c.rfind("kmm_SendMessage ", 0) == 0) return true;
  return false;
}

void RunInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  try {
    kmm_KeysTestEmptyRecords();
    kmm_TransportTestSet((data[0] & 1) != 0 ? KMM_TRANSPORT_LOCAL : KMM_TRANSPORT_DATA, 0);
    kmm_TransportRecorder()->calls.clear();
    kmm_TransportRecorderSet(true);
    g_kmm = {data + 1, static_cast<uint16_t>(size - 1 < kMaxKmm ? size - 1 : kMaxKmm), (data[0] & 2) != 0 ? 1u : 0u,
             false};
    sys_PostCallNoArgs(TASK_PERS, ReceiveOnPers);
    tk::RunUntil([] { return g_kmm.queued; }, 1'000);
    tk::RunUntil(Settled, 1'000);
    bool answered = false, nak = false;
    for (int round = 0; round < 4; ++round) {
      const std::vector<std::string> sent = TakeSends();
      if (sent.empty()) break;
      for (const std::string& f : sent) {
        if (!FrameWhole(f)) return fz::Finding("kmm_engine", "send", "a frame cut or miscounted: " + f);
        (f.rfind("16", 0) == 0 ? nak : answered) = true;
      }
      sys_PostCallNoArgs(TASK_PERS, [](void*) { kmm_OnSent(); });
      tk::RunFor(1);
      tk::RunUntil(Settled, 1'000);
    }
    if (kmm_IsBusy()) return fz::Finding("kmm_engine", "end", "the item did not end");
    const uint8_t verified = kmm_FrameTestLastVerify();
    if (verified != 0xFF) fz::Reach("kmm engine: frame result " + std::to_string(verified));
    fz::Reach(nak ? "kmm engine: nak" : answered ? "kmm engine: answered" : "kmm engine: nothing sent");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("kmm_engine", "receive", stop);
  }
}

}  // namespace

int kr_FuzzKmmEngine(const uint8_t* data, size_t size) {
  fz::RunOnCopy("kmm_engine", fz::kRadioAlternate, RunInput, data, size);
  kmm_TransportRecorderSet(false);  // the next target meets the transports' own routing
  return 0;
}

// Fuzz target: the body of key management message 160 (extended function)
// at its handler on a started radio. The first byte picks the permission
// pair (bit 0 inhibit, bit 1 uninhibit permitted), whether the command asks
// for a response (bit 2) and the transport kind (the rest, modulo 5); the
// rest is the body. The handler runs through the engine's handler entry on
// the PERS task, then the exchange ends as the engine ends it (a pending
// inhibit, and an uninhibit except on kind 3, goes to trunking's handler).
// The handler must end the command once with (0, 0), read nothing behind the
// body, and answer with 1 or 13 octets.
#include "core/byte_stream.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "keymgmt/kmm_engine_test.h"
#include "keymgmt/kmm_frame.h"
#include "keymgmt/kmm_inhibit.h"
#include "keymgmt/kmm_transports.h"
#include "platform/testkit/machine.h"
#include "tests/core/boot_resets.h"

namespace {

constexpr uint32_t kKinds = 5;
constexpr uint16_t kResponseBytes = 512;
constexpr uint8_t kResponseId = 161;

struct Input {
  const uint8_t* body;
  uint16_t size;
  uint8_t permit;
  bool respond;
  bool done;
  KmmHandlerResult result;
  bool overread;
  uint16_t answer;  // response body octets
  uint8_t first;    // the first of them
};
Input g_in;

void RunHandler(void*) {
  ByteStream* in = sys_StreamNewZeroed(static_cast<uint32_t>(g_in.size) + 8);
  sys_StreamWrite(in, g_in.body, g_in.size);
  ByteStream* out = nullptr;
  uint16_t header = 0;
  if (g_in.respond) {
    out = sys_StreamNewZeroed(kResponseBytes);
    kmm_WriteResponseHeader(out, kResponseId, false);
    header = sys_StreamAvailable(out);
  }
  kmm_ExtFunctionTestSetPermitted(g_in.permit & 1, (g_in.permit >> 1) & 1);
  kmm_EngineTestEnterHandler(in, out);
  kmm_RespondExtFunction();
  g_in.result = kmm_EngineTestLeaveHandler();
  g_in.overread = sys_StreamReadPos(in) > g_in.size;
  if (out != nullptr) {
    g_in.answer = static_cast<uint16_t>(sys_StreamAvailable(out) - header);
    (void)sys_StreamPeekBytesAt(out, header, &g_in.first, 1);
  }
  sys_StreamFree(in);
  sys_StreamFree(out);
  // The end of the exchange.
  kmm_InhibitRunPending();
  if (kmm_TransportKind() != KMM_TRANSPORT_UDP) kmm_UninhibitSchedule();
  g_in.done = true;
}

void RunInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  try {
    kmm_TransportTestSet((data[0] >> 3) % kKinds, 0);
    ResetKmmEngine();
    const uint16_t body = static_cast<uint16_t>(size - 1 < 64 ? size - 1 : 64);
    g_in = {data + 1, body, static_cast<uint8_t>(data[0] & 3), (data[0] & 4) != 0, false, {}, false, 0, 0};
    sys_PostCallNoArgs(TASK_PERS, RunHandler);
    tk::RunUntil([] { return g_in.done; }, 1'000);
    tk::RunFor(20);  // trunking's handler on the posted events
    if (!g_in.done) return fz::Finding("kmm_ext_function", "handler", "the handler did not end");
    if (!g_in.result.done || g_in.result.status != 0 || g_in.result.status2 != 0)
      return fz::Finding("kmm_ext_function", "handler", "the command was not ended with (0, 0)");
    if (g_in.overread) return fz::Finding("kmm_ext_function", "handler", "read past the body");
    if (g_in.respond) {
      const bool accepted = g_in.answer == 13 && g_in.first == 0;
      const bool refused = g_in.answer == 1 && g_in.first == 1;
      if (!accepted && !refused) return fz::Finding("kmm_ext_function", "handler", "an answer of another form");
      fz::Reach(accepted ? "kmm ext function: accepted" : "kmm ext function: refused");
    }
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("kmm_ext_function", "handler", stop);
  }
}

}  // namespace

int kr_FuzzKmmExtFunction(const uint8_t* data, size_t size) {
  fz::RunOnCopy("kmm_ext_function", fz::kRadioAlternate, RunInput, data, size);
  return 0;
}

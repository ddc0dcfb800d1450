// Fuzz target: key management message headers on a started radio. The first
// byte chooses the transport the message came by (its value modulo 5, the
// transport kinds 0..4); the rest is the message as a peer sends it. The
// header parser runs on the PERS task as the engine's receive step runs it;
// an accepted header must leave the read position within the message length
// it announced, and gets the answer header written behind it.
#include <string>

#include "core/byte_stream.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "keymgmt/kmm_frame.h"
#include "keymgmt/kmm_transports.h"
#include "platform/testkit/machine.h"

namespace {

constexpr uint32_t kKinds = 5;
constexpr uint16_t kResponseBytes = 512;

struct Input {
  const uint8_t* data;
  size_t size;
  bool accepted;
  bool overread;
  bool done;
};
Input g_in;

void Parse(void*) {
  const uint16_t n = static_cast<uint16_t>(g_in.size < STREAM_MAX_LENGTH ? g_in.size : STREAM_MAX_LENGTH);
  ByteStream* s = sys_StreamNewZeroed(n == 0 ? 1 : n);
  sys_StreamWrite(s, g_in.data, n);
  g_in.accepted = kmm_ParseHeader(s);
  if (g_in.accepted) {
    g_in.overread = sys_StreamReadPos(s) > kmm_RxFrameLength();
    ByteStream* out = sys_StreamNewZeroed(kResponseBytes);
    kmm_WriteResponseHeader(out, kmm_RxMessageId(), false);
    sys_StreamFree(out);
  }
  sys_StreamFree(s);
  g_in.done = true;
}

void RunInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  try {
    kmm_TransportTestSet(data[0] % kKinds, 0);
    g_in = {data + 1, size - 1, false, false, false};
    sys_PostCallNoArgs(TASK_PERS, Parse);
    tk::RunUntil([] { return g_in.done; }, 1'000);
    if (!g_in.done) return fz::Finding("kmm_header", "parse", "the parse did not end");
    if (g_in.overread) return fz::Finding("kmm_header", "parse", "read past the message length");
    fz::Reach(g_in.accepted ? "kmm header: accepted" : "kmm header: rejected");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("kmm_header", "parse", stop);
  }
}

}  // namespace

int kr_FuzzKmmHeader(const uint8_t* data, size_t size) {
  fz::RunOnCopy("kmm_header", fz::kRadioAlternate, RunInput, data, size);
  return 0;
}

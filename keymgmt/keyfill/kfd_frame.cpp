#include "keymgmt/keyfill/kfd_frame.h"

#include "core/byte_stream.h"
#include "platform/hal/hal.h"

namespace {
bool g_registered;
}  // namespace

bool kfd_RegisterEngine(KfdSentFn, KfdReceiveFn) {
  PLACEHOLDER("kfd_RegisterEngine");
  if (g_registered) return false;
  g_registered = true;
  return true;
}

void kfd_SendKmm(const KfdSendRequest*) { PLACEHOLDER("kfd_SendKmm"); }

void kfd_ReleaseStream(ByteStream* kmm) {
  PLACEHOLDER("kfd_ReleaseStream");
  sys_StreamFree(kmm);
}

void kfd_FrameTestReset() { g_registered = false; }

// The key-fill frame layer's side of the key management engine: the engine's
// hooks registered once, and the sends and releases of KMMs on the key-fill
// serial link. Not built yet (the key loading work builds it): stand-ins.
#pragma once

#include <cstdint>

struct ByteStream;

using KfdSentFn = void (*)(void* datagram, uint32_t status);
using KfdReceiveFn = void (*)(ByteStream* kmm, uint32_t word, uint32_t key);

// False when hooks are already registered (the first registration stays).
bool kfd_RegisterEngine(KfdSentFn sent, KfdReceiveFn receive);
struct KfdSendRequest {
  ByteStream* kmm;
  uint32_t rsi;
};
void kfd_SendKmm(const KfdSendRequest* request);
void kfd_ReleaseStream(ByteStream* kmm);

// Test support: no hooks registered (a fresh boot).
void kfd_FrameTestReset();

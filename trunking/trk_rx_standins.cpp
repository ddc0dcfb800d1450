#include "trunking/trk_rx_standins.h"

#include "platform/hal/hal.h"
#include "trunking/trk_hunt_standins.h"

namespace {
TrkRxFake g_fake;
}  // namespace

void trk_FrameHook() {
  PLACEHOLDER("trk_FrameHook");
  g_fake.frame_hooks++;
}

void trk_VoiceActivityHook() {
  PLACEHOLDER("trk_VoiceActivityHook");
  g_fake.voice_hooks++;
}

void trk_HeaderHook() {
  PLACEHOLDER("trk_HeaderHook");
  g_fake.header_hooks++;
}

void trk_EncryptionHoldHook() {
  PLACEHOLDER("trk_EncryptionHoldHook");
  g_fake.hold_hooks++;
}

void trk_ControlChannelLoss() {
  PLACEHOLDER("trk_ControlChannelLoss");
  g_fake.losses++;
  trk_HuntControlChannelLost();
}

void trk_BadBlockCountTake(uint32_t count) {
  PLACEHOLDER("trk_BadBlockCountTake");
  g_fake.bad_counts++;
  g_fake.last_bad_count = count;
}

TrkRxFake* trk_RxFake() { return &g_fake; }
void trk_RxFakeReset() { g_fake = TrkRxFake{}; }

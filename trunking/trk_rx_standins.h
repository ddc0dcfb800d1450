// Trunking's receive-side hooks that the P25 receive path calls: the frame, voice-activity, header and encryption-hold
// hooks, the control-channel loss routine, and the bad-block count that the
// block-quality timer sends back to the CP task.
//
// Not built yet: stand-ins with their final names that only count their
// calls. CP task.
#pragma once

#include <cstdint>

void trk_FrameHook();
void trk_VoiceActivityHook();
void trk_HeaderHook();
// Runs instead of path request 14 while the encryption-hold byte is set.
void trk_EncryptionHoldHook();
// Restarts the hunt when voice frames are seen on a channel with no control
// channel.
void trk_ControlChannelLoss();
// The block-quality timer's bad-block count, on the CP task.
void trk_BadBlockCountTake(uint32_t count);

// Test support.
struct TrkRxFake {
  uint32_t frame_hooks;
  uint32_t voice_hooks;
  uint32_t header_hooks;
  uint32_t hold_hooks;
  uint32_t losses;
  uint32_t bad_counts;  // calls of trk_BadBlockCountTake
  uint32_t last_bad_count;
};
TrkRxFake* trk_RxFake();
void trk_RxFakeReset();

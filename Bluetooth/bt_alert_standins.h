// The Bluetooth audio test and check of the alert slots. Not built yet:
// stand-ins with their final names (marked PLACEHOLDER). The test answers
// from bt_AlertFake (1, no headset, by default); the check works as the
// Bluetooth service does, on bt_IsHeadsetConnected.
//
// PERS task.
#pragma once

#include <cstdint>

// 0 when a headset is connected; otherwise the stored audio route, or 1.
uint32_t bt_AlertAudioTest();
// With a headset: audio command 145 with (value == 5), answers 0. Without
// one: value XOR 5.
uint32_t bt_AlertAudioCheck(uint32_t value);

struct BtAlertFake {
  uint32_t audioTest = 1;
};
BtAlertFake* bt_AlertFake();
void bt_AlertStandinsTestReset();

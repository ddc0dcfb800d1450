// The Bluetooth audio test and check of the alert slots, on the connection
// manager's device list.
//
// PERS task.
#pragma once

#include <cstdint>

// 0 when a headset is connected. Otherwise the Bluetooth service is asked for
// the no-headset route (notice 16, bt_HeadsetRequired) and 1 is answered: the
// manager keeps no stored audio route.
uint32_t bt_AlertAudioTest();
// With a headset: audio command 145 with (value == 5), answers 0. Without
// one: value XOR 5.
uint32_t bt_AlertAudioCheck(uint32_t value);

// Test access to the Bluetooth connection manager's device list for the
// services that ask it about a headset: puts one connected (or no longer
// connected) headset record into the list, creating the list when the
// manager has not started.
#pragma once

#include <cstdint>

constexpr uint64_t BT_TEST_HEADSET = 0x001BDC0F7001;

void bt_ManagerTestSetHeadset(bool connected);

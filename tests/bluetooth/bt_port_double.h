// Test double of the Bluetooth port, the host stack stand-in's test kit: the
// operating-system operations the stack calls (bt_Bsp*, on the kernel), and
// the hook slots filled as the port fills them: the built-in configuration
// lines, a 256 KiB private heap carved forward, the UART hooks on the
// controller chip model (board/bt_controller_model.h, its sink set to the
// double's receive buffer), the bond store kept in an image that survives a
// machine reset (as persistent variable 16 does), and a set-up hook that the
// test chooses. It stands in until the port exists; it lives beside the
// tests, as the platform may not include the Bluetooth folder. Threads are
// made at priority 4 ("UartReceiveThread") or 28 with a stack of 8192 bytes
// when 0 is asked, as the port makes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace btd {

struct BtThreadRecord {
  std::string name;
  int priority;
  uint32_t stackSize;
};

// Fills every hook slot and empties the receive buffer, the thread records
// and the heap. The set-up hook answers true until told otherwise.
void BtPortDoubleInstall();
void BtPortDoubleSetSetup(bool (*setup)());
// The default set-up hook: records the thread it runs on and answers the
// value set here (true at install).
void BtPortDoubleSetupAnswer(bool answer);
const std::string& BtPortDoubleSetupThread();

const std::vector<BtThreadRecord>& BtPortDoubleThreads();
uint32_t BtPortDoubleHeapUsed();
// The bond store's image (kept across MachineReset; cleared by BtStoreClear).
const std::vector<uint8_t>& BtStoreImage();
void BtStoreClear();

}  // namespace btd

// The host stack's test harness without a booted radio: the port's own
// operating-system services, configuration lines and stack pool
// (Bluetooth/port/), and in place of the port's UART link and kit store
// (which need the serial port manager and the persistent store of a started
// radio) hooks of its own: the UART hooks on the controller chip model
// (board/bt_controller_model.h, its sink set to the harness's receive
// buffer), the bond store kept in an image that survives a machine reset (as
// persistent variable 16 does), and a set-up hook that the test chooses.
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

std::vector<BtThreadRecord> BtPortDoubleThreads();  // the kernel's threads, in creation order
uint32_t BtPortDoubleHeapUsed();
// The bond store's image (kept across MachineReset; cleared by BtStoreClear).
const std::vector<uint8_t>& BtStoreImage();
void BtStoreClear();

}  // namespace btd

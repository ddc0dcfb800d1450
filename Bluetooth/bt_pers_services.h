// Bluetooth services of the PERS dispatch. Not built yet: stand-ins with
// their final names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"

void bt_Message1D23(TaskMessage* m);
void bt_OnPersRestart();
// True when a connected device of the device list offers the headset or
// hands-free profile (the stand-in: the fake's headset, false by default).
bool bt_IsHeadsetConnected();
// The Bluetooth operations of action codes 39 and 40 (flag); 0 when refused
// (40: also when Bluetooth is off).
uint32_t bt_Action39();
uint32_t bt_Action40(uint32_t flag);

// Test support: the stand-ins above record their calls here ("name args",
// a message by its id in hex) and answer from it.
struct BtPersFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  bool headset;                   // bt_IsHeadsetConnected
  uint32_t action39, action40;    // their answers
};
BtPersFake* bt_PersFake();
void bt_PersFakeReset();

// Test access to the session objects' state (tests only).
#pragma once

#include <cstdint>

#include "calls/session_objects.h"

struct SessionObjectsView {
  uint16_t address;  // 0xFFFF none
  uint32_t stateWord;
  uint32_t lastEvent;
  uint32_t lastForm;
  uint32_t setupTag;
  uint16_t dataPathChannel;
  uint8_t dataPathService;
  // The channel's call parameters: 0x11570 non-zero, 0x11572, bit 0x11509,
  // the two location flags.
  uint8_t paramFlag;
  uint16_t paramValue;
  uint8_t paramBit;
  uint8_t paramLocA;
  uint8_t paramLocB;
};
SessionObjectsView call_SessionObjectsTestView();
void call_SessionObjectsTestReset();

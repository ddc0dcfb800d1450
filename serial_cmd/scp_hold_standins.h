// The serial command protocol's hold byte as the alert service reads it
// (non-zero keeps an ending alert slot's channel for 300 ms). Not built yet:
// a stand-in with its final name (marked PLACEHOLDER) answering from
// scp_HoldFake.
//
// PERS task.
#pragma once

#include <cstdint>

uint8_t scp_HoldFlag();

struct ScpHoldFake {
  uint8_t hold;
};
ScpHoldFake* scp_HoldFake();

// What PERS operating mode 2 asks of key management not built yet: the
// engine's mode (the serial IP link's start; the transports own it). Stand-ins
// with their final names (marked PLACEHOLDER) that only record their calls.
// The transport start is keymgmt/transport/kmm_registration.h's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Posts the engine's mode (0 or 1) to its task.
void kmm_EngineModePost(uint32_t mode);

// Test support: the calls ("name args"), also appended to log when set.
struct KmmBearerFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
};
KmmBearerFake* kmm_BearerFake();

// The timed supervision machines of the PERS task, as the hub reaches them.
// Not built yet: stand-ins with their final names that record their calls in
// sup_Fake ("name args").
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The hub's 0x2C5E with its byte 8.
void sup_Message2C5E(uint8_t node);

struct SupFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
SupFake* sup_Fake();
void sup_FakeReset();

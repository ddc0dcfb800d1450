// Functions of the PERS system messages that the accessory sessions call
// and that are built elsewhere at the same time: placeholders with their
// final names that record their calls in pers_PendingB87aFake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sends the category-11 status event 0x1C5C addressed from node.
void pers_PostCategory11Event(uint8_t node);

struct PersPendingB87aFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
PersPendingB87aFake* pers_PendingB87aFake();
void pers_PendingB87aFakeReset();

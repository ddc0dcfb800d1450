// Stand-in for the one PERS system message the accessory sessions send that
// the system message handlers do not provide yet: the category-11 status
// event. The final name and signature, a placeholder body that records its
// calls in pers_Category11EventFake. The whole file goes when the system
// messages are built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sends the category-11 status event 0x1C5C addressed from node.
void pers_PostCategory11Event(uint8_t node);

struct PersCategory11EventFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
PersCategory11EventFake* pers_Category11EventFake();
void pers_Category11EventFakeReset();

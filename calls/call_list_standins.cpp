#include "calls/call_list_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
CallListFake g;
}  // namespace

CallListFake* call_ListFake() { return &g; }
void call_ListStandinsTestReset() { g = {}; }

void call_PostListSelection(uint8_t node, uint8_t port, uint16_t parameter, uint8_t slot, uint8_t class_,
                            uint16_t number, uint8_t level, uint32_t request) {
  PLACEHOLDER("call_PostListSelection");
  sys_StandinRecord(g, "call_PostListSelection " + std::to_string(node) + " " + std::to_string(port) + " " +
                           std::to_string(parameter) + " " + std::to_string(slot) + " " + std::to_string(class_) +
                           " " + std::to_string(number) + " " + std::to_string(level) + " " +
                           std::to_string(request));
}

// The call services' line the list providers call that is not built yet:
// the selection of a composite list (kind 6). A stand-in with its final name
// (marked PLACEHOLDER) recording in call_ListFake.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Posts a composite list's selection to the call services: the client, the
// slot's parameter, the class (0..2, 4 none), the number, the level (100 for
// none) and the request's flags (bit 31: a level was taken).
void call_PostListSelection(uint8_t node, uint8_t port, uint16_t parameter, uint8_t slot, uint8_t class_,
                            uint16_t number, uint8_t level, uint32_t request);

struct CallListFake {
  std::vector<std::string> calls;  // "call_PostListSelection node port parameter slot class number level request"
  std::vector<std::string>* log;
};
CallListFake* call_ListFake();
void call_ListStandinsTestReset();

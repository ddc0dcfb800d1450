// The call services' lines the list providers call that are not built yet:
// the selection of a composite list (kind 6) and the restriction of a
// zone-list record that the candidate list (kind 20) asks about. Stand-ins
// with their final names (marked PLACEHOLDER) recording in call_ListFake.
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
// True when a restriction applies to the zone-list record.
bool call_RecordHasRestriction(uint16_t record);
// The restriction flag.
uint8_t call_RecordRestricted();

struct CallListFake {
  std::vector<std::string> calls;  // "call_PostListSelection node port parameter slot class number level request"
  std::vector<std::string>* log;
  bool has_restriction;
  uint8_t restricted;
};
CallListFake* call_ListFake();
void call_ListStandinsTestReset();

// The PERS observer rows as the trunked group call activity uses them: the
// note of a group call. Until the rows are built
// these are stand-ins with their final names (marked PLACEHOLDER) that
// record their calls in pers_ObserverFake and answer from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Kind 2 for a talkgroup that is a trunking alias, else 1.
void pers_ObserverCallNote(uint32_t kind, uint8_t mark, uint32_t source_unit);

struct PersObserverFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
PersObserverFake* pers_ObserverFake();
void pers_ObserverStandinsTestReset();

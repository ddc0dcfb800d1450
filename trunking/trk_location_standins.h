// What the location request relay asks of trunking's network and alias
// tables, which are not built yet: stand-ins with their final names
// (PLACEHOLDER) answering what the tests set in TrkLocationFake.
#pragma once

#include <cstdint>
#include <string>

// The talkgroup list id of the current network (0 for none).
uint16_t trk_GetCurrentTalkgroupListId();
// True when the unit alias table has the id; writes the text and its length.
bool trk_GetUnitAlias(uint16_t unitId, char* text, uint32_t* length);

struct TrkLocationFake {
  uint16_t listId = 0;
  bool hasAlias = false;
  std::string alias;
};
TrkLocationFake* trk_LocationFake();
void trk_LocationFakeReset();

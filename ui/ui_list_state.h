// The list slots, list cursor and list classes of the user interface, as the
// PERS start-up and the PERS hub use them. Not built yet: stand-ins with their
// final names that record their calls in ui_ListFake ("name args", a message
// by its id in hex).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"

void ui_ListSlotsReset();
void ui_ListCursorReset();
// The list cursor and list classes of the hub's rows.
void ui_ListCursorSetA(uint16_t value);
void ui_ListCursorSetB(uint16_t value);
void ui_ListCursorSetFlag(uint8_t flag);
void ui_ListCursorSetEntry(TaskMessage* m);
void ui_ListCursorOn2C0F(TaskMessage* m);
void ui_ListCursorOn2C16(TaskMessage* m);
void ui_ListCursorOn2C17();
void ui_ListCursorOn2C19(TaskMessage* m);
void ui_ListCursorOn2C1D(TaskMessage* m);
void ui_ListMessage1CED(TaskMessage* m);
void ui_ListMessage2C35(TaskMessage* m);
void ui_ListProviderEvent(TaskMessage* m);
void ui_ListProviderEvent2C45(TaskMessage* m);
// The list cursor of the PERS system messages: value C cleared; the mode set
// from word 12 (0..2; 4 gives 2); not idle while the mode is neither 2 nor 4.
// The cursor starts idle (mode 2).
void ui_ListCursorClearC();
void ui_ListCursorSetMode(TaskMessage* m);
bool ui_ListModeNotIdle();
// 1 with the alias of a group in the network's alias set copied into text
// (size bytes); 0 when there is none (no alias set exists yet).
uint32_t ui_GroupAliasLookup(uint32_t group, uint16_t network, char* text, uint32_t size, uint32_t* length,
                             uint32_t* index);

struct UiListFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  std::vector<std::vector<uint8_t>> events;  // the provider events, whole
  uint32_t mode = 2;                         // the list cursor mode
};
UiListFake* ui_ListFake();
// The provider events seen since the last reset, whole.
const std::vector<std::vector<uint8_t>>& ui_ListStateEvents();
void ui_ListFakeReset();

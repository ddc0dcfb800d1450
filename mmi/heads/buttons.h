// Programmable buttons of a control head (not built yet: the least the
// control heads and the engine's start need, marked PLACEHOLDER).
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"

struct KeyEvent;

constexpr uint32_t MMI_BUTTONS_PER_HEAD = 16;

// One programmable button: its function and the codeplug record it came from.
struct ButtonRecord {
  uint32_t function;
  uint16_t record;
  uint8_t flags;
};

// Clears the button records of every head (engine start).
void mmi_ButtonsReset();
// Fills a head's table of MMI_BUTTONS_PER_HEAD records from the codeplug for
// the head's kind code.
void mmi_ButtonsLoad(ButtonRecord* table, uint32_t kindCode);
// Button notification 0x1C77.
void mmi_ButtonsUpdate(const TaskMessage* m);
// The MMI's button-acted flag: set once the user applied a choice.
bool mmi_ButtonActed();

// Normal operation's programmable keys: the function slot of key code
// (false: the key has none), the key's function run, and the first function
// of slot with attribute `attribute` (its value out; false: none).
bool mmi_ButtonKeyIndex(uint32_t code, uint32_t* slot);
void mmi_ButtonPress(const KeyEvent& key);
bool mmi_ButtonFindFunction(uint32_t slot, uint32_t attribute, uint32_t* value);

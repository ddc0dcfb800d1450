// Programmable buttons of a control head and the menu-function dispatcher.
//
// Each head of kind 0, 1 or 2 has sixteen buttons; a button carries one
// binding per press kind (0 press, 1 release, 2 short press, 3 long press):
// mode 1 runs the engine's direct action with the binding's value, mode 2 a
// menu function of codeplug table 0x218. Codeplug (instance 2):
//   0x20F  assignments: 0x20F04 button, 0x20F05 profile, 0x20F00..0x20F03 the
//          entry record of press kinds 0..3 (non-zero and below the count of
//          0x20E: it names one)
//   0x20E  entries (count 0x20EFF): 0x20E00 value, 0x20E01 mode, 0x20E02 profile
//   0x218  menu functions (count 0x218FF): 0x21800 function number, 0x21801
//          paramA, 0x21802 paramB, 0x21803 text (80), 0x21804 profile,
//          0x21805 key value
// The profile is 2 for a head that registered with kind code 1, else 1, at
// load; for presses and reports it is 1 while the start-up is not done, 2
// afterwards.
//
// Messages (12-byte head first, big-endian):
//   0x1C77 in   u16 count +12, entries from +14, 8 bytes each: u16 value,
//               u8 function number +3, u16 paramA +4, u8 paramB +6. At most
//               (size - 14) / 8 entries are read; a larger count is logged.
//   0x1C6E out  32 bytes: sender the node, port 0; receiver local node and
//               port; u8 +12, u32 +16, u8 +20, u32 +24, u8 +28 +29 +30,
//               u8 +31 (1: the node is the active head's)
//   0x1C76 out  272 bytes: sender the node, port 4; receiver local node,
//               port 0; u8 count +12; from +16 four bytes per entry (at most
//               64): profile, 0, u16 value
//   0x1C9B in   u32 kind +12 (13..16, 48, 49: outputs 0..5), u8 +16 (0: the
//               select popup), u8 state +17, +18, +19, +20, name +21 (15),
//               text +36 (26; taken when its first byte is set)
//
// UIMMI_ENGINE task; the repeat timer only measures time.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

struct KeyEvent;

constexpr uint32_t MMI_BUTTONS_PER_HEAD = 16;
constexpr uint32_t MMI_BUTTON_NAME_CHARS = 80;
constexpr uint32_t MMI_BUTTON_DEFAULT_NAME_TEXT = 262;
constexpr uint32_t MMI_OUTPUT_TEXT_CHARS = 26;
constexpr uint32_t MMI_BUTTON_REPEAT_MS = 5000;
constexpr uint32_t MMI_BUTTON_VALUES_MAX = BUTTON_VALUES_MAX;  // 0x1C76: messages/pers.h
constexpr uint32_t MMI_BUTTON_NOT_AVAILABLE_TEXT = 209;

constexpr uint32_t MMI_FIELD_BUTTON_INDEX = 0x20F04;
constexpr uint32_t MMI_FIELD_BUTTON_PROFILE = 0x20F05;
constexpr uint32_t MMI_FIELD_BUTTON_PRESS0 = 0x20F00;
constexpr uint32_t MMI_FIELD_ENTRY_VALUE = 0x20E00;
constexpr uint32_t MMI_FIELD_ENTRY_MODE = 0x20E01;
constexpr uint32_t MMI_FIELD_ENTRY_PROFILE = 0x20E02;
constexpr uint32_t MMI_FIELD_ENTRY_COUNT = 0x20EFF;
constexpr uint32_t MMI_FIELD_FUNCTION_NUMBER = 0x21800;
constexpr uint32_t MMI_FIELD_FUNCTION_PARAM_A = 0x21801;
constexpr uint32_t MMI_FIELD_FUNCTION_PARAM_B = 0x21802;
constexpr uint32_t MMI_FIELD_FUNCTION_TEXT = 0x21803;
constexpr uint32_t MMI_FIELD_FUNCTION_PROFILE = 0x21804;
constexpr uint32_t MMI_FIELD_FUNCTION_KEY = 0x21805;
constexpr uint32_t MMI_FIELD_FUNCTION_COUNT = 0x218FF;

enum : uint32_t {
  MMI_LOG_BUTTON_PARAM_MASK = 2140,    // paramA asked with no press bit (button, mask)
  MMI_LOG_BUTTON_UPDATE_COUNT = 2141,  // 0x1C77 count above what the message holds (count, read)
  MMI_LOG_CHOICE_384 = 2142,           // list 384 selected an unexpected value (value, 0)
  MMI_LOG_OUTPUT_SHORT = 2143,         // 0x1C9B shorter than its fields (size, 0)
  MMI_LOG_BUTTONS_CLOSED = 2144,       // instance 2 closed: loaded without bindings (kind code, 0), values not sent (node, 1)
};

// One binding of a press kind.
struct PressEntry {
  uint16_t value;
  uint32_t mode;      // 1 direct action, 2 menu function
  uint32_t function;  // button function code
  uint16_t paramA;
  uint16_t paramB;
};

struct ButtonRecord {
  uint8_t buttonIndex;
  char name[MMI_BUTTON_NAME_CHARS + 1];
  PressEntry press3;
  PressEntry press2;
  PressEntry press0;
  PressEntry press1;
};

// Press-mask bits of mmi_ButtonFindFunction and the param getters.
constexpr uint32_t MMI_PRESS2_BIT = 1;
constexpr uint32_t MMI_PRESS3_BIT = 2;
constexpr uint32_t MMI_PRESS0_BIT = 4;
constexpr uint32_t MMI_PRESS1_BIT = 8;

// Tables: function number 1..52 and codeplug function value 1..48 to the
// button function code, menu key position 1..68 to the menu function code,
// key code to button (false: no button).
uint32_t mmi_FunctionCode(uint32_t number);
uint32_t mmi_ButtonFunctionCode(uint32_t value);
uint32_t mmi_MenuKeyFunction(uint32_t position);
bool mmi_ButtonKeyIndex(uint32_t code, uint32_t* button);

// Clears headButtonsUpdated, buttonActed, outputText and outputShown (and
// the other module flags: engine start).
void mmi_ButtonsReset();
// Fills a head's sixteen records for its registration kind code.
void mmi_ButtonsLoad(ButtonRecord* table, uint32_t kindCode);
ButtonRecord* mmi_ButtonTableAlloc();
void mmi_ButtonPress(const KeyEvent& key);
// The direct action of a mode-1 binding: the binding's value names one of
// the PERS task's programmable actions, which runs it (flag 0) or answers
// its label (flag 1) as 0x1C7A for the button; a run answers 0x1C79, which
// clears pressConsumed. Request 0x1C78, 24 bytes: the local node both ways
// (port 0), u16 value at 12, u32 flag at 16, u8 button at 20. Example: value
// 7 run for button 1 on node 1, bytes 8..20:
//   01 00 01 00 | 00 07 00 00 | 00 00 00 00 | 01
void mmi_ButtonValueAction(uint32_t value, uint32_t button, uint32_t flag);
void mmi_ButtonRunValue(uint32_t button);
void mmi_MenuFunction(uint32_t code, uint32_t argument);
void mmi_MenuKeyPosition(uint32_t position);
void mmi_FunctionScreen(uint32_t code, uint32_t argument);
void mmi_ButtonsUpdate(const TaskMessage* m);
void mmi_PostHeadReport(uint8_t node);
void mmi_PostButtonValues(uint8_t node);
void mmi_OutputDisplay(const TaskMessage* m);
// List 384's select call-back (menu function 49).
void mmi_Choice384Selected(uint32_t value);

bool mmi_ButtonFindFunction(uint32_t button, uint32_t function, uint32_t* mask);
bool mmi_ButtonFunction16Setting(uint32_t* button, uint32_t* value);
// A press entry of the current head's buttons carries button function code 16.
bool mmi_Function16Present();
uint32_t mmi_ButtonParamA(uint32_t button, uint32_t mask);
uint32_t mmi_ButtonParamB(uint32_t button, uint32_t mask);
bool mmi_ButtonNameInfo(uint32_t flag, uint32_t button, char* text, uint32_t size);
// Notification 0x1C7A's name for a head's button (cut to its field).
void mmi_ButtonNameSet(uint8_t slot, uint32_t button, const char* name);
// The function of a head's button for press kind 0..3 (0: none).
uint32_t mmi_ButtonFunctionOf(uint32_t slot, uint32_t button, uint32_t pressKind);
void mmi_ButtonActedSet();
bool mmi_ButtonActed();
void mmi_PressConsumedClear();
uint32_t mmi_OutputButton();
void mmi_ButtonCount(uint32_t* count, uint32_t* flag);
bool mmi_ButtonCallMatch(uint32_t button, uint32_t mask);
// The engine's selected value equals the press entry's paramA.
bool mmi_ButtonValueMatch(uint32_t button, uint32_t mask);
// The current head's buttons were updated by 0x1C77.
bool mmi_HeadButtonsUpdated(uint8_t slot);
// The 0x20F record of a button for the current head's load profile; 0xFFFF
// when instance 2 is closed or no record matches.
uint16_t mmi_ButtonRecord(uint32_t button);
// The programmable-output display: shown, and its text.
bool mmi_OutputShown();
const char* mmi_OutputText();

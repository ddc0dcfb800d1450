// A control head's lines on the screen, and the small requests screens send
// to the PERS task.
//
// Lines: slots 0..3 of the current head (their shown copy carries the state
// icon once the line list installed ui_TextAppendIcon as the line listener)
// and line 6 (text 930). Line events from the PERS task open and close the
// entry dialogs 399, 400 and 401, sound indications and show popups; the
// open hook of item 408 builds the line list 402.
//
// Requests (heap messages of kind 0x7E to the PERS task; sender and receiver
// the local node and port), big-endian:
//   0x1C3C (172): u16 a 12, u32 j 16 (11: the head's selected slot), u8 b
//                 20, u8 d 21, u8 e 22, u16 f 24, u16 g 26, u16 h 28, u8 i
//                 30, text 31 (at most 137 characters and the terminator).
//   0x1C49 (44):  u32 d 12, u32 c 16, u32 f 20, u32 b 24, u16 a 28, u16 g
//                 30, u8 text length 32, text 33 (at most 8 and the
//                 terminator).
//   0x1C4D (24):  mmi_PostPersRequest1C4D of ui_requests.h.
//
// Head slots: each head keeps 11 slot pairs (slot number, value; slot 11 =
// none), a selected slot and its value, and an 84-byte block. The slot
// message: sender node at 8, u32 count at 12, then count pairs {u32 slot,
// u32 value} from 16; pairs beyond the message or past slot 10 end it.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

struct QwWindow;

constexpr uint16_t MMI_MSG_LINE_REQUEST = 0x1C3C;
constexpr uint16_t MMI_MSG_LINE_CALL_REQUEST = MSG_ID_UNIT_SERVICE_REQUEST;  // layout: messages/pers.h
constexpr uint32_t MMI_1C3C_SIZE = 172;
constexpr uint32_t MMI_1C3C_TEXT = 137;
constexpr uint32_t MMI_1C49_SIZE = UNIT_SERVICE_REQUEST_BYTES;
constexpr uint32_t MMI_1C49_TEXT = UNIT_SERVICE_TEXT_MAX;
constexpr uint32_t MMI_SLOT_NONE = 11;
constexpr uint32_t MMI_SLOT_PAIRS = 11;
constexpr uint32_t MMI_SLOT_BLOCK = 84;
constexpr uint32_t MMI_LINE_SIX_TEXT = 930;

enum : uint32_t {
  MMI_LOG_LINE_EVENT_TYPE = 2381,   // a line event of an unknown type (type, line)
  MMI_LOG_LINE_SUBSTATE = 2382,     // a type-4 line event of sub-state 0..2 (sub-state, line)
  MMI_LOG_SLOT_MESSAGE = 2383,      // a slot message cut short or with a slot past 10 (count, slot)
  MMI_LOG_SLOT_INDEX = 2384,        // a slot selection past 10 (index, 0)
};

// A line event, as the PERS task reports it.
struct LineEvent {
  uint8_t owner;   // the dialog's value
  uint8_t state;   // 6 and 7 silence types 3, 4 and 5
  uint8_t target;  // the indicator target
  uint32_t type;   // 1..7
  uint32_t subState;
  uint32_t line;  // slot 0..3, line 6, or the owner of a dialog
  uint32_t flag;
};

// The name of a line of the current head (slots: the shown copy; line 6:
// text 930); false when the line has none.
bool mmi_LineName(uint32_t line, char* out, uint32_t size);
// The kind of a slot's line (1..5 give icons), 0 for other lines.
uint32_t mmi_LineKind(uint32_t line);

void ui_LineEventHandle(const LineEvent* event);
// The open hook of item 408: the line list (item 402); returns null.
QwWindow* ui_LineListOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);

void mmi_PostPersRequest1C3C(uint16_t a, uint8_t b, const char* text, uint8_t d, uint8_t e, uint16_t f, uint16_t g,
                             uint16_t h, uint8_t i, uint32_t j);
void mmi_PostPersRequest1C3CShort(uint16_t a, uint8_t b, const char* text, uint8_t d, uint8_t e, uint8_t i,
                                  uint32_t j);
void mmi_PostPersRequest1C49Text(uint16_t a, const char* text, uint32_t b, uint32_t c, uint32_t d, uint32_t f,
                                 uint16_t g);
void mmi_PostPersRequest1C49(uint16_t a, uint32_t b, uint32_t c, uint32_t d);
void mmi_PostPersRequest1C49Full(uint16_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t f, uint16_t g);

// The selected slot of the current head (what replaces slot 11 in 0x1C3C).
uint32_t mmi_SelectedSlot();
void mmi_HeadSlotsLoad(const TaskMessage* m);
void mmi_HeadSlotSelect(uint32_t index, const uint8_t* block);
// Tests: the slot pair i of head h, its selected slot, current value and block.
struct HeadSlots {
  uint32_t slot[MMI_SLOT_PAIRS];
  uint32_t value[MMI_SLOT_PAIRS];
  uint32_t selected;
  uint32_t current;
  uint8_t block[MMI_SLOT_BLOCK];
};
const HeadSlots* mmi_HeadSlotsOf(uint8_t head);
void mmi_HeadSlotsReset();

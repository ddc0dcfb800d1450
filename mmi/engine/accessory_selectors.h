// The two cyclic selectors of the accessory link as the engine sees them:
// per selector the current position (1..16), and the active, configured,
// mode and disabled bytes. Every selector message 0x1CB9 (from the key link,
// or a copy of another node's) comes here.
//
// 0x1CB9 (28 bytes): u32 selector at 12, u32 event at 16, u32 count at 20,
// u8 position at 24, s16 step at 26. Events:
//   6  a movement: selector 0 with a count steps its position,
//      ((position + step - 1) mod 16) + 1 kept in 1..16 also for a negative
//      step; the result goes round again as event 2.
//   7  both selectors inactive, both reset through the key link (event 2).
//   2  a new position: stored, and 0x1C5D {u32 3} (16 bytes, sender node 3)
//      tells the PERS task; then, as for every other event, the engine's
//      use of it (hand-over, 0x805A in engine mode 6, popup 286 or reject).
// A selector above 1 or a message shorter than 28 bytes is logged and
// ignored.
//
// 0x805A (20 bytes, to the engine): the local node both ways, u32 the
// engine's selector value, s16 step, pad 2.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint16_t MSG_ID_SELECTOR_CHANGE = 0x1C5D;
constexpr uint16_t MSG_ID_SELECTOR_VALUE = 0x805A;
constexpr uint32_t MMI_SELECTOR_POSITIONS = 16;
constexpr uint32_t MMI_SELECTOR_CHANGE_WORD = 3;
constexpr uint8_t MMI_SELECTOR_CHANGE_NODE = 3;

enum : uint32_t {
  MMI_SELECTOR_EVENT_FIRST = 1,
  MMI_SELECTOR_EVENT_POSITION = 2,
  MMI_SELECTOR_EVENT_MOVE = 6,
  MMI_SELECTOR_EVENT_RELEASE = 7,
};

void mmi_SelectorMessage(const TaskMessage* m);
void mmi_SelectorDisable(uint32_t selector, uint32_t value);
void mmi_SelectorModeSet(uint32_t selector, uint32_t mode);
uint32_t mmi_SelectorMode(uint32_t selector);
// The key link's selector start: positions back to 1; active, mode and
// disabled cleared; the configured marks stay.
void mmi_SelectorStateReset();

// The wrapped position of a movement: ((position + step - 1) mod 16) + 1.
uint8_t mmi_SelectorStep(uint8_t position, int32_t step);

// The notice of every position the selectors store. At start-up the
// selectors' own, which does nothing; a test or the simulator that watches
// the positions puts its own here (null: the own again); the one in place
// before is returned.
using MmiSelectorNoticeFn = void (*)(uint32_t selector, uint8_t position);
MmiSelectorNoticeFn mmi_SelectorStoreNoticeTestSet(MmiSelectorNoticeFn fn);

struct SelectorState {
  uint8_t position;
  uint8_t active;
  uint8_t configured;
  uint8_t mode;
  uint8_t disabled;
};
SelectorState mmi_SelectorStateGet(uint32_t selector);
void mmi_AccessorySelectorsTestReset();

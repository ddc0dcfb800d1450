// Accessory key link and selectors: the keys and the two selectors that are
// not on the engine's own keypad (an accessory's, or a linked unit's), the
// capability reports exchanged with the linked unit, and the accessory's
// light lines.
//
// Keys are the key ids 1..29 of the key input; they travel as (group, bit)
// key codes. Per key id 0..29 one flag word: bit 0 the key exists here (the
// key driver lists it), bit 1 the linked unit reported it. Per selector 0
// and 1 a record: bit 0 present here, bit 1 reported by the linked unit, the
// number of positions (0: absent) and a capability byte. Report bits from
// the linked unit are only ever added.
//
// Messages (12-byte request head, then big-endian fields; pads zero):
//
//   id      size  payload
//   0x1CA3  12    none: the key capability query
//   0x1CA4  20    u16 group-2 mask, u16 group-1 mask, u16 group-0 mask,
//                 u8 light level, pad
//   0x1CA5  24    u8 pressed, pad 3, u32 group, u16 bit, u8 value, pad
//   0x1CA6  16    u8 a, u8 b, pad 2
//   0x2403  12    u32 light level 0..3 in place of the address bytes
//   0x1CB6  12    none: the selector query
//   0x1CB7  20    u32 selector, u8 positions, u8 capability, pad 2
//   0x1CB8  28    u32 selector, u32 must-be-zero, u8 operation, pad 3,
//                 u32 event
//   0x1CB9  28    u32 selector, u32 event, u32 count, u8 position, pad,
//                 s16 step
//   0x1CF2  20    u32 operation, u8 value, pad 3
//   0x1CF3  20    u32 value, u8 state, pad 3
//
// The replies 0x1CA4 (to a query) and 0x1CB7 carry the query's receiver node
// and port as their sender; 0x1CF3 carries the query's sender node and port.
// Every other message uses the local node both ways and port 0. Example:
// the full-keypad report on node 1 is
//   00 14 1C A4 | 00 00 00 7E | 01 00 01 00 | 00 00 0F FF 00 00 03 00
//
// A key id above 29 (from the key driver) and a selector above 1 (from a
// peer's 0x1CB7, 0x1CB8 or 0x1CB9) lie outside the tables: logged and
// ignored.
//
// UIMMI_ENGINE task. The two driver call-backs (mmi_OnLocalKey on the key
// driver's task, mmi_OnSelectorEvent on IO_HI) only read the tables and post
// messages; the tables change on the engine task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "drivers/acc_link.h"

constexpr uint32_t MMI_KEY_IDS = 30;
constexpr uint32_t MMI_KEY_LIMITED = 23;          // one press per MMI_KEY23_INTERVAL_MS
constexpr uint32_t MMI_KEY23_INTERVAL_MS = 400;
constexpr uint32_t MMI_LINK_SELECTORS = 2;

constexpr uint16_t MSG_ID_KEY_QUERY = 0x1CA3;
constexpr uint16_t MSG_ID_KEY_REPORT = 0x1CA4;
constexpr uint16_t MSG_ID_ACCESSORY_LIGHT = 0x1CA6;
constexpr uint16_t MSG_ID_LIGHT_REPORT = IO_ACC_MSG_DESIRED;
constexpr uint16_t MSG_ID_SELECTOR_QUERY = 0x1CB6;
constexpr uint16_t MSG_ID_SELECTOR_REPORT = 0x1CB7;
constexpr uint16_t MSG_ID_SELECTOR_REQUEST = 0x1CB8;
constexpr uint16_t MSG_ID_SELECTOR_EVENT = 0x1CB9;
constexpr uint16_t MSG_ID_ACCESSORY_SWITCH = 0x1CF2;
constexpr uint16_t MSG_ID_ACCESSORY_SWITCH_REPLY = 0x1CF3;

constexpr uint32_t MMI_KEY_REPORT_SIZE = 20;
constexpr uint32_t MMI_KEY_EVENT_SIZE = 24;
constexpr uint32_t MMI_ACCESSORY_LIGHT_SIZE = 16;
constexpr uint32_t MMI_SELECTOR_REPORT_SIZE = 20;
constexpr uint32_t MMI_SELECTOR_MESSAGE_SIZE = 28;  // 0x1CB8 and 0x1CB9
constexpr uint32_t MMI_SWITCH_SIZE = 20;            // 0x1CF2 and 0x1CF3

constexpr uint8_t MMI_KEY_HERE = 0x01;    // key flag / selector flag: on this unit
constexpr uint8_t MMI_KEY_LINKED = 0x02;  // reported by the linked unit

enum : uint32_t {
  MMI_LOG_KEY_ID = 1240,         // a key id above 29 from the key driver (key, 0)
  MMI_LOG_SELECTOR_INDEX = 1241, // a selector above 1 in a message (selector, id)
  MMI_LOG_LINK_SHORT = 1242,     // a key link or selector message shorter than its fields (id, size)
};

// Keys.
void mmi_KeyLinkInit();
void mmi_OnLocalKey(uint32_t key, uint32_t state);
void mmi_PostKeyEvent(uint32_t key, uint32_t pressed, uint32_t value);
void mmi_KeyLinkTimerExpired();
void mmi_PostPersRequest1CA3();
void mmi_AccessoryReport(const TaskMessage* query);
void mmi_AccessoryReportReset();
void mmi_OnKeyReport(const TaskMessage* m);
bool mmi_KeypadPresent();
void mmi_KeypadSeen();
bool mmi_Key20Present();
bool mmi_KeyInputAsserted(uint32_t input);

// Accessory light and switch.
void mmi_AccessoryLightSet(uint32_t level);
void mmi_OnAccessoryLight(const TaskMessage* m);
void mmi_OnAccessorySwitch(const TaskMessage* m);
void mmi_PostPersRequest1CF3(uint8_t node, uint8_t port, uint32_t value, uint8_t state);

// Selectors.
void mmi_SelectorInit();
bool mmi_SelectorPresent(uint32_t selector);
bool mmi_SelectorKnown(uint32_t selector);
void mmi_PostPersRequest1CB6();
void mmi_OnAccessoryPoll(const TaskMessage* query);
void mmi_OnSelectorReport(const TaskMessage* m);
void mmi_OnSelectorEvent(uint8_t selector, uint8_t position, uint8_t direction, uint8_t steps);
void mmi_PostPersRequest1CB8(uint32_t selector, uint32_t zero, uint8_t operation, uint32_t event);
void mmi_PostPersRequest1CB9(uint32_t selector, uint32_t event, uint32_t count, uint8_t position, int16_t step);
void mmi_OnSelectorRequest(const TaskMessage* m);
void mmi_SelectorReset(uint32_t selector, uint32_t event);
// The link flag of the small modules' selectors: selector 0 reports steps
// while it is on and selector 0's capability bit 0 is set.
void mmi_SelectorLinkFlag(uint32_t on);

// Tests: the flag word of a key id (0 above 29), a selector's record bytes
// (flags, positions, capability) and whether selector 0 reports steps.
uint32_t mmi_KeyFlags(uint32_t key);
void mmi_SelectorRecordGet(uint32_t selector, uint8_t out[3]);
bool mmi_Selector0Relative();
// Forgets everything of an earlier engine start, the key 23 timer's handle
// included (the timer went with that start's heap): the engine start runs it
// before the key input's start.
void mmi_KeyLinkReset();

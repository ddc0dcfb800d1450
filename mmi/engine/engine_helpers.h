// Engine helpers: the keypad lock, the two-position switch, the fault
// information, the display flag sets, number formats, the status pair text
// and the serial-port claim.
//
// Keypad lock: lockBits, bit 2 (4) the user's lock, any other bit a lock for
// another reason. State 0 unlocked, 1 the user's lock only, 2 another reason
// (every key blocked, no lock key). With the user's lock a key is blocked by
// its codeplug bit (instance 2, 1 bit each):
//
//   keys 1..12 0x2E107; 13..16, 28, 29 0x2E108; 17..22 0x2E102..0x2E106,
//   0x2E109; 23 extra 0 0x2E100 (during a call in state 1 only while
//   0x2E10C is clear), extra 1 or 2 0x2E101, other extra never; 24..27 never
//
// The lock key: 13 when 0x25304 (32 bits) is 18, 14 when 0x22616 is set.
// The user's lock survives a restart in NV 47 (1 byte); its change shows
// popup text 284 (locked) or 285 (unlocked).
//
// Two-position switch (key 24): two entries {position, active}; position 12
// is free; a third position is logged (289) and not stored, position 12
// itself logged (262). `combined` is whether a stored position is active.
//
// Fault information: the first stored is kept unless a later non-zero code
// replaces an empty entry of kind 0 or a non-empty one of kind 1.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint16_t MMI_NV_KEYPAD_LOCK = 47;
constexpr uint32_t MMI_LOCK_BIT_USER = 4;
constexpr uint32_t MMI_TEXT_KEYPAD_LOCKED = 284;
constexpr uint32_t MMI_TEXT_KEYPAD_UNLOCKED = 285;
constexpr uint32_t MMI_FIELD_LOCK_KEY_13 = 0x25304;
constexpr uint32_t MMI_FIELD_LOCK_KEY_14 = 0x22616;
constexpr uint32_t MMI_FIELD_LOCK_ICON = 0x2E10A;
constexpr uint32_t MMI_FIELD_LOCK_DISPLAY = 0x2E10B;
constexpr uint32_t MMI_FIELD_LOCK_CALL_KEY = 0x2E10C;
constexpr uint32_t MMI_SERIAL_PORT = 2;
constexpr uint32_t MMI_SERIAL_OWNER = 7;
constexpr uint16_t MSG_ID_SERIAL_CLAIM = 0x2404;
constexpr uint32_t MMI_SERIAL_CLAIM_EVENTS = 0x805D805C;

enum : uint32_t {
  MMI_LOG_SWITCH_FREE_POSITION = 262,  // the two-position switch given position 12 (action, 0)
  MMI_LOG_SWITCH_THIRD = 289,          // a third position of the two-position switch (position, action)
};

// Updates the two-switch state of switch 24; true when the combined state changed.
bool mmi_DualSwitchUpdate(uint32_t action, uint8_t position);
// True when no entry of the two-switch state is active.
bool mmi_DualSwitchIdle();

void mmi_FaultInfoStore(uint32_t source, uint32_t code, uint32_t kind);
uint8_t mmi_FaultInfoSource();
uint32_t mmi_FaultInfoCode();
uint32_t mmi_FaultInfoKind();

void mmi_DisplayFlagsClear();
void mmi_FlagsASet(uint8_t bits);
void mmi_FlagsAClear(uint8_t bits);
bool mmi_FlagsAFree(uint8_t bits);
void mmi_FlagsBSet(uint8_t bits);
void mmi_FlagsBClear(uint8_t bits);
bool mmi_FlagsBFree(uint8_t bits);

uint32_t mmi_KeypadLockState();
void mmi_LockBitsSet(uint32_t bits);
void mmi_LockBitsClear(uint32_t bits);
void mmi_KeypadLockSet(uint32_t on, uint32_t notify);
void mmi_KeypadLockToggle();
bool mmi_KeyIsLockKey(uint32_t code);
// True when the keypad lock blocks the key (extra: the event's extra word).
bool mmi_KeyLockBlocked(uint32_t code, uint32_t extra);
// Restores the keypad lock from NV 47 (normal operation's start).
void mmi_KeypadLockRestore();

// The low 12 bits in decimal and a letter for the rest (0x4000 "A", 0x8000
// "B", 0 none, other "X"); count = digits plus the letter. size <= 4: "".
uint32_t mmi_FormatNumberSuffix(uint32_t value, char* out, uint32_t size);
bool mmi_SuffixShown();
// "<letter> <a> <b> <c>" of a 16-bit identifier; the answer is b.
uint32_t mmi_FormatId16(uint32_t value, char* out, uint32_t size);
uint32_t mmi_FormatId16B(uint32_t value, char* out, uint32_t size);
// A frequency in Hz as "<MHz>.<6 digits>".
void mmi_FormatFrequency(uint32_t hz, char* out, uint32_t size);
// The status pair text of a value (texts 845..852), at most 24 characters.
void mmi_FormatStatusPair(char* out, uint32_t size, uint32_t value);

// Notifications: 0x1C2B and 0x1C1B carry a head's record blocks (196 bytes
// from offset 12 into its second block, 620 into its first; a shorter
// one is dropped); 0x1C87 with u32 12 = 1 switches the light and the
// display off; every 0x1C87 refreshes the status.
void mmi_OnNotify1C2B(const TaskMessage* m);
void mmi_OnNotify1C1B(const TaskMessage* m);
void mmi_OnNotify1C87(const TaskMessage* m);

// Claims serial port 2 for the engine unless it already owns it.
void mmi_SerialPortClaim();

// The state a start finds.
void mmi_EngineHelpersInit();

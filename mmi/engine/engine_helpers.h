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
#include "drivers/acc_link.h"
#include "messages/uimmi_engine.h"

constexpr uint16_t MMI_NV_KEYPAD_LOCK = 47;
constexpr uint32_t MMI_LOCK_BIT_USER = 4;
constexpr uint32_t MMI_TEXT_KEYPAD_LOCKED = 284;
constexpr uint32_t MMI_TEXT_KEYPAD_UNLOCKED = 285;
constexpr uint32_t MMI_FIELD_LOCK_KEY_13 = 0x25304;
constexpr uint32_t MMI_FIELD_LOCK_KEY_14 = 0x22616;
constexpr uint32_t MMI_FIELD_LOCK_CALL_KEY = 0x2E10C;
constexpr uint32_t MMI_FIELD_LOCK_ICON = 0x2E10A;    // the keypad lock shows the padlock
constexpr uint32_t MMI_FIELD_LOCK_NOTICE = 0x2E10B;  // the keypad lock shows the home notice
constexpr uint32_t MMI_FIELD_CALL_PRIVACY = 0x22614;
constexpr uint32_t MMI_CALL_INDICATOR = 7;
constexpr uint16_t MSG_ID_CALL_SHOW = 0x1C81;
constexpr uint32_t MMI_CALL_SHOW_SIZE = 104;
constexpr uint32_t MMI_SERIAL_PORT = 2;
constexpr uint32_t MMI_SERIAL_OWNER = 7;
constexpr uint16_t MSG_ID_SERIAL_CLAIM = IO_ACC_MSG_TARGET;
// The link event id 0x805D and the key report id 0x805C (0x2404's two u16).
constexpr uint16_t MMI_SERIAL_LINK_EVENT = 0x805D;
constexpr uint16_t MMI_SERIAL_KEY_REPORT = MSG_ID_KEYPAD_INDEX;

enum : uint32_t {
  MMI_LOG_SWITCH_FREE_POSITION = 262,  // the two-position switch given position 12 (action, 0)
  MMI_LOG_SWITCH_THIRD = 289,          // a third position of the two-position switch (position, action)
};

// Updates the two-switch state of switch 24; true when the combined state changed.
// The secure-call indication (0x5B) on, with the argument given.
constexpr uint32_t MMI_INDICATION_SECURE = 0x5B;
void mmi_SecureIndicationOn(uint32_t arg);
void mmi_SecureIndication(uint32_t arg);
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
// Change lockBits, then show the lock as its state asks: state 0 neither
// the padlock nor the notice, state 2 both, state 1 the padlock by 0x2E10A
// (not while the toggle's special menu holds) and the notice by 0x2E10B.
void mmi_LockBitsSet(uint32_t bits);
void mmi_LockBitsClear(uint32_t bits);
void mmi_KeypadLockSet(uint32_t on, uint32_t notify);
void mmi_KeypadLockToggle();
bool mmi_KeyIsLockKey(uint32_t code);
// True when the keypad lock blocks the key (extra: the event's extra word).
bool mmi_KeyLockBlocked(uint32_t code, uint32_t extra);
// The digit keys 1..12 pass the keypad lock (its digit rule, 0x2E107).
bool mmi_KeypadDigitsAllowed();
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

// ---- Call display glue (the current head) ------------------------------------------------
bool mmi_CurrentHeadCallActive();
bool mmi_CallKindNotOne();
// The call class (0..3) of a call of kind 0 with its class set; otherwise 0.
uint32_t mmi_CallKindValue();
// True unless the call kind is 1 and codeplug 0x22614 is clear.
bool mmi_CallPrivacyOk();
void mmi_CallDisplayShow(uint32_t on, uint8_t target);
// The call's pictures in the status bar's slot 4: the animation (its frame
// follows the head's call state) while a call shows, the call icon after it.
// Removing either empties the slot (it holds one of them at a time).
void mmi_CallAnimShow(uint32_t on, uint8_t target);
void mmi_CallAnimHide(uint32_t a, uint32_t b);
void mmi_CallIconOn();
void mmi_CallIconOff();
void mmi_CallIconClear(uint32_t icon);
// A call record shown: 0x1C81 (104 bytes) to the engine itself, then the
// call display for the record's node.
struct MmiCallShowRecord {
  uint8_t address[4];  // MessageAddress: sender node, port, receiver node, port
  uint8_t count;
  char text[45];
  uint32_t value;
  uint8_t flag;
};
void mmi_CallRecordShow(const MmiCallShowRecord& record);
// A call's end (0x1CAA of kind 1): the feedback of its reason (word 24),
// and popup 539 for reason 12.
void mmi_CallEndCheck(const TaskMessage* m);
// The feedback of a call's end by its reason: 0, 1, 4 and 5 each have
// theirs, every other reason the one of mmi_CallEndFeedbackOther.
void mmi_CallEndFeedback(uint32_t reason);
void mmi_CallEndFeedback0();
void mmi_CallEndFeedback1();
void mmi_CallEndFeedback4();
void mmi_CallEndFeedback5();
void mmi_CallEndFeedbackOther(uint32_t reason);
void mmi_CallEndReject();
void mmi_CallEndRejectB();
void mmi_CallAnimStop(uint32_t a, uint32_t b);
void mmi_CallIdleCheck();
void mmi_CallEndIcon();
void mmi_CallIconOffW();
bool mmi_CallStateTest(uint32_t kind, uint32_t a, uint32_t b, uint32_t c);
uint32_t mmi_CallModeMap(uint32_t v);

// ---- Accept and reject helpers -------------------------------------------------------------
void mmi_FeedbackOk(bool ok);
// The accept feedback (indication 5) carrying a word.
void mmi_AcceptWord(uint32_t word);
void mmi_SelectIfSame(uint32_t a, uint32_t b);
void mmi_SelectIfSameB(uint32_t a, uint32_t b);
void mmi_SelectThree(uint32_t a);
bool mmi_SelectTwoIfSame(uint32_t a, uint32_t b);

// ---- Status notifications -------------------------------------------------------------------
constexpr uint32_t MMI_STATUS_NOTIFY_SIZE = 44;  // through word 40
constexpr uint32_t MMI_INDICATION_CALL_PRIVACY = 0x65;
constexpr uint32_t MMI_TEXT_CALL_END = 539;
enum : uint32_t {
  MMI_LOG_STATUS_NOTIFY_SHORT = 263,  // a status notification shorter than 44 bytes (size, 0)
  MMI_LOG_WORD_NOTIFY_SHORT = 264,    // a word notification shorter than 16 bytes (size, 0)
  MMI_LOG_CALL_END_SHORT = 265,       // a call end shorter than 28 bytes (size, 0)
};
// Byte 20 set: the slot-1 icon, the secure-call indication by bit 0 of
// byte 39, the refresh display by bit 1 of byte 39 (once per change).
void mmi_StatusNotifyApply(const TaskMessage* m);
// Unless byte 9 is 1: the accept step with word 12.
void mmi_OnNotifyWord(const TaskMessage* m);

// ---- Other helpers -------------------------------------------------------------------------
// Switches the status output off (refreshing the PERS status indicator); the local node.
uint8_t mmi_StatusIndicatorRefresh();
void mmi_FrameCallbackInstall();
// The engine's frame-sent call-back (width, height of the sent frame).
void mmi_FrameSent(uint32_t width, uint32_t height);
// This radio's fixed configuration answers.
bool mmi_OptionQueryA();
bool mmi_OptionQueryB();
bool mmi_OptionQueryC();
bool mmi_OptionQueryD();
uint32_t mmi_SecondArg(uint32_t a, uint32_t b);

// ---- Frequency dialog and display test screen -----------------------------------------------
struct QwWindow;
constexpr uint32_t MMI_MEASURE_FREQUENCY = 10;
constexpr uint32_t MMI_TEXT_FREQ_RX = 390;  // a format of one text: the first frequency
constexpr uint32_t MMI_TEXT_FREQ_TX = 389;
constexpr uint32_t MMI_FREQ_TIMER_MS = 1000;
// A kind-7 dialog of three lines filled from 0x1CE6 {u32 12 = 10, u32 16,
// u32 20 frequencies in Hz, u32 24 status pair}, asked again every second.
QwWindow* mmi_FrequencyDialogOpen(QwWindow* parent, uint32_t item, uint32_t value);
// A screen of bars, circles, grey squares and two bands in fixed colours.
QwWindow* mmi_DisplayTestOpen(QwWindow* parent, uint32_t item, uint32_t x, uint32_t y);

// Access code entry, engine mode 5, and the user lock.
//
// The code (codeplug instance 2): 0x25600 (1 bit) enabled, 0x25601 its
// digits 0..9 (counted 8 bits; the count is the code's length), 0x25602 (8
// bits) the failed attempts that lock the radio out, 0 never. A digit is
// compared as its key code (the digit plus 1). Persistent variables: 92 (1
// byte) locked out, 94 (1 byte) failed attempts; both survive a restart, a
// correct code clears 94.
//
// mmi_AccessCodeDigit's answers: 0 digit taken (click, indication 9), 2
// correct, 3 wrong (indication 10, the entry starts again), 6 locked out
// (indication 0xC3). A digit is never stored past the code's length; the
// entry is compared when it holds as many digits as were read from the
// codeplug (at least 1) or the code's length, whichever comes first. A code
// whose digits could not be read (none read, length above 0) never matches.
//
// The user lock machine (mmi_LockInput, inputs 0..9) reports the lock to the
// PERS task with 0x1C0A (20 bytes, kind 126, local node port 0 both ways, u32
// 12 = 1, u32 16 = 2 locked / 1 released). A release with an access code
// required reports released; without one, the first release switches to
// normal operation (mode 6) and later ones give reject feedback.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "messages/pers.h"
#include "mmi/engine/engine_modes.h"

constexpr uint32_t MMI_FIELD_ACCESS_CODE_ON = 0x25600;
constexpr uint32_t MMI_FIELD_ACCESS_CODE = 0x25601;
constexpr uint32_t MMI_FIELD_ACCESS_MAX_FAILURES = 0x25602;
constexpr uint16_t MMI_NV_LOCKED_OUT = 92;
constexpr uint16_t MMI_NV_FAILURES = 94;
constexpr uint32_t MMI_USER_LOCK_SIZE = REQUEST_WORDS_BYTES;
constexpr uint16_t MSG_ID_CODE_ENTRY_OPEN = 0x801A;
constexpr uint32_t MMI_ACCESS_CODE_MAX = 255;  // the count's 8 bits
constexpr uint32_t MMI_INDICATION_CLICK = 9;
constexpr uint32_t MMI_INDICATION_LOCKED_OUT = 0xC3;

enum MmiAccessAnswer : uint32_t {
  MMI_ACCESS_TAKEN = 0,
  MMI_ACCESS_CORRECT = 2,
  MMI_ACCESS_WRONG = 3,
  MMI_ACCESS_LOCKED = 6,
};

void mmi_AccessCodeEnter(int32_t prevResult);
int32_t mmi_AccessCodeLeave();
void mmi_AccessCodeKey(const KeyEvent& key);
uint32_t mmi_AccessCodeDigit(uint32_t keyCode);
void mmi_AccessCodeReset();
uint8_t mmi_AccessCodeMaxFailures();
bool mmi_AccessCodeRequired();
bool mmi_AccessCodeHasKey(uint32_t keyCode);
void mmi_AccessCodeStart();
void mmi_AccessCodeRejectFeedback();
void mmi_LockInput(uint32_t input);
// The lock as a start finds it (locked at start, nothing reported).
void mmi_UserLockInit();
int32_t mmi_UserLockState();

// Test support: loads a code as mode 5's enter does, with readCount of its
// length digits read.
void mmi_AccessCodeTestLoad(const uint8_t* digits, uint16_t length, uint16_t readCount);
